// The table of every side: each side's section, its picture and its rows of
// files, made a few sides at a time; what a keystroke in a size box, a
// Replace… or a Take back does; and the list the typed sizes make.
import { core, hardwareHeading, setNames } from './core.js';
import { saveBin, sizeText } from './files.js';
import { $, capitalised, element, escape, hex } from './markup.js';
import { drawOverview, drawSide, legendOf, pictureHeight, pictureOf } from './picture.js';
import { state } from './state.js';

// The list the sizes typed in the table make, as a user writes one.
export function listFromTable() {
  const lines = [];
  // Only the boxes typed in, in table order: a large image has thousands.
  const typedBoxes = [...state.typed].sort((a, b) =>
    Number(a.dataset.side) - Number(b.dataset.side) ||
    Number(a.dataset.index) - Number(b.dataset.index));
  for (const input of typedBoxes) {
    if (input.disabled) continue;  // new contents give its size
    const typed = input.value.trim().replace(/[\r\n]/g, ' ');
    if (typed === '') continue;
    if (typed.toLowerCase() === Number(input.dataset.stored).toString(16)) continue;
    lines.push(`${input.dataset.side} ${input.dataset.index} ${typed}`);
  }
  // A folder alone gives every size, as expander --files DIR takes it.
  if (state.folder && !lines.length) return new Uint8Array();
  return core.makeList(lines.join('\n'));
}

// Scrolls to side `number` and puts the focus in its first size box.
export function goToSide(number) {
  const part = $(`side-${number}`);
  if (!part) return;
  buildSides(number);
  part.scrollIntoView({ block: 'start' });
  const box = part.querySelector('input.size:not(:disabled)');
  (box || part.querySelector('h3')).focus({ preventScroll: true });
}

const titles = ['Index (hex)', 'Name', 'Kind', 'Stored size', 'New size (hex)',
  'New size (decimal)', 'New contents', 'Its file'];

// One side's section before its contents: its heading, and the room its
// contents will take.
function shellMarkup(side) {
  const n = side.number;
  return `<section class="side" id="side-${n}" aria-labelledby="side-${n}-title" ` +
      `style="contain-intrinsic-size: auto ${310 + side.files.length * 28}px">` +
      `<h3 id="side-${n}-title" tabindex="-1">Side ${n}<span class="verdict"></span></h3>` +
      '</section>';
}

// The contents of one side's section, as markup: its picture and its table.
function sideMarkup(side) {
  const n = side.number;
  if (side.not_a_disk_side) return `<p class="warning">${escape(side.not_a_disk_side)}.</p>`;
  let html = '<figure class="picture"><svg class="bar" role="group" ' +
      `aria-labelledby="side-${n}-legend" width="100%" height="${pictureHeight}">` +
      `${pictureOf(side)}</svg><p class="part-said" aria-live="polite"></p>` +
      `<figcaption class="legend" id="side-${n}-legend">` +
      `${escape(legendOf(side))}</figcaption></figure>` +
      `<p class="room">${escape(side.room_text)}</p>`;
  // The room on real hardware, as fdsinfo's table gives it, loader by loader.
  if (side.limits.length) {
    html += `<p class="hardware-heading" id="side-${n}-hardware">` +
        `${escape(capitalised(hardwareHeading))}</p><ul class="hardware" ` +
        `aria-labelledby="side-${n}-hardware">` +
        side.limits.map((limit) => `<li>${escape(limit.text)}</li>`).join('') + '</ul>';
  }
  html += `<p class="warning side-hardware">${escape(side.hardware_warning)}</p>` +
      '<p class="refusal side-refusal"></p>';
  html += `<table><caption class="visually-hidden">The files of side ${n}</caption><thead><tr>` +
      titles.map((title) => `<th scope="col">${title}</th>`).join('') + '</tr></thead><tbody>';
  for (const file of side.files) {
    const name = escape(file.name.trim() || file.name);
    const which = `file ${hex(file.index)} (${name}) on side ${n}`;
    const bin = escape(file.path.slice(file.path.lastIndexOf('/') + 1));
    html += `<tr id="file-${n}-${file.index}" class="file"><td class="number index">` +
        `${hex(file.index)}</td><th scope="row" class="name">${escape(file.name)}</th>` +
        `<td class="kind">${escape(file.kind)}</td><td class="number stored">` +
        `${escape(file.stored_text.toUpperCase())}</td><td class="new"><input class="size" ` +
        `type="text" spellcheck="false" autocomplete="off" value="${hex(file.stored)}" ` +
        `data-side="${n}" data-index="${file.index}" data-stored="${file.stored}" ` +
        `data-listable="${side.listable}" aria-label="New size of ${which}"` +
        `${side.listable ? '' : ' disabled'}></td>` +
        `<td class="number decimal">${file.size}</td><td class="contents">` +
        '<button type="button" class="replace" ' +
        `aria-label="Replace the contents of ${which}">Replace…</button>` +
        '<span class="picked"></span><button type="button" class="take-back" hidden ' +
        `aria-label="Take back the new contents of ${which}">Take back</button></td>` +
        `<td class="bin"><button type="button" class="download bin" ` +
        `data-path="${escape(file.path)}" aria-label="Download ${escape(file.path)}, ` +
        `${sizeText(file.stored)}, the contents of ${which}"><span class="file-name">${bin}` +
        `</span> <span class="file-size">${sizeText(file.stored)}</span></button></td></tr>`;
  }
  html += '</tbody></table><ul class="warnings">';
  for (const warning of side.warnings) html += `<li class="warning">${escape(warning)}</li>`;
  return `${html}</ul>`;
}

// Every side's section, the first sides' contents with them. The others'
// follow in order, a few at a time (buildRest): a large image has
// thousands of rows, and the first sides take keys before the last are
// made.
export function showImage() {
  const sides = $('sides');
  state.typed = new Set();
  state.rows = new Map();
  state.boxes = [];
  state.picked = new Map();
  state.built = 0;
  state.generation += 1;
  if (state.report.error) {
    // An image that is none is refused as an error is shown.
    sides.replaceChildren();
    $('summary').textContent = '';
    $('image-error').textContent = state.report.error;
    drawOverview();
    return;
  }
  // fdsinfo's first two lines, as one paragraph.
  $('summary').textContent = state.report.summary.trimEnd().replace('\n', '. ');
  sides.innerHTML = state.report.sides.map(shellMarkup).join('');
  buildSides(8);
  drawOverview();
}

// Makes the contents of the sides up to side `count`, as the report now
// says them.
export function buildSides(count) {
  const sides = state.report.sides;
  for (; state.built < Math.min(count, sides.length); ++state.built) {
    const side = sides[state.built];
    const part = $(`side-${side.number}`);
    part.insertAdjacentHTML('beforeend', sideMarkup(side));
    if (side.not_a_disk_side) continue;
    const rows = [...part.getElementsByTagName('tr')];
    side.files.forEach((file, i) => {
      const row = rows[i + 1];  // behind the table's head
      const cells = { row, size: row.cells[4].firstChild, decimal: row.cells[5],
        problem: null, problemRow: null };
      state.rows.set(`${side.number} ${file.index}`, cells);
      state.boxes.push(cells.size);
      // A list names a side by one character, which some sides lack.
      if (!side.listable) showProblem(cells, side.not_listable, '');
    });
    showSide(side, false);
  }
}

// The rest of the sides, a few each task, unless another image came.
export async function buildRest() {
  const generation = state.generation;
  while (state.report && !state.report.error && state.built < state.report.sides.length) {
    buildSides(state.built + 25);
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (generation !== state.generation) return;
  }
}

// The line under a file's row that says what is wrong with it, or what the
// run would warn of it (`kind` is 'refused', 'warned' or ''), made when it
// has something to say: most rows never do.
function showProblem(cells, problem, kind) {
  if (!cells.problemRow) {
    if (problem === '') return;
    const key = `${cells.size.dataset.side}-${cells.size.dataset.index}`;
    cells.problemRow = element('tr', undefined, 'problem-row');
    cells.problemRow.id = `problem-row-${key}`;
    cells.problem = element('td', undefined, 'problem');
    cells.problem.id = `problem-${key}`;
    cells.problem.colSpan = titles.length;
    cells.problemRow.append(cells.problem);
    cells.row.after(cells.problemRow);
    cells.size.setAttribute('aria-describedby', cells.problem.id);
  }
  if (cells.problem.textContent !== problem) cells.problem.textContent = problem;
  cells.problemRow.hidden = problem === '';
  cells.problemRow.className = `problem-row${kind ? ` ${kind}` : ''}`;
}

// The size boxes, the Replace… and Take back controls, and the one file
// input behind every Replace…; each change is handed to `refresh` (the
// run's), with the side it changed, 0 for all.
export function listenToTable(refresh) {
  // What a keystroke in a size box does: the first after a loaded list
  // changes every side's sizes.
  $('sides').addEventListener('input', (event) => {
    const input = event.target;
    if (!input.matches('input.size')) return;
    state.typed.add(input);
    const fromFile = state.listFromFile;
    if (fromFile) setNames(`${state.name}_exp.txt`);
    state.listFromFile = false;
    refresh(fromFile ? 0 : Number(input.dataset.side));
  });

  // Enter moves on to the next size, and from the last one expands.
  $('sides').addEventListener('keydown', (event) => {
    const input = event.target;
    if (event.key !== 'Enter' || !input.matches('input.size')) return;
    event.preventDefault();
    const boxes = state.boxes;
    let next = boxes.indexOf(input) + 1;
    while (next < boxes.length && boxes[next].disabled) ++next;
    if (next < boxes.length) {
      boxes[next].focus();
      boxes[next].select();
    } else if (!$('expand').disabled) {
      $('expand').click();
    }
  });

  // "Replace…" opens the row's file input; "Take back" forgets what it chose.
  $('sides').addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    const row = button.closest('tr');
    if (button.classList.contains('bin')) {
      saveBin(button.dataset.path);
    } else if (button.classList.contains('replace')) {
      state.pickFor = row;
      $('contents-picker').click();
    } else if (button.classList.contains('take-back')) {
      takeBack(row, refresh);
    }
  });

  // New contents for a file, from a file the user picks, as expander --files
  // takes them from a folder.
  // One file input serves every row: thousands of them would slow the page.
  $('contents-picker').addEventListener('change', async (event) => {
    const pick = event.target;
    const chosen = pick.files[0];
    const row = state.pickFor;
    if (!chosen || !row || !row.isConnected) return;
    const box = row.querySelector('input.size');
    const side = Number(box.dataset.side);
    const index = Number(box.dataset.index);
    const data = new Uint8Array(await chosen.arrayBuffer());
    const key = `${side} ${index}`;
    const before = state.picked.get(key);
    state.picked.set(key, { name: chosen.name, data, typed: before ? before.typed : box.value });
    core.replaceFile(side, index, chosen.name, data);
    box.disabled = true;
    row.querySelector('.picked').textContent = chosen.name;
    row.querySelector('.take-back').hidden = false;
    pick.value = '';  // the same file chosen again is a change too
    row.querySelector('button.take-back').focus();
    refresh(side);
  });
}

// The row's file gets its own contents back, and its size box what was
// typed in it before; `refresh` is told of the side.
function takeBack(row, refresh) {
  const box = row.querySelector('input.size');
  const side = Number(box.dataset.side);
  const key = `${side} ${box.dataset.index}`;
  const picked = state.picked.get(key);
  if (!picked) return;
  state.picked.delete(key);
  // The module forgets every picked file; the others are given again.
  core.clearFiles();
  for (const [other, file] of state.picked) {
    const [s, i] = other.split(' ').map(Number);
    core.replaceFile(s, i, file.name, file.data);
  }
  box.disabled = false;
  box.value = picked.typed;
  row.querySelector('.picked').textContent = '';
  row.querySelector('.take-back').hidden = true;
  row.querySelector('button.replace').focus();
  refresh(side);
}

// A side's section after its plan: its rows, picture, room and verdict.
export function showSide(side, draw) {
  if (side.not_a_disk_side) return;
  for (const file of side.files) showFile(side, file);
  const part = $(`side-${side.number}`);
  if (draw) drawSide(side, part);
  const room = part.querySelector('.room');
  if (room.textContent !== side.room_text) room.textContent = side.room_text;
  const loaders = part.querySelectorAll('ul.hardware li');
  side.limits.forEach((limit, k) => {
    if (loaders[k] && loaders[k].textContent !== limit.text) loaders[k].textContent = limit.text;
  });
  const hardware = part.querySelector('.side-hardware');
  if (hardware.textContent !== side.hardware_warning) {
    hardware.textContent = side.hardware_warning;
  }
  const refusal = part.querySelector('.side-refusal');
  if (refusal.textContent !== side.refusal) refusal.textContent = side.refusal;
  const refused = Boolean(side.refusal || side.files.some((f) => f.refusal));
  const verdict = refused ? ': refused' : '';
  const heading = part.querySelector('.verdict');
  if (heading.textContent !== verdict) heading.textContent = verdict;
  part.classList.toggle('refused', refused);
}

// A file's row after the side's plan: its size, whether it grows or is
// refused, and why.
function showFile(side, file) {
  const key = `${side.number} ${file.index}`;
  const cells = state.rows.get(key);
  const { row, decimal, size } = cells;
  if (decimal.textContent !== String(file.size)) decimal.textContent = String(file.size);
  if (size.disabled && side.listable) size.value = hex(file.size);
  const value = size.value.trim();
  const fault = !state.listFromFile && !size.disabled && value !== '' &&
      value.toLowerCase() !== file.stored.toString(16) ? core.sizeFault(value) : '';
  // A typed size that is no number is named in its row, and by its row.
  if (fault) {
    state.faults.set(key, `Side ${side.number.toString(16)}, file ` +
        `${file.index.toString(16)} (${file.name.trim()}): ${fault}`);
  } else {
    state.faults.delete(key);
  }
  // A folder taken says each file's fate, as fdsinfo --check DIR says it.
  const fate = state.folder ? state.fates.get(key) : null;
  if (state.folder) {
    const changed = Boolean(fate && fate.changed);
    if (size.disabled !== (changed || !side.listable)) size.disabled = changed || !side.listable;
    const replace = row.querySelector('button.replace');
    if (!replace.disabled) replace.disabled = true;
    const picked = row.querySelector('.picked');
    const said = fate && !fate.changed ? fate.text : '';
    if (picked.textContent !== said) picked.textContent = said;
  }
  const refused = Boolean(fault || (fate ? fate.refused : file.refusal));
  const kind = `file${refused ? ' refused' : file.size > file.stored ? ' grows' : ''}`;
  if (row.className !== kind) row.className = kind;
  if (refused !== (size.getAttribute('aria-invalid') === 'true')) {
    size.setAttribute('aria-invalid', String(refused));
  }
  // What the run would warn of the file comes under what is wrong with it.
  const notes = [side.listable ? file.in_free_space_text : side.not_listable,
    ...file.load_warnings].filter(Boolean).join('\n');
  const told = fate && fate.changed ? `${fate.path}: ${fate.text}` : '';
  const problem = fault || told || (!fate && side.listable && file.refusal) || notes;
  showProblem(cells, problem, refused ? 'refused' : file.load_warnings.length ? 'warned' : '');
}
