// What a copy is released with: the patches from the image to the copy, the
// figures of both files, the copy for other drives; and a patch loaded in
// place of a list, applied to the image.
import { md5 } from './noble-hashes/legacy.js';
import { core } from './core.js';
import { labelDownload } from './files.js';
import { $, body, escape } from './markup.js';
import { state } from './state.js';

// A download of `bytes` named `name`, taken back with the copy.
export function offer(link, bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  state.urls.push(url);
  link.href = url;
  link.download = name;
  labelDownload(link, name, bytes.length);
}

// The section shows while one of its parts does.
function showReleaseSection() {
  $('release').hidden = ['release-patches', 'release-hashes', 'release-other-drives',
    'release-apply'].every((id) => $(id).hidden);
}

// The copy's parts go with the copy: a change of sizes, header or image
// takes them away; the patched image stays until another image comes.
export function hideRelease(applied = false) {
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

// MD5 of `bytes`, from the page's MD5 library, and SHA-1 and SHA-256 from
// the browser; those two are null where it gives none (SubtleCrypto is
// there only on a page served securely or from this machine).
async function digests(bytes) {
  const figures = { md5: hexOf(md5(bytes)), sha1: null, sha256: null };
  if (!globalThis.crypto || !crypto.subtle) return figures;
  const [sha1, sha256] = await Promise.all(['SHA-1', 'SHA-256'].map((kind) =>
    crypto.subtle.digest(kind, bytes)));
  return { ...figures, sha1: hexOf(sha1), sha256: hexOf(sha256) };
}

// A figure in a block of its own, with a control that copies it.
function figureCell(column, title, figure, which) {
  // The block scrolls where the figure is wider: the keyboard reaches it too.
  return `<td class="${column}"><div class="figure"><code tabindex="0">` +
      `${escape(figure)}</code>` +
      `<button type="button" class="copy" data-figure="${escape(figure)}" ` +
      `aria-label="Copy the ${escape(title)} ${which}">Copy</button></div></td>`;
}

// A figure's Copy control puts it on the clipboard, and says so.
export function listenToFigures() {
  $('hash-tables').addEventListener('click', async (event) => {
    const button = event.target.closest('button.copy');
    if (!button) return;
    try {
      await navigator.clipboard.writeText(button.dataset.figure);
      button.textContent = 'Copied';
    } catch {
      // No clipboard here: the figure is selected, for the user to copy.
      const range = document.createRange();
      range.selectNodeContents(button.previousElementSibling);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      button.textContent = 'Selected';
    }
    setTimeout(() => { button.textContent = 'Copy'; }, 2000);
  });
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
    ['MD5', whole.md5, without.md5],
    ['SHA-1', whole.sha1 || unknown, without.sha1 || unknown],
    ['SHA-256', whole.sha256 || unknown, without.sha256 || unknown],
  ];
  const kinds = ['size', 'crc32', 'md5', 'sha1', 'sha256'];
  const header = figures.header ? 'with a 16-byte image header' :
    'without an image header: both columns are the whole file\'s';
  return `<table class="hashes" id="${id}"><caption><code>${escape(figures.name)}</code>, ` +
      `${header}</caption><thead><tr><th scope="col">Figure</th><th scope="col">Whole file` +
      '</th><th scope="col">Without the header</th></tr></thead><tbody>' +
      rows.map(([title, first, second], i) => `<tr class="${kinds[i]}"><th scope="row">` +
        `${title}</th>${figureCell('whole', title, first, 'of the whole file')}` +
        `${figureCell('headerless', title, second, 'without the header')}</tr>`).join('') +
      '</tbody></table>';
}

// The parts of the release of the copy the last run wrote: its patches
// against the image, its .qd, and the figures of both files. The core
// makes them from the copy it still holds: call this right after the run.
export async function showRelease(copy) {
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
export function applyPatch(name, patch) {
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
    labelDownload(link, madeName, applied.image.length);
  }
  $('release-apply').hidden = false;
  showReleaseSection();
  $('list-status').textContent = reply.error ? `The patch ${name} is refused: see “4. Release”.` :
    `Applied the patch ${name} to the image: see “4. Release”.`;
  body.dataset.applied = reply.error ? 'refused' : 'made';
}
