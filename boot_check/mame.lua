-- MAME's end of the check: at the end of each frame it looks whether the
-- loader has written its result, or FRAME_LIMIT frames have passed, then
-- compares and ends the emulator. Before it: check.lua and FRAME_LIMIT.
local cpu = manager.machine.devices[":maincpu"].spaces["program"]
local video = manager.machine.devices[":ppu"].spaces["videoram"]
local function read(address) return cpu:read_u8(address) end
local function read_ppu(address) return video:read_u8(address) end
local frames, settled, finished = 0, nil, false
emu.register_frame_done(function()
  if finished then return end
  frames = frames + 1
  if settled == nil and (boot_check_done(read) or frames >= FRAME_LIMIT) then
    settled = frames
  elseif settled ~= nil then
    -- A frame more, so that nothing the loader writes last is missed.
    finished = true
    boot_check_finish(read, read_ppu, boot_check_done(read))
    manager.machine:exit()
  end
end)
