// What the sizes now typed give, as the console tool would judge them: the
// report and the verdict after every change, Expand on or off and why, and
// the run itself when Expand is pressed.
import { expand, report } from './core.js';
import { $, body, element } from './markup.js';
import { drawOverview, redrawOverviewBar, tellOverview } from './picture.js';
import { hideRelease, offer, showRelease } from './release.js';
import { state } from './state.js';
import { listFromTable, showSide } from './table.js';

// Expand is off, and says why.
export function disable(why) {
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
export function refresh(changedSide = 0, initial = false) {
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
  // A refusal in the folder taken is said once, with the folder.
  const folderFault = state.folder && state.folderRefused ?
    'the folder taken under “2. New sizes” is refused, as said there.' : '';
  const refusal = rowFault || folderFault || run.console.trimEnd().split('\n').pop();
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

// Expand, and the header's box, which changes the run's verdict.
export function listenToRun() {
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
      // A folder alone gave every size: there is no list to offer.
      $('download-list').hidden = state.list.length === 0;
      if (state.list.length) {
        offer($('download-list'), state.list, `${state.name}_exp.txt`, 'text/plain');
      }
      $('downloads').hidden = false;
      body.dataset.state = 'expanded';
      showRelease(run.copy);
    } else {
      $('downloads').hidden = true;
      body.dataset.state = 'refused';
    }
  });

  $('header').addEventListener('change', () => refresh());
}
