// The pictures: each side's bar of what its bytes hold after the new sizes,
// with the room on real hardware, and the sides at a glance, one small bar
// each, for an image of more than one.
import { sideLength } from './core.js';
import { $, element, escape, hex, hexDec } from './markup.js';
import { state } from './state.js';

// ---- The picture of a side ------------------------------------------------

const partWords = {
  head: () => 'the side\'s head',
  file: (part) => `file ${hex(part.index)} ${part.name.trim()}`,
  grown: (part) => `what file ${hex(part.index)} ${part.name.trim()} grows by`,
  carried: (part) => `${part.name.trim()}, carried behind the counted files`,
  free: () => 'free room',
};

// The picture's rows: a line above the bar for each limit's name, then the
// bar. The names are 12 px high.
const labelRow = 16;
const barTop = 8 + labelRow * 3;
export const pictureHeight = barTop + 34;

// The bars are as wide as the sides' part of the page, measured once for
// each width of the window: a measure after a change would lay out the page.
let measured = 0;
function barWidth() {
  if (!measured) measured = ($('sides') && $('sides').clientWidth) || 600;
  return measured;
}
window.addEventListener('resize', () => { measured = 0; });

// The side's bar: its parts in order across the side's bytes (wider when
// they do not fit), the side's end, and a mark for each loader's room on
// real hardware, each named on a row of its own so that the names never
// cross another mark. Percentages keep the text upright at any width.
export function pictureOf(side) {
  const used = side.parts.reduce((sum, part) => sum + part.bytes, 0);
  const scale = Math.max(sideLength, used);
  const pc = (bytes) => `${((bytes / scale) * 100).toFixed(3)}%`;
  const refusedFiles = new Set(side.files.filter((f) => f.refusal).map((f) => f.index));
  const width = barWidth();
  let at = 0;
  let shapes = '';
  for (const part of side.parts) {
    const refused = part.kind === 'file' && refusedFiles.has(part.index);
    const title = `${partWords[part.kind](part)}: ${hexDec(part.bytes)} bytes` +
        (refused ? ', refused' : '');
    // Each part says what it is on hover and on keyboard focus, in the line
    // under the bar too.
    shapes += `<g class="part-of" tabindex="0" role="img" aria-label="${escape(title)}" ` +
        `data-said="${escape(title)}"><title>${escape(title)}</title><rect class="part ` +
        `${part.kind}${refused ? ' refused' : ''}" x="${pc(at)}" y="${barTop}" ` +
        `width="${pc(part.bytes)}" height="26"></rect>`;
    // A part with room for its name carries it: 12 px characters of
    // ui-monospace, some 7.3 px wide, and a little room either side.
    const label = part.kind === 'free' ? 'free' :
      part.kind === 'grown' ? `+${hex(part.bytes)}` : part.name.trim();
    if (part.kind !== 'head' && label.length * 7.3 + 6 <= (part.bytes / scale) * width) {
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
export function legendOf(side) {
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

export function drawSide(side, part) {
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

export function drawOverview() {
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
export function tellOverview() {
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

export function redrawOverviewBar(side) {
  const bar = $('overview-bars').querySelector(`g[data-side="${side.number}"]`);
  if (!bar) return;
  bar.outerHTML = overviewBar(side);
}

// A part of a side's picture, hovered or focused, is said under the bar.
export function listenToPictures() {
  const say = (event) => {
    const part = event.target.closest && event.target.closest('g[data-said]');
    if (!part) return;
    const line = part.closest('figure').querySelector('.part-said');
    if (line.textContent !== part.dataset.said) line.textContent = part.dataset.said;
  };
  $('sides').addEventListener('focusin', say);
  $('sides').addEventListener('mouseover', say);
}

// A bar or a refused side's link takes the keyboard to the side, through
// `goToSide` (the table's).
export function listenToOverview(goToSide) {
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
}
