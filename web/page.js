// The page's script: reads the chosen file as a stream, a piece at a time,
// through the WebAssembly encoder (nibhex-encoder.js holds it, so that the
// page works from a file:// address too), keeps the listing as a Blob of
// pieces (never one string, so memory stays flat), shows the first lines
// and the progress, and offers the listing for download. Nothing leaves the
// machine.
'use strict';

const PREVIEW_LINES = 40;
// The listing gathers in a buffer of this size, which becomes one part of
// the Blob when full: few parts, and a fixed amount of memory in the page.
const PART_SIZE = 8 << 20;
const READ_SIZE = 1 << 20;
const $ = (id) => document.getElementById(id);

const encoder = (() => {
  const bytes = Uint8Array.from(atob(NIBHEX_ENCODER_WASM), (c) => c.charCodeAt(0));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  instance.exports._initialize();
  return instance.exports;
})();
const blockSize = encoder.nibhex_block_size();

let current = null;  // the file being listed, and the run's token
let savedUrl = null;

function say(text, isError = false) {
  $('message').textContent = text;
  $('message').classList.toggle('error', isError);
}

function mib(n) { return (n / (1 << 20)).toFixed(1) + ' MiB'; }

function lineEnd() { return document.querySelector('input[name="lineend"]:checked').value; }

// Lists the file; resolves to a Blob of the listing, or null if another run
// replaced this one.
async function list(file, crlf, token) {
  encoder.nibhex_init(crlf ? 1 : 0);
  const parts = [];
  const part = new Uint8Array(PART_SIZE);
  let partLength = 0;
  let preview = '';
  let previewLines = 0;
  let done = 0;
  let shown = 0;
  const flush = () => {
    parts.push(new Blob([part.subarray(0, partLength)]));  // the Blob takes a copy
    partLength = 0;
  };
  const take = (count) => {
    const out = new Uint8Array(encoder.memory.buffer, encoder.nibhex_output(), count);
    if (previewLines < PREVIEW_LINES) {
      preview += new TextDecoder().decode(out.subarray(0, Math.min(count, 64 * 1024)));
      const lines = preview.split('\n');
      previewLines = lines.length - 1;
      if (previewLines >= PREVIEW_LINES) preview = lines.slice(0, PREVIEW_LINES).join('\n') + '\n';
      $('preview').textContent = preview;
      $('preview').hidden = false;
      $('preview-note').hidden = false;
    }
    if (partLength + count > PART_SIZE) flush();
    part.set(out, partLength);
    partLength += count;
  };
  const showProgress = () => {
    $('progress').value = file.size ? done / file.size : 1;
    $('progress-text').textContent = `${mib(done)} of ${mib(file.size)} listed`;
  };
  // The file's bytes arrive in one buffer of the page's, used over and over
  // (a reader that brings its own buffer), so that reading leaves nothing to
  // collect; where the browser cannot, each piece comes in a buffer of its own.
  const stream = file.stream();
  let reader;
  let buffer = new ArrayBuffer(READ_SIZE);
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    reader = stream.getReader();
    buffer = null;
  }
  for (;;) {
    const { value, done: end } = buffer
      ? await reader.read(new Uint8Array(buffer, 0, READ_SIZE))
      : await reader.read();
    if (token !== current) { reader.cancel(); return null; }
    if (end) break;
    if (buffer) buffer = value.buffer;  // the same memory, handed back
    for (let i = 0; i < value.length; i += blockSize) {
      const piece = value.subarray(i, Math.min(i + blockSize, value.length));
      new Uint8Array(encoder.memory.buffer, encoder.nibhex_input(), piece.length).set(piece);
      take(encoder.nibhex_put_block(piece.length));
    }
    done += value.length;
    if (performance.now() - shown > 100) {  // ten times a second is enough to watch
      showProgress();
      shown = performance.now();
    }
  }
  take(encoder.nibhex_finish());
  flush();
  showProgress();
  return new Blob(parts, { type: 'text/plain' });
}

async function start() {
  const file = current && current.file;
  if (!file) return;
  const token = { file };
  current = token;
  if (savedUrl) URL.revokeObjectURL(savedUrl);
  savedUrl = null;
  $('save').hidden = true;
  $('preview').hidden = true;
  $('preview-note').hidden = true;
  $('preview').textContent = '';
  $('progress').hidden = false;
  $('progress').value = 0;
  $('progress-text').textContent = '';
  say(`Listing ${file.name}…`);
  let listing;
  const started = performance.now();
  try {
    listing = await list(file, lineEnd() === 'crlf', token);
  } catch (error) {
    if (token !== current) return;
    $('progress').hidden = true;
    say(`${file.name} cannot be read: ${error.message || error}`, true);
    return;
  }
  if (listing === null) return;
  if (file.size === 0) {
    say(`${file.name} is empty: its listing is empty too.`);
  } else {
    const seconds = ((performance.now() - started) / 1000).toFixed(2);
    say(`${file.name}: ${file.size} bytes, a listing of ${listing.size} characters, made in ${seconds} s.`);
  }
  savedUrl = URL.createObjectURL(listing);
  $('save').href = savedUrl;
  $('save').download = file.name + '.nib';
  $('save').textContent = `Save ${file.name}.nib (${lineEnd() === 'crlf' ? 'CR LF' : 'LF'})`;
  $('save').hidden = false;
}

function choose(file) {
  if (!file) return;
  current = { file };
  start();
}

$('file').addEventListener('change', () => choose($('file').files[0]));
for (const radio of document.querySelectorAll('input[name="lineend"]')) {
  radio.addEventListener('change', () => { if (current) start(); });
}
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  choose(event.dataTransfer.files[0]);
});
