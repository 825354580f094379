-- FCEUX's end of the check: it runs the console at full speed until the
-- loader has written its result, or FRAME_LIMIT frames have passed, then
-- compares and ends the emulator. Before it: check.lua and FRAME_LIMIT.
emu.speedmode("maximum")
local function read(address) return memory.readbyte(address) end
local function read_ppu(address) return ppu.readbyte(address) end
local frames = 0
while frames < FRAME_LIMIT and not boot_check_done(read) do
  emu.frameadvance()
  frames = frames + 1
end
-- A frame more, so that nothing the loader writes last is missed.
emu.frameadvance()
boot_check_finish(read, read_ppu, boot_check_done(read))
emu.exit()
