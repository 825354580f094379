-- The comparison both engines' scripts end with: what the loader wrote to
-- page 1 and what is in memory, against EXPECT (the table the test worked
-- out from its own inputs). It gives one line: "BOOTCHECK PASS ..." or
-- "BOOTCHECK FAIL ...", then " | " and each boot file's index with ok, bad,
-- unread or covered (every byte of it loaded over by a later file).
--
-- Before it: EXPECT, the expectation; ENGINE, the engine's name; RESULT_FILE,
-- where the line goes.

local RESULT, COUNT, INDEX, DETAIL = 0x100, 0x101, 0x102, 0x103
local LOADED, RECORDS, BLOCK, RECORD_BASE = 0x105, 0x108, 0x109, 0x130

local blocks = {"the disk information block", "the file count block",
                "the file header block", "the file data block"}

local function hex(value, digits)
  return string.format("%0" .. digits .. "X", value)
end

local function file_named(index)
  local name = EXPECT.names[index]
  if name == nil then
    return "file " .. index .. " (which was not expected)"
  end
  return "file " .. index .. " (" .. name .. ")"
end

-- Where a byte of a file lands and how it is read back: nil for a byte
-- that is counted and not written.
local function place(file, offset)
  if file.kind == 0 then
    local address = (file.addr + offset) % 0x10000
    if address >= 0x6000 then return "cpu", address end
    if address >= 0x2000 then return nil end
    return "cpu", address % 0x800
  end
  local address = (file.addr + offset) % 0x4000
  -- The colour table's bytes are not compared: engines keep fewer bits.
  if address >= 0x3F00 then return nil end
  -- The name tables: $3000-$3EFF shows $2000-$2EFF, and the loader leaves
  -- the drive's mirroring vertical, $2800 showing $2000 and $2C00 $2400.
  if address >= 0x2000 then address = 0x2000 + address % 0x800 end
  return "ppu", address
end

local function fault_text(code, read)
  local detail = read(DETAIL)
  local index = read(INDEX)
  if code == 0x81 then return "the drive never said a disk was inserted and ready" end
  if code == 0x82 then
    return "the disk information block's code reads " .. hex(detail, 2) .. ", not 01"
  end
  if code == 0x83 then
    return "the disk information block's mark differs at its byte " .. detail
  end
  if code == 0x84 then return "the file count block's code reads " .. hex(detail, 2) .. ", not 02" end
  if code == 0x85 then
    return file_named(index) .. ": its header block's code reads " .. hex(detail, 2) .. ", not 03"
  end
  if code == 0x86 then
    return file_named(index) .. ": its data block's code reads " .. hex(detail, 2) .. ", not 04"
  end
  if code == 0x87 then
    local block = blocks[read(BLOCK)] or "a block"
    if read(BLOCK) >= 3 then block = block .. " of " .. file_named(index) end
    return "no byte came from the drive in time, in " .. block
  end
  if code == 0x88 then
    return file_named(index) .. " loads into $0100-$01FF, which the loader keeps for itself"
  end
  if code == 0x89 then return "more than 20 boot files: the loader records 20" end
  return "the loader stopped with result " .. hex(code, 2)
end

local function verdicts(states)
  local parts = {}
  for _, file in ipairs(EXPECT.files) do
    parts[#parts + 1] = file.index .. ":" .. (states[file.index] or "unread")
  end
  return table.concat(parts, " ")
end

-- What the loader says it read, file by file, against the expectation:
-- the first file that differs, or nil. Only the records there are when
-- the walk did not end.
local function compare_records(read, records, states, complete)
  for k, file in ipairs(EXPECT.files) do
    local at = RECORD_BASE + (k - 1) * 8
    if k > records then
      if complete then return file_named(file.index) .. " was not loaded" end
      return nil
    end
    local index, id, kind = read(at), read(at + 1), read(at + 2)
    local addr = read(at + 3) + 256 * read(at + 4)
    local size = read(at + 5) + 256 * read(at + 6)
    local counted = read(at + 7) % 2 == 1
    if index ~= file.index or id ~= file.id then
      states[file.index] = "bad"
      return "boot file " .. k .. " is file " .. index .. " (ID " .. id ..
               "), where " .. file_named(file.index) .. " (ID " .. file.id .. ") was expected"
    end
    if addr ~= file.addr or size ~= file.size or kind ~= file.kind then
      states[file.index] = "bad"
      return file_named(file.index) .. ": the drive read " ..
               size .. " bytes of kind " .. kind .. " for $" .. hex(addr, 4) .. ", where " ..
               file.size .. " bytes of kind " .. file.kind .. " for $" .. hex(file.addr, 4) ..
               " were expected"
    end
    if complete and counted ~= file.counted_only then
      states[file.index] = "bad"
      return file_named(file.index) .. " was not loaded as expected into $2000-$5FFF"
    end
  end
  return nil
end

local function judge(read, read_ppu, finished)
  local states = {}
  local code = read(RESULT)
  if not finished then
    return "FAIL " .. ENGINE .. ": the loader did not finish; it was at " ..
             (blocks[read(BLOCK)] or "the start") ..
             (read(BLOCK) >= 3 and (" of " .. file_named(read(INDEX))) or ""), states
  end
  if code >= 0x80 then
    if code == 0x85 or code == 0x86 or code == 0x88 or (code == 0x87 and read(BLOCK) >= 3) then
      states[read(INDEX)] = "bad"
    end
    -- A file read wrong comes first: a wrong size shows only at the next block.
    local wrong = compare_records(read, read(RECORDS), states, false)
    return "FAIL " .. ENGINE .. ": " .. (wrong and (wrong .. "; then ") or "") ..
             fault_text(code, read), states
  end
  if read(COUNT) ~= EXPECT.count then
    return "FAIL " .. ENGINE .. ": the file count reads " .. read(COUNT) .. ", where " ..
             EXPECT.count .. " was expected", states
  end
  local records = read(RECORDS)
  local wrong = compare_records(read, records, states, true)
  if wrong ~= nil then return "FAIL " .. ENGINE .. ": " .. wrong, states end
  if records > #EXPECT.files then
    local index = read(RECORD_BASE + #EXPECT.files * 8)
    return "FAIL " .. ENGINE .. ": the drive loaded " .. file_named(index) ..
             ", which was not expected to load", states
  end
  local ends_early = code == 2
  if ends_early ~= EXPECT.ends_early then
    if ends_early then
      return "FAIL " .. ENGINE .. ": the walk ended at " .. file_named(read(INDEX)) ..
               ", which is not on the disk", states
    end
    return "FAIL " .. ENGINE .. ": the drive read a file " .. EXPECT.count - 1 ..
             " that was not expected", states
  end
  -- Memory: each place holds the byte of the last file loaded there.
  local want = {cpu = {}, ppu = {}}
  for _, file in ipairs(EXPECT.files) do
    for offset = 0, file.size - 1 do
      local space, address = place(file, offset)
      if space ~= nil then
        local byte = tonumber(string.sub(file.data, 2 * offset + 1, 2 * offset + 2), 16)
        want[space][address] = {byte = byte, file = file, offset = offset}
      end
    end
  end
  local total, shown = 0, {}
  for _, space in pairs(want) do
    for _, expected in pairs(space) do shown[expected.file.index] = true end
  end
  for _, file in ipairs(EXPECT.files) do
    total = total + file.size
    -- A file whose every byte a later file loads over leaves nothing to see.
    states[file.index] = (shown[file.index] or file.counted_only or file.size == 0) and "ok" or
                           "covered"
  end
  local first
  for _, space in ipairs({"cpu", "ppu"}) do
    local reader = space == "cpu" and read or read_ppu
    for address, expected in pairs(want[space]) do
      local got = reader(address)
      if got ~= expected.byte then
        states[expected.file.index] = "bad"
        if first == nil or expected.file.index < first.file.index or
            (expected.file.index == first.file.index and expected.offset < first.offset) then
          first = {file = expected.file, offset = expected.offset, space = space,
                   address = address, got = got, byte = expected.byte}
        end
      end
    end
  end
  if first ~= nil then
    return "FAIL " .. ENGINE .. ": " .. file_named(first.file.index) .. ": its byte " ..
             first.offset .. " at " .. string.upper(first.space) .. " $" ..
             hex(first.address, 4) .. " reads " .. hex(first.got, 2) .. ", not " ..
             hex(first.byte, 2), states
  end
  local loaded = read(LOADED) + 256 * read(LOADED + 1) + 65536 * read(LOADED + 2)
  if loaded ~= total then
    return "FAIL " .. ENGINE .. ": the loader read " .. loaded .. " bytes of boot files, not " ..
             total, states
  end
  return "PASS " .. ENGINE .. ": " .. #EXPECT.files .. " boot files, " .. total ..
           " bytes, each where its header says", states
end

-- Writes the line and gives it back.
function boot_check_finish(read, read_ppu, finished)
  local text, states = judge(read, read_ppu, finished)
  local line = "BOOTCHECK " .. text .. " | " .. verdicts(states)
  local out = io.open(RESULT_FILE, "w")
  out:write(line .. "\n")
  out:close()
  print(line)
  return line
end

-- True once the loader has written its result.
function boot_check_done(read)
  return read(RESULT) ~= 0
end
