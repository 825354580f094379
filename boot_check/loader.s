; A boot loader for checking that a disk side loads through the drive.
;
; It does at reset what the console does when a disk boots: it reads side 1
; through the drive registers block by block (the disk information block
; and its mark, the file count, then each counted file's header block and
; data block) and loads the data of every file whose ID is at or below the
; boot file code to its load address: program data onto the CPU bus,
; pattern and name-table data into picture memory through $2006/$2007. It
; writes what it did to page 1 and stops; the harness's Lua script reads it
; there and compares memory with what the test expects.
;
; Page 1 is the loader's own: a file that would load into it (or its mirrors
; $0900, $1100, $1900) stops the walk. A program file loaded into
; $2000-$5FFF is read and counted but not written (such files are one byte
; that a game writes to a register, which hands the console to the game).
; A counted file that is not on the disk anywhere behind such a file ends the
; walk without a fault, as a boot does.
;
; Page 1, as the harness reads it:
;   $0100  result: $00 still running; $01 every counted file walked;
;          $02 the walk ended at a counted file that is not on the disk,
;          behind a file loaded into $2000-$5FFF (right behind it or not); $80 and above a fault:
;            $81 the drive never said a disk was inserted and ready
;            $82 the first block's code is not 01
;            $83 the disk mark differs (detail: the mark byte's place, 1-14)
;            $84 the file count block's code is not 02
;            $85 a file header block's code is not 03
;            $86 a file data block's code is not 04
;            $87 no byte came from the drive in time
;            $88 a boot file would load into page 1, the loader's own
;            $89 more boot files than the records hold (20)
;   $0101  the file count the disk gives
;   $0102  the index of the file being read when the walk stopped
;   $0103  detail: the byte read where a block code was wrong, or as above
;   $0104  the boot file code
;   $0105  bytes of boot files loaded (written or counted), 24 bits, low first
;   $0108  boot files recorded
;   $0109  which block a fault is in: 1 disk information, 2 file count,
;          3 file header, 4 file data
;   $0130  one record of 8 bytes per boot file, in disk order: index, ID,
;          kind, load address (2), size (2), flags (bit 0: counted, not
;          written, as it loads into $2000-$5FFF)
; The rest of page 1 is the loader's working space and stack.

RESULT      = $0100
COUNT       = $0101
INDEX       = $0102
DETAIL      = $0103
BOOTCODE    = $0104
LOADED      = $0105
RECORDS     = $0108
BLOCK       = $0109
STORE       = $0110   ; STA abs / RTS, its address moved along in RAM
HEADER      = $0114   ; the file header block's 15 bytes after its code
HDR_NUMBER  = HEADER + 0
HDR_ID      = HEADER + 1
HDR_ADDR    = HEADER + 10
HDR_SIZE    = HEADER + 12
HDR_KIND    = HEADER + 14
REMAIN      = $0123   ; data bytes still to read, 16 bits
SKIPPED     = $0125   ; a file so far was counted, not written
WAIT        = $0126   ; the timeout, 24 bits
BOOTFILE    = $0129   ; this file loads
RECORD      = $012A   ; the offset of the next record
RECORD_BASE = $0130
RECORD_MAX  = 20

DISK_IO     = $4023
DISK_CTRL   = $4025
DISK_STATUS = $4030
DISK_DATA   = $4031
DRIVE       = $4032

; $4025: bit 0 motor, bit 1 transfer reset, bit 2 read, bit 5 always set,
; bit 6 transfer on (from the next gap's end), bit 7 interrupt on transfer.
CTRL_RESET  = $27
CTRL_IDLE   = $25
CTRL_READ   = $E5

.segment "CODE"

reset:
        sei
        cld
        ldx #$FF
        txs
        lda #0
        sta $2000
        sta $2001
        tax
@clear: sta $0100,x
        inx
        cpx #$D0
        bne @clear
        ; The picture unit takes addresses only after it has warmed up.
        bit $2002
@vbl1:  bit $2002
        bpl @vbl1
@vbl2:  bit $2002
        bpl @vbl2
        lda #$8D                ; STA abs
        sta STORE
        lda #$60                ; RTS
        sta STORE+3

        lda #$01
        sta DISK_IO
        lda #CTRL_RESET
        sta DISK_CTRL
        lda #CTRL_IDLE
        sta DISK_CTRL
        jsr wait_ready

        ; The disk information block: code 01, the mark, the boot file code.
        lda #1
        sta BLOCK
        jsr start_block
        jsr read_byte
        cmp #$01
        beq @info
        sta DETAIL
        ldx #$82
        jmp fault
@info:  ldy #0
@mark:  jsr read_byte
        cmp disk_mark,y
        beq @markok
        iny
        sty DETAIL
        lda #$83
        jmp stop
@markok:
        iny
        cpy #14
        bne @mark
        ldy #15                 ; bytes 15-24 of the block
@skip1: jsr read_byte
        iny
        cpy #25
        bne @skip1
        jsr read_byte           ; byte 25: the boot file code
        sta BOOTCODE
        ldy #26
@skip2: jsr read_byte
        iny
        cpy #56
        bne @skip2
        jsr end_block

        ; The file count block.
        lda #2
        sta BLOCK
        jsr start_block
        jsr read_byte
        cmp #$02
        beq @count
        sta DETAIL
        ldx #$84
        jmp fault
@count: jsr read_byte
        sta COUNT
        jsr end_block

        lda #0
        sta INDEX
        sta RECORD
walk:   lda INDEX
        cmp COUNT
        bne @file
        lda #$01
        jmp stop
@file:  jsr read_file
        inc INDEX
        jmp walk

; One counted file: its header block, then its data block.
read_file:
        lda #3
        sta BLOCK
        jsr start_block
        jsr read_byte_or_end
        cmp #$03
        beq @header
        ldx #$85
        jmp missing
@header:
        ldy #0
@hbyte: jsr read_byte
        sta HEADER,y
        iny
        cpy #15
        bne @hbyte
        jsr end_block

        lda #0
        sta BOOTFILE
        lda BOOTCODE
        cmp HDR_ID
        bcc @data               ; the ID is above the boot file code
        inc BOOTFILE
        jsr add_record

@data:  lda #4
        sta BLOCK
        jsr start_block
        jsr read_byte
        cmp #$04
        beq @sized
        sta DETAIL
        ldx #$86
        jmp fault
@sized: lda HDR_SIZE
        sta REMAIN
        lda HDR_SIZE+1
        sta REMAIN+1
        lda BOOTFILE
        beq @through
        lda HDR_KIND
        beq @cpu
        ; Picture memory: the address, high byte first, then the data.
        bit $2002
        lda HDR_ADDR+1
        sta $2006
        lda HDR_ADDR
        sta $2006
@ppu:   jsr next_remaining
        bcs @done
        jsr read_byte
        sta $2007
        jsr count_loaded
        jmp @ppu
@cpu:   lda HDR_ADDR
        sta STORE+1
        lda HDR_ADDR+1
        sta STORE+2
@cbyte: jsr next_remaining
        bcs @done
        jsr read_byte
        ldx STORE+2
        cpx #$60
        bcs @write
        cpx #$20
        bcs @counted
        pha
        txa
        and #$07
        cmp #$01
        bne @low
        pla
        ldx #$88
        jmp fault
@low:   pla
@write: jsr STORE
        jmp @next
@counted:
        ldx RECORD
        lda RECORD_BASE-1,x     ; the record's flags
        ora #$01
        sta RECORD_BASE-1,x
        lda #1
        sta SKIPPED
@next:  jsr count_loaded
        inc STORE+1
        bne @cbyte
        inc STORE+2
        jmp @cbyte
@through:
        jsr next_remaining
        bcs @done
        jsr read_byte
        jmp @through
@done:  jmp end_block

; A file header block that is not there: anywhere behind a file counted but
; not written, the walk ends; before one it is a fault (X holds its code).
missing:
        sta DETAIL
        lda SKIPPED
        bne @ends
        jmp fault
@ends:  lda #$02
        jmp stop

; The record of the boot file whose header was just read.
add_record:
        lda RECORDS
        cmp #RECORD_MAX
        bcc @room
        ldx #$89
        jmp fault
@room:  inc RECORDS
        ldx RECORD
        lda INDEX
        sta RECORD_BASE,x
        lda HDR_ID
        sta RECORD_BASE+1,x
        lda HDR_KIND
        sta RECORD_BASE+2,x
        lda HDR_ADDR
        sta RECORD_BASE+3,x
        lda HDR_ADDR+1
        sta RECORD_BASE+4,x
        lda HDR_SIZE
        sta RECORD_BASE+5,x
        lda HDR_SIZE+1
        sta RECORD_BASE+6,x
        lda #0
        sta RECORD_BASE+7,x
        txa
        clc
        adc #8
        sta RECORD
        rts

; Carry set when no data byte is left, else one fewer left.
next_remaining:
        lda REMAIN
        ora REMAIN+1
        bne @more
        sec
        rts
@more:  lda REMAIN
        bne @low
        dec REMAIN+1
@low:   dec REMAIN
        clc
        rts

count_loaded:
        inc LOADED
        bne @done
        inc LOADED+1
        bne @done
        inc LOADED+2
@done:  rts

; The drive turns up to speed and says the disk is in and ready.
wait_ready:
        jsr arm_wait
@poll:  lda DRIVE
        and #$03
        beq @ready
        jsr tick
        bcc @poll
        ldx #$81
        jmp fault
@ready: rts

; Reading starts from the end of the next gap.
start_block:
        lda #CTRL_READ
        sta DISK_CTRL
        rts

; The block's two CRC bytes, then the transfer is turned off.
end_block:
        jsr read_byte
        jsr read_byte
        lda #CTRL_IDLE
        sta DISK_CTRL
        rts

; The next byte from the drive in A; a fault when none comes in time.
read_byte:
        jsr read_byte_or_end
        bcc @got
        ldx #$87
        jmp fault
@got:   rts

; The next byte in A with carry clear, or carry set when none came in time.
read_byte_or_end:
        jsr arm_wait
@poll:  lda DISK_STATUS
        and #$02
        bne @got
        jsr tick
        bcc @poll
        lda #0
        rts
@got:   lda DISK_DATA
        clc
        rts

arm_wait:
        lda #0
        sta WAIT
        sta WAIT+1
        lda #$04
        sta WAIT+2
        rts

; Counts the wait down; carry set once it has run out.
tick:   lda WAIT
        bne @low
        lda WAIT+1
        bne @mid
        lda WAIT+2
        beq @out
        dec WAIT+2
@mid:   dec WAIT+1
@low:   dec WAIT
        clc
        rts
@out:   sec
        rts

; A fault whose code is in X.
fault:  txa
; The result in A: the walk is over.
stop:   pha
        lda #CTRL_IDLE
        sta DISK_CTRL
        pla
        sta RESULT
@idle:  jmp @idle

nothing:
        rti

disk_mark:
        .byte "*NINTENDO-HVC*"

.segment "VECTORS"
        .word nothing           ; NMI
        .word reset
        .word nothing           ; IRQ
