// The events that change the page's state as a whole: an image loaded, a
// list or a patch loaded in place of a list, a file dropped on the page.
import { core, report, setNames } from './core.js';
import { forgetFolder, giveDroppedFolder, giveZip, offerZip, showEdits } from './files.js';
import { $, body, hex } from './markup.js';
import { applyPatch, hideRelease } from './release.js';
import { state } from './state.js';
import { buildRest, buildSides, showImage } from './table.js';
import { disable, refresh } from './verdict.js';

// Resolves once the browser has painted what the script changed.
const painted = () => new Promise((resolve) =>
  requestAnimationFrame(() => setTimeout(resolve, 0)));

async function loadImage(file) {
  const started = performance.now();
  // Whatever the image before it was, nothing of its verdict, its run or
  // its copy stays.
  state.urls.forEach((url) => URL.revokeObjectURL(url));
  state.urls = [];
  $('console').textContent = '';
  $('console-note').hidden = true;
  $('refused-run').hidden = true;
  $('downloads').hidden = true;
  hideRelease(true);
  $('list-status').textContent = '';
  $('list-findings').replaceChildren();
  $('image-error').textContent = '';
  $('files-error').textContent = '';
  $('zip-offer').hidden = true;
  forgetFolder(null);  // a folder taken belonged to the image before
  $('image-chosen').textContent = file.name;
  $('list-chosen').textContent = '';
  state.extracted = null;
  state.zip = null;
  state.fileName = file.name;
  state.name = file.name.replace(/\.[^.]*$/, '') || 'image';
  try {
    state.image = new Uint8Array(await file.arrayBuffer());
  } catch (failure) {
    state.image = new Uint8Array();  // too large for the browser to hold
    state.report = { error: `${file.name} is too large to read here: ${failure.message}` };
    showImage();
    disable('the file chosen under “1. The image” is not one it can expand.');
    body.dataset.state = 'unreadable';
    return;
  }
  state.list = new Uint8Array();
  state.listFromFile = false;
  $('list').value = '';  // a list chosen before belonged to the image before
  setNames(`${state.name}_exp.txt`);
  core.clearFiles();  // picked contents belong to the image before
  try {
    core.holdImage(state.image);
    state.report = report();
  } catch (failure) {
    state.report = { error: failure.message };
  }
  showImage();
  refresh(0, true);  // the report just made, its pictures drawn with the table
  await painted();
  body.dataset.loadMs = (performance.now() - started).toFixed(1);
  const generation = state.generation;
  await buildRest();
  if (generation !== state.generation) return;
  body.dataset.builtMs = (performance.now() - started).toFixed(1);
  if (!state.report.error) offerZip();
  showEdits();
  body.dataset.state = state.report.error ? 'unreadable' : 'image';
}

async function loadList(file) {
  if (!state.image) {
    $('list-status').textContent = 'Choose an image first.';
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (failure) {
    $('list-status').textContent = `${file.name} is too large to read here: ${failure.message}`;
    body.dataset.state = 'image';
    return;
  }
  $('list-chosen').textContent = file.name;
  // A patch is applied to the image; the sizes stay as they are.
  if (core.takesAsPatch(file.name, bytes.subarray(0, 8))) {
    applyPatch(file.name, bytes);
    body.dataset.state = 'image';
    return;
  }
  state.list = bytes;
  // Every row takes the list's sizes, kept when the table takes over.
  buildSides(Infinity);
  state.listFromFile = true;
  setNames(file.name);
  state.report = report();
  for (const side of state.report.sides || []) {
    for (const file of side.files) {
      const cells = state.rows.get(`${side.number} ${file.index}`);
      if (!cells || cells.size.disabled) continue;
      cells.size.value = hex(file.size);
      if (file.size !== file.stored) state.typed.add(cells.size);  // kept when the table takes over
    }
  }
  refresh();
  if (!state.report.list_error) $('list-status').textContent = `Loaded ${file.name}.`;
  body.dataset.state = 'image';
}

// The file inputs and a file dropped on the page.
export function listenToFiles() {
  $('image').addEventListener('change', (event) => {
    if (event.target.files[0]) loadImage(event.target.files[0]);
  });
  $('list').addEventListener('change', (event) => {
    if (event.target.files[0]) loadList(event.target.files[0]);
  });
  // A dropped file goes into its file input too, so its name shows where a
  // chosen file's name shows. Setting the files fires no change event.
  function showChosen(id, file) {
    try {
      const held = new DataTransfer();
      held.items.add(file);
      $(id).files = held.files;
    } catch {
      // A browser that cannot make a DataTransfer still loads the file.
    }
  }
  body.addEventListener('dragover', (event) => {
    event.preventDefault();
    body.classList.add('dragging');
  });
  body.addEventListener('dragleave', () => body.classList.remove('dragging'));
  body.addEventListener('drop', (event) => {
    event.preventDefault();
    body.classList.remove('dragging');
    // A folder dropped is the image's files; so is a .zip.
    const item = event.dataTransfer.items && event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      giveDroppedFolder(entry, refresh);
      return;
    }
    const file = event.dataTransfer.files[0];
    if (!file) return;
    if (/\.zip$/i.test(file.name)) {
      giveZip(file, refresh);
      return;
    }
    const isList = /\.(txt|bps|ips|ups)$/i.test(file.name);
    showChosen(isList ? 'list' : 'image', file);
    (isList ? loadList : loadImage)(file);
  });
}
