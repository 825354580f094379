// The image's files out and in. Out: each file's .bin and the whole folder
// as a .zip, as fdsinfo --extract writes them (the core names and makes every
// file). In: a folder of the image's files, chosen, dropped or in a .zip,
// which the core reads as expander --files reads a folder and judges file by
// file as fdsinfo --check DIR does.
import { unzipSync, zipSync } from './fflate/browser.js';
import { core } from './core.js';
import { $, body, element } from './markup.js';
import { state } from './state.js';

// A length as the download buttons show it.
export function sizeText(bytes) {
  if (bytes < 10000) return `${bytes} byte${bytes === 1 ? '' : 's'}`;
  if (bytes < 1000000) return `${(bytes / 1000).toFixed(1)} kB`;
  return `${(bytes / 1000000).toFixed(1)} MB`;
}

// A download's control says the file's name and size.
export function labelDownload(control, name, bytes) {
  control.replaceChildren('Download ', element('span', name, 'file-name'), ' ',
    element('span', sizeText(bytes), 'file-size'));
}

// Gives the browser `bytes` to save as a file named `name`.
export function saveFile(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = element('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The folder fdsinfo --extract writes of the image now held, made once: its
// files' bytes by path, or why there is none.
function extracted() {
  if (state.extracted && state.extracted.generation === state.generation) return state.extracted;
  let reply;
  let bytes = new Uint8Array();
  try {
    const made = core.extract();
    reply = JSON.parse(made.reply);
    bytes = made.bytes;
  } catch (failure) {
    reply = { error: failure.message };
  }
  const files = new Map();
  let at = 0;
  for (const file of reply.error ? [] : reply.files) {
    files.set(file.path, bytes.subarray(at, at + file.bytes));
    at += file.bytes;
  }
  state.extracted = { generation: state.generation, error: reply.error || '', files };
  return state.extracted;
}

// The .bin of a row's file, by its path in the folder.
export function saveBin(path) {
  const data = extracted().files.get(path);
  if (data) saveFile(data, path.slice(path.lastIndexOf('/') + 1));
}

// The folder's name in the .zip, and the .zip's.
const folderName = () => `${state.name}_files`;

// The whole folder as a .zip, the folder at its top, its files in the order
// --extract writes them; offered once the image is shown.
export function offerZip() {
  const button = $('download-zip');
  const folder = extracted();
  state.zip = null;
  // An image that ends inside its files has no folder: the core says why.
  $('files-error').textContent = folder.error;
  $('zip-offer').hidden = Boolean(folder.error) || folder.files.size === 0;
  if ($('zip-offer').hidden) return;
  // Deflated, but for a folder of many megabytes, which is stored as it is
  // rather than hold the page up.
  let total = 0;
  for (const data of folder.files.values()) total += data.length;
  const level = total > 4000000 ? 0 : 6;
  const tree = {};
  for (const [path, data] of folder.files) tree[`${folderName()}/${path}`] = [data, { level }];
  state.zip = zipSync(tree, { mtime: new Date(2000, 0, 1) });
  labelDownload(button, `${folderName()}.zip`, state.zip.length);
  $('zip-size').textContent = `${folder.files.size} file${folder.files.size === 1 ? '' : 's'}`;
}

export function saveZip() {
  if (state.zip) saveFile(state.zip, `${folderName()}.zip`, 'application/zip');
}

// ---- A folder in ------------------------------------------------------------

// The files of a folder chosen with the folder input: their paths below the
// folder chosen, and its name.
async function chosenFolder(files) {
  const list = [...files];
  const name = list.length ? list[0].webkitRelativePath.split('/')[0] : 'files';
  const entries = await Promise.all(list.map(async (file) => ({
    path: file.webkitRelativePath.split('/').slice(1).join('/'),
    data: new Uint8Array(await file.arrayBuffer()),
  })));
  return { name, entries, unpacked: false };
}

// The files below a folder dropped on the page, with their paths below it.
async function droppedFolder(top) {
  const entries = [];
  async function walk(folder, prefix) {
    const reader = folder.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      for (const entry of batch) {
        const path = `${prefix}${entry.name}`;
        if (entry.isDirectory) {
          await walk(entry, `${path}/`);
        } else {
          const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
          entries.push({ path, data: new Uint8Array(await file.arrayBuffer()) });
        }
      }
    }
  }
  await walk(top, '');
  return { name: top.name, entries, unpacked: false };
}

// The files of a .zip: the folder is at its top, or is the one folder there.
async function zippedFolder(file) {
  const files = unzipSync(new Uint8Array(await file.arrayBuffer()));
  const entries = Object.entries(files).filter(([path]) => !path.endsWith('/'))
    .map(([path, data]) => ({ path, data }));
  return { name: file.name.replace(/\.zip$/i, '') || 'files', entries, unpacked: true };
}

// What the core says of the folder: each file's line by "side index", the
// refusals no file's line gives, the entries left alone, and the verdict.
function showFolder(check, added = false) {
  state.fates = new Map();
  $('folder-added').replaceChildren();
  const refusals = $('folder-refusals');
  const ignored = $('folder-ignored');
  refusals.replaceChildren();
  ignored.replaceChildren();
  $('folder-warnings').replaceChildren();
  if (check.error) {
    refusals.append(element('li', check.error));
    $('folder-verdict').textContent = '';
    return;
  }
  for (const fate of check.files) {
    state.fates.set(`${fate.side} ${fate.index}`, fate);
    // A file the folder adds has no row: its line goes below the folder.
    const side = state.report && state.report.sides ? state.report.sides[fate.side - 1] : null;
    if (added && side && !side.files.some((file) => file.index === fate.index)) {
      $('folder-added').append(element('li', `${fate.path}: ${fate.text}`));
    }
  }
  for (const line of check.refusals) refusals.append(element('li', line));
  for (const line of check.ignored) ignored.append(element('li', line));
  for (const line of check.warnings) $('folder-warnings').append(element('li', line));
  $('folder-verdict').textContent = check.verdict;
  $('folder-verdict').className = check.clean ? 'verdict-line' : 'verdict-line not-clean';
  state.folderRefused = check.refusals.length > 0 || check.files.some((fate) => fate.refused);
}

// Takes the folder `got` ({name, entries, unpacked}) in place of every file
// picked; `refresh` shows what the sizes then give.
function takeFolder(got, refresh) {
  state.picked = new Map();
  for (const cells of state.rows.values()) {
    cells.row.querySelector('.picked').textContent = '';
    cells.row.querySelector('.take-back').hidden = true;
  }
  const name = core.takeFolder(got.entries, got.name, got.unpacked);
  state.folder = name;
  let check;
  try {
    check = JSON.parse(core.folderCheck());
  } catch (failure) {
    check = { error: failure.message };
  }
  $('folder-name').textContent = `Taken: the folder ${name}, ${got.entries.length} ` +
      `file${got.entries.length === 1 ? '' : 's'}, read as expander --files reads a folder.`;
  $('folder-status').hidden = false;
  showFolder(check, true);
  refresh();
  body.dataset.folder = 'taken';
  showEdits();
}

// Forgets the folder: every file has its own contents again.
export function forgetFolder(refresh) {
  $('folder-status').hidden = true;
  if (!state.folder) return;
  state.folder = null;
  state.fates = new Map();
  state.folderRefused = false;
  core.clearFiles();
  $('folder').value = '';
  $('folder-zip').value = '';
  for (const cells of state.rows.values()) {
    cells.size.disabled = cells.size.dataset.listable !== 'true';
    cells.row.querySelector('.picked').textContent = '';
    cells.row.querySelector('button.replace').disabled = false;
  }
  if (refresh) refresh();
  body.dataset.folder = '';
  showEdits();
}

// A folder given some way; a failure to read it, or to hold it, is said
// where the folder's lines go.
async function give(reading, refresh) {
  if (!state.image || (state.report && state.report.error)) {
    $('folder-status').hidden = false;
    $('folder-name').textContent = '';
    showFolder({ error: 'Choose an image first.' });
    return;
  }
  try {
    takeFolder(await reading(), refresh);
  } catch (failure) {
    forgetFolder(refresh);
    $('folder-status').hidden = false;
    $('folder-name').textContent = '';
    showFolder({ error: String(failure.message || failure) });
    body.dataset.folder = 'unreadable';
  }
}

export function giveZip(file, refresh) {
  return give(async () => {
    try {
      return await zippedFolder(file);
    } catch (failure) {
      throw new Error(`${file.name} is no .zip this page can read: ${failure.message}.`);
    }
  }, refresh);
}

export function giveDroppedFolder(entry, refresh) {
  return give(() => droppedFolder(entry), refresh);
}

// ---- The page's own edits ---------------------------------------------------

// The core edits a side's files.txt with its own reader and writer, and takes
// the folder --extract writes, so edited, as a folder given: the check, the
// rows' fates and Expand are then the folder's.

let refreshAll = () => {};

// The side whose files the edit controls show.
const editSide = () => Number($('edit-side').value) || 1;

// What the run does with a line's file, as the folder's check says it.
function fateOf(side, line) {
  const fate = state.folder ? state.fates.get(`${side} ${parseInt(line.index, 16)}`) : null;
  return fate ? fate.text : '';
}

// A small button of a line's row, named for the file it acts on.
function lineButton(words, name, act, disabled = false) {
  const button = element('button', words);
  button.type = 'button';
  button.setAttribute('aria-label', `${words}: ${name}`);
  button.disabled = disabled;
  button.addEventListener('click', act);
  return button;
}

// The edit controls for the image now held: offered once its folder can be
// written, the chosen side's lines shown.
export function showEdits(focus = null) {
  const panel = $('edit-files');
  $('edit-error').textContent = '';
  if (!focus) {
    $('add-form').hidden = true;
    $('add-file').setAttribute('aria-expanded', 'false');
  }
  const folder = state.image ? extracted() : null;
  panel.hidden = !folder || Boolean(folder.error) || !state.report || !state.report.sides;
  if (panel.hidden) return;
  const select = $('edit-side');
  const count = state.report.sides.length;
  if (select.options.length !== count) {
    const chosen = select.value;
    select.replaceChildren(...state.report.sides.map((side) =>
      element('option', String(side.number))));
    select.value = chosen && Number(chosen) <= count ? chosen : '1';
  }
  const side = editSide();
  let reply;
  try {
    reply = JSON.parse(core.sideLines(side, folderName()));
  } catch (failure) {
    reply = { error: failure.message };
  }
  const rows = $('edit-lines').tBodies[0];
  rows.replaceChildren();
  if (reply.error) {
    $('edit-error').textContent = reply.error;
    $('add-file').disabled = true;
    return;
  }
  $('edit-caption').textContent = `Side ${reply.side}: its files in disk order, as its ` +
      `files.txt lists them${reply.edited ? ', edited' : ''}`;
  reply.lines.forEach((line, place) => {
    const row = element('tr');
    row.dataset.bin = line.bin;
    const cells = [line.bin, line.id, line.kind, line.load, line.size, fateOf(side, line)];
    for (const [i, text] of cells.entries()) {
      const cell = element(i === 0 ? 'th' : 'td', text, i === 5 ? 'fate' : (i > 0 && i < 5 ? 'hex' : ''));
      if (i === 0) cell.scope = 'row';
      row.append(cell);
    }
    const edits = element('td', '', 'line-edits');
    edits.append(
      lineButton('Move up', line.bin, () => edit(() => core.moveFile(side, place, -1, folderName()),
        { bin: line.bin, words: 'Move up' }), place === 0),
      lineButton('Move down', line.bin, () => edit(() => core.moveFile(side, place, 1, folderName()),
        { bin: line.bin, words: 'Move down' }), place === reply.lines.length - 1),
      lineButton('Remove', line.bin, () => edit(() => core.removeFile(side, place, folderName()),
        null)));
    row.append(edits);
    rows.append(row);
  });
  $('add-file').disabled = !reply.next;
  $('add-legend').textContent = reply.next ? `A file added to side ${side} as index ${reply.next}`
    : 'A file added';
  $('undo-edits').hidden = !(state.folder && body.dataset.folder === 'edited');
  if (focus) {
    const row = [...rows.rows].find((r) => r.dataset.bin === focus.bin);
    const button = row && [...row.querySelectorAll('button')].find((b) =>
      b.textContent === focus.words && !b.disabled);
    (button || $('add-file')).focus();
  }
}

// Makes one edit; on success the edited folder is the one taken.
function edit(call, focus) {
  $('edit-error').textContent = '';
  let refusal;
  try {
    refusal = call();
  } catch (failure) {
    refusal = String(failure.message || failure);
  }
  if (refusal) {
    $('edit-error').textContent = refusal;
    return false;
  }
  state.picked = new Map();
  for (const cells of state.rows.values()) {
    cells.row.querySelector('.picked').textContent = '';
    cells.row.querySelector('.take-back').hidden = true;
  }
  state.folder = folderName();
  let check;
  try {
    check = JSON.parse(core.folderCheck());
  } catch (failure) {
    check = { error: failure.message };
  }
  $('folder-name').textContent = `Edited in the page: the folder ${state.folder} as ` +
      'fdsinfo --extract writes it, with the edits in its files.txt, read as expander --files ' +
      'reads a folder.';
  $('folder-status').hidden = false;
  body.dataset.folder = 'edited';
  showFolder(check);
  refreshAll();
  // Focus stays on the control pressed, or goes to Add a file…
  showEdits(focus || {});
  return true;
}

function openAddForm(open) {
  $('add-form').hidden = !open;
  $('add-file').setAttribute('aria-expanded', String(open));
  if (open) $('add-id').focus();
  else $('add-file').focus();
}

async function addFile(event) {
  event.preventDefault();
  const file = $('add-contents').files[0];
  if (!file) {
    $('edit-error').textContent = 'A file added needs its contents: choose a file.';
    $('add-contents').focus();
    return;
  }
  const data = new Uint8Array(await file.arrayBuffer());
  const fields = {
    id: $('add-id').value, name: $('add-name').value, kind: $('add-kind').value,
    load: $('add-load').value,
  };
  if (edit(() => core.addFile(editSide(), fields, data, folderName()), null)) {
    $('add-form').reset();
    $('add-chosen').textContent = '';
    openAddForm(false);
  }
}

// The folder controls, the downloads, and the Forget control.
export function listenToFolder(refresh) {
  refreshAll = refresh;
  $('edit-side').addEventListener('change', () => showEdits());
  $('add-file').addEventListener('click', () => openAddForm($('add-form').hidden));
  $('add-cancel').addEventListener('click', () => openAddForm(false));
  $('add-form').addEventListener('submit', addFile);
  $('add-contents').addEventListener('change', (event) => {
    $('add-chosen').textContent = event.target.files[0] ? event.target.files[0].name : '';
  });
  $('undo-edits').addEventListener('click', () => forgetFolder(refresh));
  $('folder').addEventListener('change', (event) => {
    if (event.target.files.length) give(() => chosenFolder(event.target.files), refresh);
  });
  $('folder-zip').addEventListener('change', (event) => {
    if (event.target.files[0]) giveZip(event.target.files[0], refresh);
  });
  $('forget-folder').addEventListener('click', () => forgetFolder(refresh));
  $('download-zip').addEventListener('click', saveZip);
}
