// The listing loop, shared by the page's worker and the page itself (which
// lists on its own thread where it has no worker or no private file system,
// as when opened from a file:// address). A classic script: the worker loads
// it with importScripts, the page with a script tag.
'use strict';

const NIBHEX_READ_SIZE = 1 << 20;
const NIBHEX_PREVIEW_LINES = 40;
const NIBHEX_PROGRESS_MS = 100;  // ten times a second is enough to watch

// The listing's length for n bytes: two digits a byte, and for each line
// of up to sixteen bytes, tab, NIBHEX, tab and the line end.
function nibhexListingSize(n, crlf) {
  return 2 * n + Math.ceil(n / 16) * (8 + (crlf ? 2 : 1));
}

// The listing's first lines, gathered for display from its first pieces.
function nibhexPreviewStart() {
  return { text: '', lines: 0 };
}

// Adds a piece of the listing to the preview; returns whether the text grew.
function nibhexPreviewAdd(preview, bytes) {
  if (preview.lines >= NIBHEX_PREVIEW_LINES || bytes.length === 0) return false;
  preview.text += new TextDecoder().decode(bytes.subarray(0, Math.min(bytes.length, 64 * 1024)));
  const lines = preview.text.split('\n');
  preview.lines = lines.length - 1;
  if (preview.lines >= NIBHEX_PREVIEW_LINES) {
    preview.text = lines.slice(0, NIBHEX_PREVIEW_LINES).join('\n') + '\n';
    preview.lines = NIBHEX_PREVIEW_LINES;
  }
  return true;
}

// Reads file as a stream and lists it through encoder (the exports of
// nibhex-encoder.js). Each piece of the listing goes to put(bytes), a view of
// the encoder's memory that the next piece overwrites. progress(done) hears
// the bytes read so far, at most ten times a second and once at the end.
// stopped() is asked after each read; once it says true the reading stops
// and the result is false. A file that cannot be read rejects.
async function nibhexList(file, crlf, encoder, put, progress, stopped) {
  encoder.nibhex_init(crlf ? 1 : 0);
  const blockSize = encoder.nibhex_block_size();
  // The file's bytes arrive in two buffers of ours, used in turn: one is
  // being filled while the other is listed, and reading leaves nothing to
  // collect. Where the browser has no readers that bring their own buffer,
  // each piece comes in a buffer of its own.
  const stream = file.stream();
  let reader;
  let buffers = [new ArrayBuffer(NIBHEX_READ_SIZE), new ArrayBuffer(NIBHEX_READ_SIZE)];
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    reader = stream.getReader();
    buffers = null;
  }
  const read = () => (buffers
    ? reader.read(new Uint8Array(buffers.shift(), 0, NIBHEX_READ_SIZE))
    : reader.read());
  let done = 0;
  let shown = performance.now();
  try {
    let pending = read();
    for (;;) {
      const { value, done: end } = await pending;
      if (stopped()) {
        reader.cancel().catch(() => {});
        return false;
      }
      if (end) break;
      if (buffers) buffers.push(value.buffer);  // the same memory, handed back
      pending = read();
      for (let i = 0; i < value.length; i += blockSize) {
        const piece = value.subarray(i, Math.min(i + blockSize, value.length));
        new Uint8Array(encoder.memory.buffer, encoder.nibhex_input(), piece.length).set(piece);
        put(new Uint8Array(encoder.memory.buffer, encoder.nibhex_output(), encoder.nibhex_put_block(piece.length)));
      }
      done += value.length;
      if (performance.now() - shown > NIBHEX_PROGRESS_MS) {
        progress(done);
        shown = performance.now();
      }
    }
  } catch (error) {
    reader.cancel().catch(() => {});  // a read may still be waiting
    throw error;
  }
  put(new Uint8Array(encoder.memory.buffer, encoder.nibhex_output(), encoder.nibhex_finish()));
  progress(done);
  return true;
}
