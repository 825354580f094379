// The page's side of the module compiled from the core: the module made
// ready, the format's constants and the core's words it gives before any
// image, and the report and the run on the image and the list the page now
// holds. The calls themselves, bytes and texts across the module's memory,
// are core_calls.js's, built into the module's own script.
import { state } from './state.js';

export let core = null;
export let outOfMemory = '';
export let sideLength = 0;
export let hardwareHeading = '';

// Waits for the module, then reads the format's constants and the core's
// words, before any image.
export async function startCore() {
  const fds = await createFds();
  const format = JSON.parse(fds.UTF8ToString(fds._fds_format()));
  outOfMemory = format.out_of_memory;
  sideLength = format.side_length;
  hardwareHeading = format.hardware_heading;
  core = fds.pageCalls(outOfMemory);
}

// The names the core's messages give the user's files.
export function setNames(listName) {
  core.setNames(state.fileName, listName, `${state.name}_exp.fds`);
}

// The report of every side, or of side `onlySide` alone.
export function report(onlySide = 0) {
  try {
    return JSON.parse(core.report(state.list, state.listFromFile, onlySide));
  } catch (failure) {
    return { error: failure.message === outOfMemory ? outOfMemory : String(failure) };
  }
}

// The run on the image and the list; the copy's bytes are taken out of the
// module only when `withCopy`, for a download: a verdict needs none.
export function expand(header, withCopy = true) {
  try {
    return core.expand(state.list, header, withCopy);
  } catch (failure) {
    return { status: 1, console: `${failure.message}\n`, copy: new Uint8Array(), milliseconds: 0 };
  }
}
