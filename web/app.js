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
    urls: [],
  };

  // The format's constants and the core's words, before any image.
  const format = JSON.parse(fds.UTF8ToString(fds._fds_format()));
  const outOfMemory = format.out_of_memory;
  $('side-length').textContent = String(format.side_length);

  const core = fds.pageCalls(outOfMemory);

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
      const typed = input.value.trim().replace(/[\r\n]/g, ' ');
      if (typed === '') continue;
      if (typed.toLowerCase() === Number(input.dataset.stored).toString(16)) continue;
      lines.push(`${input.dataset.side} ${input.dataset.index} ${typed}`);
    }
    return core.makeList(lines.join('\n'));
  }

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  // The table of every side, with an input for each file's new size.
  function showImage() {
    const sides = $('sides');
    sides.replaceChildren();
    state.typed = new Set();
    state.rows = new Map();
    if (state.report.error) {
      $('summary').textContent = state.report.error;
      return;
    }
    // fdsinfo's first two lines, as one paragraph.
    $('summary').textContent = state.report.summary.trimEnd().replace('\n', '. ');
    for (const side of state.report.sides) {
      const part = element('section');
      part.append(element('h3', `Side ${side.number}`));
      if (side.not_a_disk_side) {
        part.append(element('p', `${side.not_a_disk_side}.`, 'warning'));
        sides.append(part);
        continue;
      }
      const table = element('table');
      const head = element('tr');
      const titles = ['Index (hex)', 'Name', 'Kind', 'Stored size', 'New size (hex)',
        'New size (decimal)', 'New contents', 'Problem'];
      for (const title of titles) {
        head.append(element('th', title, title === 'Problem' ? 'wide' : undefined));
      }
      table.append(head);
      for (const file of side.files) {
        const row = element('tr');
        row.id = `file-${side.number}-${file.index}`;
        row.append(element('td', file.index.toString(16), 'number'), element('td', file.name),
            element('td', file.kind), element('td', file.stored_text, 'number'));
        const cell = element('td');
        const input = element('input', undefined, 'size');
        input.type = 'text';
        input.spellcheck = false;
        input.value = file.stored.toString(16).toUpperCase();
        input.dataset.side = side.number;
        input.dataset.index = file.index;
        input.dataset.stored = file.stored;
        input.setAttribute('aria-label',
            `New size of file ${file.index.toString(16)} (${file.name.trim()}) on side ${side.number}`);
        input.addEventListener('input', () => {
          state.typed.add(input);
          // The first keystroke after a loaded list changes every side's sizes.
          const fromFile = state.listFromFile;
          if (fromFile) setNames(`${state.name}_exp.txt`);
          state.listFromFile = false;
          refresh(fromFile ? 0 : Number(input.dataset.side));
        });
        // Enter moves on to the next size, and from the last one expands.
        input.addEventListener('keydown', (event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          const boxes = [...document.querySelectorAll('input.size:not(:disabled)')];
          const next = boxes[boxes.indexOf(input) + 1];
          if (next) {
            next.focus();
            next.select();
          } else if (!$('expand').disabled) {
            $('expand').click();
          }
        });
        cell.append(input);
        // New contents for the file, from a file the user picks, as
        // expander --files takes them from a folder.
        const contents = element('td');
        const pick = element('input', undefined, 'contents');
        pick.type = 'file';
        pick.setAttribute('aria-label',
            `New contents of file ${file.index.toString(16)} (${file.name.trim()}) on side ${side.number}`);
        pick.addEventListener('change', async () => {
          const chosen = pick.files[0];
          if (!chosen) return;
          const data = new Uint8Array(await chosen.arrayBuffer());
          core.replaceFile(side.number, file.index, chosen.name, data);
          input.disabled = true;
          // The cell is too narrow for the input's own text: the name shows
          // under it.
          picked.textContent = chosen.name;
          refresh();
        });
        const picked = element('div', '', 'picked');
        contents.append(pick, picked);
        row.append(cell, element('td', '', 'number decimal'), contents,
            element('td', '', 'problem'));
        // Each cell says what it is where the columns stack on a narrow screen.
        [...row.children].forEach((cell, column) => { cell.dataset.label = titles[column]; });
        state.rows.set(`${side.number} ${file.index}`, {
          row, decimal: row.querySelector('.decimal'), problem: row.querySelector('.problem'),
          size: input,
        });
        if (!side.listable) {
          // A list names a side by one character, which some sides lack.
          input.disabled = true;
          row.querySelector('.problem').textContent = side.not_listable;
        }
        table.append(row);
      }
      part.append(table, element('p', '', 'room'), element('p', '', 'refusal side-refusal'));
      const warnings = element('ul');
      for (const warning of side.warnings) warnings.append(element('li', warning, 'warning'));
      part.append(warnings);
      sides.append(part);
    }
  }

  // What the sizes now typed give: each file's size, each side's room, and
  // whether the expander would refuse the list.
  // Expand is off, and says why.
  function disable(why) {
    const button = $('expand');
    button.disabled = true;
    $('why').textContent = `Expand is disabled: ${why}`;
    button.title = $('why').textContent;
    $('downloads').hidden = true;
    body.dataset.verdict = 'refused';
  }

  // `changedSide`, when given, is the one side a keystroke changed: only it is
  // planned anew and redrawn.
  function refresh(changedSide = 0) {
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
    } else {
      state.report = report();
    }
    if (state.report.error) {
      // An image that is none leaves no verdict of the one before it.
      disable(state.report.error);
      $('console').textContent = '';
      return;
    }
    if (!sides) {
      sides = state.report.sides;
      state.faults = new Map();
    }
    const parts = $('sides').querySelectorAll('section');
    sides.forEach((side) => {
      const i = side.number - 1;
      if (side.not_a_disk_side) return;
      for (const file of side.files) {
        const cells = state.rows.get(`${side.number} ${file.index}`);
        const { row, decimal } = cells;
        if (decimal.textContent !== String(file.size)) decimal.textContent = String(file.size);
        const size = cells.size;
        if (size.disabled && side.listable) size.value = file.size.toString(16).toUpperCase();
        const typed = size;
        const value = typed.value.trim();
        const fault = !state.listFromFile && !typed.disabled && value !== '' &&
            value.toLowerCase() !== file.stored.toString(16) ? core.sizeFault(value) : '';
        // A typed size that is no number is named in its row, and by its row.
        const key = `${side.number} ${file.index}`;
        if (fault) {
          state.faults.set(key, `Side ${side.number.toString(16)}, file ` +
              `${file.index.toString(16)} (${file.name.trim()}): ${fault}`);
        } else {
          state.faults.delete(key);
        }
        const kind = fault || file.refusal ? 'refused' : file.size > file.stored ? 'grows' : '';
        if (row.className !== kind) row.className = kind;
        let problem = cells.problem.textContent;
        if (fault) {
          problem = fault;
        } else if (side.listable) {
          problem = file.refusal || file.in_free_space_text;
        }
        if (cells.problem.textContent !== problem) cells.problem.textContent = problem;
      }
      parts[i].querySelector('.room').textContent = side.room_text;
      parts[i].querySelector('.side-refusal').textContent = side.refusal;
    });
    $('list-status').textContent = state.report.list_error;
    // A loaded list's findings, as fdsinfo --check words them.
    const findings = $('list-findings');
    findings.replaceChildren();
    if (state.listFromFile) {
      for (const finding of state.report.findings) findings.append(element('li', finding));
    }
    // The run as the console tool would make it: a refusal shows at once.
    const run = expand($('header').checked, false);
    const button = $('expand');
    button.disabled = run.status !== 0;
    const rowFault = [...state.faults.values()][0];
    const refusal = rowFault || run.console.trimEnd().split('\n').pop();
    $('why').textContent = button.disabled ? `Expand is disabled: ${refusal}` : '';
    button.title = $('why').textContent;
    // A typed size that is no number is said by its row: the console's lines
    // would name a line of a list the user never saw.
    $('console').textContent = button.disabled && !rowFault ? run.console : '';
    $('downloads').hidden = true;
    body.dataset.verdict = button.disabled ? 'refused' : 'ok';
  }

  function offer(link, bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    state.urls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = `Download ${name}`;
  }

  $('expand').addEventListener('click', () => {
    state.urls.forEach((url) => URL.revokeObjectURL(url));
    state.urls = [];
    const run = expand($('header').checked);
    $('console').textContent = run.console;
    $('console-note').hidden = false;
    body.dataset.expandMs = run.milliseconds.toFixed(2);
    if (run.status === 0) {
      offer($('download-copy'), run.copy, `${state.name}_exp.fds`, 'application/octet-stream');
      offer($('download-list'), state.list, `${state.name}_exp.txt`, 'text/plain');
      $('downloads').hidden = false;
      body.dataset.state = 'expanded';
    } else {
      $('downloads').hidden = true;
      body.dataset.state = 'refused';
    }
  });

  $('header').addEventListener('change', () => refresh());

  async function loadImage(file) {
    // Whatever the image before it was, nothing of its verdict or copy stays.
    state.urls.forEach((url) => URL.revokeObjectURL(url));
    state.urls = [];
    state.fileName = file.name;
    state.name = file.name.replace(/\.[^.]*$/, '') || 'image';
    try {
      state.image = new Uint8Array(await file.arrayBuffer());
    } catch (failure) {
      state.image = new Uint8Array();  // too large for the browser to hold
      state.report = { error: `${file.name} is too large to read here: ${failure.message}` };
      showImage();
      disable(state.report.error);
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
    $('console').textContent = '';
    $('downloads').hidden = true;
    $('list-status').textContent = '';
    refresh();
    body.dataset.state = state.report.error ? 'unreadable' : 'image';
  }

  async function loadList(file) {
    if (!state.image) {
      $('list-status').textContent = 'Choose an image first.';
      return;
    }
    state.list = new Uint8Array(await file.arrayBuffer());
    state.listFromFile = true;
    setNames(file.name);
    state.report = report();
    for (const side of state.report.sides || []) {
      for (const file of side.files) {
        const input = $(`file-${side.number}-${file.index}`).querySelector('input');
        input.value = file.size.toString(16).toUpperCase();
        if (file.size !== file.stored) state.typed.add(input);  // kept when the table takes over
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
    const isList = file.name.toLowerCase().endsWith('.txt');
    showChosen(isList ? 'list' : 'image', file);
    (isList ? loadList : loadImage)(file);
  });
  body.dataset.state = 'ready';
})();
