// The page's behaviour. It knows nothing of the image format, the list or the
// rewrite: the module compiled from the project's core reads the image,
// writes and reads lists, and runs the expander; this script shows what it
// says and hands over what it writes. Every number and sentence of the core
// comes in its replies, whose every field page_contract.json describes: this
// script reads those fields and no others.
'use strict';

(async () => {
  const body = document.body;
  const $ = (id) => document.getElementById(id);
  const fds = await createFds();
  const state = {
    image: null,          // Uint8Array
    name: 'image',        // the image's name without its extension
    fileName: 'image.fds',  // and with it
    list: new Uint8Array(),
    listFromFile: false,  // the list is one the user loaded, not made from the table
    report: null,
    typed: new Set(),     // the size boxes typed in since the image was loaded
    faults: new Map(),    // the typed sizes that are no number, by "side index"
    rows: new Map(),      // each row's cells, by "side index"
    boxes: [],            // every size box, in table order
    picked: new Map(),    // the contents picked for a file, by "side index"
    pickFor: null,        // the row whose Replace… control was pressed last
    built: 0,             // the sides whose contents are made, from the first
    generation: 0,        // counts the images shown, for the making of the rest
    urls: [],             // the copy's downloads
    appliedUrl: null,     // the patched image's download
    releases: 0,          // counts the copies released, for their hashes made later
  };

  // The format's constants and the core's words, before any image.
  const format = JSON.parse(fds.UTF8ToString(fds._fds_format()));
  const outOfMemory = format.out_of_memory;
  const sideLength = format.side_length;
  const hardwareHeading = format.hardware_heading;
  $('side-length').textContent = String(sideLength);

  const core = fds.pageCalls(outOfMemory);

  // A number as the page writes it beside the core's: hexadecimal, then
  // decimal.
  const hexDec = (n) => `${n < 0 ? '-' : ''}${Math.abs(n).toString(16)} (${n})`;
  const hex = (n) => n.toString(16).toUpperCase();
  const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  const escape = (text) => String(text).replace(/[&<>"']/g, (c) => escapes[c]);

  // The names the core's messages give the user's files.
  function setNames(listName) {
    core.setNames(state.fileName, listName, `${state.name}_exp.fds`);
  }

  // The report of every side, or of side `onlySide` alone.
  function report(onlySide = 0) {
    try {
      return JSON.parse(core.report(state.list, state.listFromFile, onlySide));
    } catch (failure) {
      return { error: failure.message === outOfMemory ? outOfMemory : String(failure) };
    }
  }

  // The run on the image and the list; the copy's bytes are taken out of the
  // module only when `withCopy`, for a download: a verdict needs none.
  function expand(header, withCopy = true) {
    try {
      return core.expand(state.list, header, withCopy);
    } catch (failure) {
      return { status: 1, console: `${failure.message}\n`, copy: new Uint8Array(), milliseconds: 0 };
    }
  }

  function listFromTable() {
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
    return core.makeList(lines.join('\n'));
  }

  const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  // ---- The picture of a side ------------------------------------------------

  const partWords = {
    head: () => 'the side\'s head',
    file: (part) => `file ${part.index.toString(16)} ${part.name.trim()}`,
    grown: (part) => `what file ${part.index.toString(16)} ${part.name.trim()} grows by`,
    carried: (part) => `${part.name.trim()}, carried behind the counted files`,
    free: () => 'free room',
  };

  // The picture's rows: a line above the bar for each limit's name, then the
  // bar.
  const labelRow = 14;
  const barTop = 8 + labelRow * 3;
  const pictureHeight = barTop + 34;

  // The side's bar: its parts in order across the side's bytes (wider when
  // they do not fit), the side's end, and a mark for each loader's room on
  // real hardware, each named on a row of its own so that the names never
  // cross another mark. Percentages keep the text upright at any width.
  function pictureOf(side) {
    const used = side.parts.reduce((sum, part) => sum + part.bytes, 0);
    const scale = Math.max(sideLength, used);
    const pc = (bytes) => `${((bytes / scale) * 100).toFixed(3)}%`;
    const refusedFiles = new Set(side.files.filter((f) => f.refusal).map((f) => f.index));
    let at = 0;
    let shapes = '';
    for (const part of side.parts) {
      const refused = part.kind === 'file' && refusedFiles.has(part.index);
      const title = `${partWords[part.kind](part)}: ${hexDec(part.bytes)} bytes` +
          (refused ? ', refused' : '');
      shapes += `<g><title>${escape(title)}</title><rect class="part ${part.kind}` +
          `${refused ? ' refused' : ''}" x="${pc(at)}" y="${barTop}" width="${pc(part.bytes)}" ` +
          'height="26"></rect>';
      // A part wide enough for its name carries it.
      if (part.bytes / scale > 0.07 && part.kind !== 'head') {
        const label = part.kind === 'free' ? 'free' :
          part.kind === 'grown' ? `+${part.bytes.toString(16)}` : part.name.trim();
        shapes += `<text x="${pc(at + part.bytes / 2)}" y="${barTop + 18}" ` +
            'text-anchor="middle">' +
            `${escape(label)}</text>`;
      }
      shapes += '</g>';
      at += part.bytes;
    }
    if (used > sideLength) {
      shapes += `<g><title>the side ends at ${hexDec(sideLength)} bytes</title>` +
          `<line class="side-end" x1="${pc(sideLength)}" x2="${pc(sideLength)}" ` +
          `y1="${barTop - 6}" y2="${barTop + 32}"></line></g>`;
    }
    // The limits come strictest first, so from left to right. Names that
    // run left of their mark go the higher the further right the mark is;
    // names that run right, the higher the further left.
    const limits = side.limits;
    const last = limits.length ? limits[limits.length - 1].at / scale : 0;
    const leftwards = last > 0.7;
    limits.forEach((limit, k) => {
      const x = pc(Math.min(Math.max(limit.at, 0), scale));
      const row = leftwards ? limits.length - 1 - k : k;
      const y = 8 + row * labelRow;
      shapes += `<g><title>${escape(limit.name)}: ends the side at ${hexDec(limit.at)} bytes, ` +
          `${hexDec(limit.room)} bytes left</title><line class="limit" x1="${x}" x2="${x}" ` +
          `y1="${y + 2}" y2="${barTop + 30}"></line><text class="limit-name" x="${x}" ` +
          `y="${y}" text-anchor="${leftwards ? 'end' : 'start'}" dx="${leftwards ? -3 : 3}">` +
          `${escape(limit.name)}</text></g>`;
    });
    return shapes;
  }

  // The picture's words: what each kind of part takes.
  function legendOf(side) {
    const sum = (kind) =>
      side.parts.filter((p) => p.kind === kind).reduce((total, p) => total + p.bytes, 0);
    const count = (kind) => side.parts.filter((p) => p.kind === kind).length;
    const words = [`head ${hexDec(sum('head'))}`,
      `${count('file')} counted file${count('file') === 1 ? '' : 's'} ${hexDec(sum('file'))}`];
    if (count('grown')) words.push(`grown by ${hexDec(sum('grown'))}`);
    if (count('carried')) {
      words.push(`${count('carried')} carried behind them ${hexDec(sum('carried'))}`);
    }
    words.push(side.room < 0 ? `${hexDec(-side.room)} too many` : `free ${hexDec(side.room)}`);
    return `${words.join(' · ')} bytes`;
  }

  function drawSide(side, part) {
    const svg = part.querySelector('svg.bar');
    if (!svg) return;
    svg.innerHTML = pictureOf(side);
    part.querySelector('.legend').textContent = legendOf(side);
  }

  // ---- The sides at a glance --------------------------------------------------

  const overviewColumns = (count) => Math.min(count, 50);

  function overviewBar(side) {
    const columns = overviewColumns(state.report.sides.length);
    const i = side.number - 1;
    const width = 100 / columns;
    const x = (i % columns) * width;
    const y = Math.floor(i / columns) * 18;
    const kind = side.not_a_disk_side ? 'other' : side.refusal ? 'refused' : 'fits';
    const full = side.not_a_disk_side ? 1 : Math.min(1, (sideLength - side.room) / sideLength);
    const said = side.not_a_disk_side ? 'no disk side' : side.refusal ? 'refused' :
      `fits, ${hexDec(side.room)} bytes free`;
    return `<g class="side-bar ${kind}" data-side="${side.number}"><title>Side ${side.number}: ` +
        `${said}</title><rect class="room" x="${x + width * 0.1}%" y="${y}" ` +
        `width="${width * 0.8}%" height="14"></rect><rect class="used" x="${x + width * 0.1}%" ` +
        `y="${y}" width="${width * 0.8 * full}%" height="14"></rect></g>`;
  }

  function drawOverview() {
    const sides = state.report && !state.report.error ? state.report.sides : [];
    $('overview').hidden = sides.length < 2;
    if (sides.length < 2) return;
    const rows = Math.ceil(sides.length / overviewColumns(sides.length));
    const bars = $('overview-bars');
    bars.setAttribute('height', String(rows * 18));
    bars.innerHTML = sides.map(overviewBar).join('');
    tellOverview();
  }

  // The overview's words, with a link to each refused side: the way to them
  // from the keyboard, and the bars' meaning without their colours.
  function tellOverview() {
    const sides = state.report.sides;
    const refused = sides.filter((side) => side.refusal || side.files.some((f) => f.refusal));
    const text = $('overview-text');
    text.replaceChildren(`${sides.length} sides: ${sides.length - refused.length} fit` +
        (refused.length ? `, ${refused.length} refused: ` : '.'));
    refused.slice(0, 20).forEach((side, i) => {
      const link = element('a', `side ${side.number}`);
      link.href = `#side-${side.number}`;
      text.append(i ? ', ' : '', link);
    });
    if (refused.length > 20) text.append(` and ${refused.length - 20} more`);
    if (refused.length) text.append('.');
  }

  function redrawOverviewBar(side) {
    const bar = $('overview-bars').querySelector(`g[data-side="${side.number}"]`);
    if (!bar) return;
    bar.outerHTML = overviewBar(side);
  }

  $('overview-bars').addEventListener('click', (event) => {
    const bar = event.target.closest('g[data-side]');
    if (bar) goToSide(Number(bar.dataset.side));
  });
  $('overview-text').addEventListener('click', (event) => {
    const link = event.target.closest('a');
    if (!link) return;
    event.preventDefault();
    goToSide(Number(link.hash.replace('#side-', '')));
  });

  // Scrolls to side `number` and puts the focus in its first size box.
  function goToSide(number) {
    const part = $(`side-${number}`);
    if (!part) return;
    buildSides(number);
    part.scrollIntoView({ block: 'start' });
    const box = part.querySelector('input.size:not(:disabled)');
    (box || part.querySelector('h3')).focus({ preventScroll: true });
  }

  // ---- The table of every side ------------------------------------------------

  const titles = ['Index (hex)', 'Name', 'Kind', 'Stored size', 'New size (hex)',
    'New size (decimal)', 'New contents'];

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
    let html = '<figure class="picture"><svg class="bar" role="img" ' +
        `aria-labelledby="side-${n}-legend" width="100%" height="${pictureHeight}">` +
        `${pictureOf(side)}</svg><figcaption class="legend" id="side-${n}-legend">` +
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
      const which = `file ${file.index.toString(16)} (${name}) on side ${n}`;
      html += `<tr id="file-${n}-${file.index}" class="file"><td class="number index">` +
          `${file.index.toString(16)}</td><th scope="row" class="name">${escape(file.name)}</th>` +
          `<td class="kind">${escape(file.kind)}</td><td class="number stored">` +
          `${escape(file.stored_text)}</td><td class="new"><input class="size" type="text" ` +
          `spellcheck="false" autocomplete="off" value="${hex(file.stored)}" data-side="${n}" ` +
          `data-index="${file.index}" data-stored="${file.stored}" ` +
          `aria-label="New size of ${which}"${side.listable ? '' : ' disabled'}></td>` +
          `<td class="number decimal">${file.size}</td><td class="contents">` +
          '<button type="button" class="replace" ' +
          `aria-label="Replace the contents of ${which}">Replace…</button>` +
          '<span class="picked"></span><button type="button" class="take-back" hidden ' +
          `aria-label="Take back the new contents of ${which}">Take back</button></td></tr>`;
    }
    html += '</tbody></table><ul class="warnings">';
    for (const warning of side.warnings) html += `<li class="warning">${escape(warning)}</li>`;
    return `${html}</ul>`;
  }

  // Every side's section, the first sides' contents with them. The others'
  // follow in order, a few at a time (buildRest): a large image has
  // thousands of rows, and the first sides take keys before the last are
  // made.
  function showImage() {
    const sides = $('sides');
    state.typed = new Set();
    state.rows = new Map();
    state.boxes = [];
    state.picked = new Map();
    state.built = 0;
    state.generation += 1;
    if (state.report.error) {
      sides.replaceChildren();
      $('summary').textContent = state.report.error;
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
  function buildSides(count) {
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
  async function buildRest() {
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
    if (button.classList.contains('replace')) {
      state.pickFor = row;
      $('contents-picker').click();
    } else if (button.classList.contains('take-back')) {
      takeBack(row);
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

  // The row's file gets its own contents back, and its size box what was
  // typed in it before.
  function takeBack(row) {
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

  // Expand is off, and says why.
  function disable(why) {
    const button = $('expand');
    button.disabled = true;
    $('why').textContent = `Expand is disabled: ${why}`;
    $('downloads').hidden = true;
    hideRelease();
    $('refused-run').hidden = true;
    body.dataset.verdict = 'refused';
  }

  // What the sizes now typed give: each file's size, each side's room and
  // picture, and whether the expander would refuse the list. `changedSide`,
  // when given, is the one side a keystroke changed: only it is planned anew
  // and redrawn.
  function refresh(changedSide = 0, initial = false) {
    if (!state.image) return;
    try {
      if (!state.listFromFile) state.list = listFromTable();
    } catch (failure) {
      disable(String(failure.message));
      return;
    }
    let sides;
    if (changedSide && state.report && !state.report.error) {
      const partial = report(changedSide);
      if (partial.error) {
        state.report = partial;
      } else {
        state.report.sides[changedSide - 1] = partial.sides[0];
        sides = partial.sides;
      }
    } else if (!initial) {
      state.report = report();
    }
    if (state.report.error) {
      // An image that is none leaves no verdict of the one before it; the
      // reason shows once, under the image.
      disable('the file chosen under “1. The image” is not one it can expand.');
      $('console').textContent = '';
      return;
    }
    const whole = !sides;
    if (whole) {
      sides = state.report.sides;
      state.faults = new Map();
    }
    for (const side of sides) {
      // A side not made yet is made from the report as it is then.
      if (side.number <= state.built) showSide(side, !initial);
      if (!whole) redrawOverviewBar(side);
    }
    if (whole && !initial) drawOverview();
    else if (!$('overview').hidden) tellOverview();
    $('list-status').textContent = state.report.list_error;
    // A loaded list's findings, as fdsinfo --check words them.
    const findings = $('list-findings');
    findings.replaceChildren();
    if (state.listFromFile) {
      for (const finding of state.report.findings) findings.append(element('li', finding));
    }
    // The run as the console tool would make it: a refusal shows at once by
    // the button, and the run's lines on request.
    const run = expand($('header').checked, false);
    const button = $('expand');
    button.disabled = run.status !== 0;
    const rowFault = [...state.faults.values()][0];
    const refusal = rowFault || run.console.trimEnd().split('\n').pop();
    $('why').textContent = button.disabled ? `Expand is disabled: ${refusal}` : '';
    // A typed size that is no number is said by its row: the console's lines
    // would name a line of a list the user never saw.
    $('refused-run').hidden = !button.disabled || Boolean(rowFault);
    $('refused-console').textContent = button.disabled && !rowFault ? run.console : '';
    $('console').textContent = '';
    $('console-note').hidden = true;
    $('downloads').hidden = true;
    hideRelease();
    body.dataset.verdict = button.disabled ? 'refused' : 'ok';
  }

  // A side's section after its plan: its rows, picture, room and verdict.
  function showSide(side, draw) {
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
    const refused = Boolean(fault || file.refusal);
    const kind = `file${refused ? ' refused' : file.size > file.stored ? ' grows' : ''}`;
    if (row.className !== kind) row.className = kind;
    if (refused !== (size.getAttribute('aria-invalid') === 'true')) {
      size.setAttribute('aria-invalid', String(refused));
    }
    // What the run would warn of the file comes under what is wrong with it.
    const notes = [side.listable ? file.in_free_space_text : side.not_listable,
      ...file.load_warnings].filter(Boolean).join('\n');
    const problem = fault || (side.listable && file.refusal) || notes;
    showProblem(cells, problem, refused ? 'refused' : file.load_warnings.length ? 'warned' : '');
  }

  function offer(link, bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    state.urls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = `Download ${name}`;
  }

  // ---- What a copy is released with ------------------------------------------

  // The section shows while one of its parts does.
  function showReleaseSection() {
    $('release').hidden = ['release-patches', 'release-hashes', 'release-other-drives',
      'release-apply'].every((id) => $(id).hidden);
  }

  // The copy's parts go with the copy: a change of sizes, header or image
  // takes them away; the patched image stays until another image comes.
  function hideRelease(applied = false) {
    state.releases += 1;
    for (const id of ['release-patches', 'release-hashes', 'release-other-drives']) {
      $(id).hidden = true;
    }
    if (applied) {
      $('release-apply').hidden = true;
      if (state.appliedUrl) URL.revokeObjectURL(state.appliedUrl);
      state.appliedUrl = null;
    }
    showReleaseSection();
    body.dataset.release = '';
  }

  // A file made for the release: its download, or the core's sentence on why
  // it cannot be made.
  function offerMade(link, refusal, made, bytes, name) {
    link.hidden = made.bytes === 0;
    if (made.bytes) offer(link, bytes, name, 'application/octet-stream');
    if (refusal) refusal.textContent = made.error;
  }

  const hexOf = (buffer) =>
    [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, '0')).join('');

  // SHA-1 and SHA-256 of `bytes`, from the browser; nothing where it gives
  // none (SubtleCrypto is there only on a page served securely or from this
  // machine).
  async function digests(bytes) {
    if (!globalThis.crypto || !crypto.subtle) return null;
    const [sha1, sha256] = await Promise.all(['SHA-1', 'SHA-256'].map((kind) =>
      crypto.subtle.digest(kind, bytes)));
    return { sha1: hexOf(sha1), sha256: hexOf(sha256) };
  }

  // One file's figures: whole, and without its image header as fdsinfo
  // --hash leaves it out.
  async function hashTable(figures, bytes, id) {
    const [whole, headerless] = await Promise.all([digests(bytes),
      figures.header ? digests(bytes.subarray(bytes.length - figures.headerless_size)) : null]);
    const without = headerless || whole;
    const unknown = 'not given by this browser';
    const rows = [
      ['Size (bytes)', String(figures.size), String(figures.headerless_size)],
      ['CRC-32', figures.crc32, figures.headerless_crc32],
      ['SHA-1', whole ? whole.sha1 : unknown, without ? without.sha1 : unknown],
      ['SHA-256', whole ? whole.sha256 : unknown, without ? without.sha256 : unknown],
    ];
    const kinds = ['size', 'crc32', 'sha1', 'sha256'];
    const header = figures.header ? 'with a 16-byte image header' :
      'without an image header: both columns are the whole file\'s';
    return `<table class="hashes" id="${id}"><caption><code>${escape(figures.name)}</code>, ` +
        `${header}</caption><thead><tr><th scope="col">Figure</th><th scope="col">Whole file` +
        '</th><th scope="col">Without the header</th></tr></thead><tbody>' +
        rows.map(([title, first, second], i) => `<tr class="${kinds[i]}"><th scope="row">` +
          `${title}</th><td class="whole">${escape(first)}</td><td class="headerless">` +
          `${escape(second)}</td></tr>`).join('') + '</tbody></table>';
  }

  // The parts of the release of the copy the last run wrote: its patches
  // against the image, its .qd, and the figures of both files. The core
  // makes them from the copy it still holds: call this right after the run.
  async function showRelease(copy) {
    const release = state.releases;
    let made;
    const started = performance.now();
    try {
      made = core.release();
    } catch (failure) {
      made = { reply: JSON.stringify({ error: failure.message }) };
    }
    body.dataset.releaseMs = (performance.now() - started).toFixed(1);
    const reply = JSON.parse(made.reply);
    if (reply.error) {
      $('release-patches').hidden = false;
      $('download-bps').hidden = true;
      $('download-ips').hidden = true;
      $('ips-refusal').textContent = reply.error;
      showReleaseSection();
      return;
    }
    offerMade($('download-bps'), null, reply.bps, made.bps, `${state.name}_exp.bps`);
    offerMade($('download-ips'), $('ips-refusal'), reply.ips, made.ips, `${state.name}_exp.ips`);
    offerMade($('download-qd'), $('qd-refusal'), reply.qd, made.qd, `${state.name}_exp.qd`);
    $('release-patches').hidden = false;
    $('release-other-drives').hidden = false;
    showReleaseSection();
    const tables = await Promise.all([hashTable(reply.image, state.image, 'hashes-image'),
      hashTable(reply.copy, copy, 'hashes-copy')]);
    if (release !== state.releases) return;  // the copy went meanwhile
    $('hash-tables').innerHTML = tables.join('');
    $('release-hashes').hidden = false;
    showReleaseSection();
    body.dataset.release = 'ready';
  }

  // A patch loaded in place of a list, applied to the image as fdsinfo
  // --apply applies it: the patched image to download, or why not.
  function applyPatch(name, patch) {
    const madeName = `${state.name}_patched.fds`;
    let applied;
    try {
      applied = core.apply(patch, name, madeName);
    } catch (failure) {
      applied = { reply: JSON.stringify({ error: failure.message }), image: new Uint8Array() };
    }
    const reply = JSON.parse(applied.reply);
    if (state.appliedUrl) URL.revokeObjectURL(state.appliedUrl);
    state.appliedUrl = null;
    const link = $('download-patched');
    const status = $('apply-status');
    status.textContent = reply.error || (reply.warning ? `${reply.text}. Warning: ${reply.warning}` : reply.text);
    status.className = reply.error ? 'refusal' : '';
    link.hidden = Boolean(reply.error);
    if (!reply.error) {
      const url = URL.createObjectURL(new Blob([applied.image], { type: 'application/octet-stream' }));
      state.appliedUrl = url;
      link.href = url;
      link.download = madeName;
      link.textContent = `Download ${madeName}`;
    }
    $('release-apply').hidden = false;
    showReleaseSection();
    $('list-status').textContent = reply.error ? `The patch ${name} is refused: see “4. Release”.` :
      `Applied the patch ${name} to the image: see “4. Release”.`;
    body.dataset.applied = reply.error ? 'refused' : 'made';
  }

  $('expand').addEventListener('click', () => {
    state.urls.forEach((url) => URL.revokeObjectURL(url));
    state.urls = [];
    const run = expand($('header').checked);
    $('console').textContent = run.console;
    $('console-note').hidden = false;
    $('refused-run').hidden = true;
    body.dataset.expandMs = run.milliseconds.toFixed(2);
    hideRelease();
    if (run.status === 0) {
      offer($('download-copy'), run.copy, `${state.name}_exp.fds`, 'application/octet-stream');
      offer($('download-list'), state.list, `${state.name}_exp.txt`, 'text/plain');
      $('downloads').hidden = false;
      body.dataset.state = 'expanded';
      showRelease(run.copy);
    } else {
      $('downloads').hidden = true;
      body.dataset.state = 'refused';
    }
  });

  $('header').addEventListener('change', () => refresh());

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
    const file = event.dataTransfer.files[0];
    if (!file) return;
    const isList = /\.(txt|bps|ips)$/i.test(file.name);
    showChosen(isList ? 'list' : 'image', file);
    (isList ? loadList : loadImage)(file);
  });
  body.dataset.state = 'ready';
})();
