// The listing loop, shared by the page's worker and the page itself (which
// lists on its own thread where it has no worker or no private file system,
// as when opened from a file:// address). A classic script, after the
// library's (nibhex-encoder.js, whose global is nibhexLib): the worker loads
// both with importScripts, the page with script tags.
'use strict';

const NIBHEX_PIECE_SIZE = 1 << 20;  // listed at a time
const NIBHEX_PREVIEW_LINES = 40;
const NIBHEX_PROGRESS_MS = 100;  // ten times a second is enough to watch

// The listing's length for n bytes.
function nibhexListingSize(n, crlf) {
  return nibhexLib.nibhexLength(n, { lineEnd: crlf ? 'crlf' : 'lf' });
}

// Where each piece's listing goes: room for a piece's from any column.
let nibhexListed = null;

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

// Resolves in a task of its own. Reads whose data is ready resolve in
// microtasks, so a loop of them alone never lets the browser's tasks run:
// on the page's thread, not its events (a new file, the other line end), nor
// Chromium's storage of the listing's Blob parts.
function nibhexNextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Reads file as a stream and lists it with the library's encoder. Each piece
// of the listing goes to put(bytes), a view that the next piece overwrites.
// progress(done) hears the bytes read so far, at most ten times a second and
// once at the end.
// stopped() is asked after each read; once it says true the reading stops
// and the result is false. A file that cannot be read rejects.
async function nibhexList(file, crlf, put, progress, stopped) {
  const encoder = new nibhexLib.NibhexEncoder({ lineEnd: crlf ? 'crlf' : 'lf' });
  nibhexListed ??= new Uint8Array(nibhexListingSize(NIBHEX_PIECE_SIZE + 16, true));
  // A default reader: each piece comes in a buffer of its own. Chromium lost
  // reads into the caller's buffer (a 'byob' reader) to garbage collection:
  // a read pending when the heap was collected never settled, and the run
  // stalled for good, in the worker and on the page's thread alike.
  const reader = file.stream().getReader();
  let done = 0;
  let shown = performance.now();
  try {
    let pending = reader.read();
    for (;;) {
      const { value, done: end } = await pending;
      if (stopped()) {
        reader.cancel().catch(() => {});
        return false;
      }
      if (end) break;
      pending = reader.read();
      // A read may bring more than a piece.
      for (let i = 0; i < value.length; i += NIBHEX_PIECE_SIZE) {
        const piece = value.subarray(i, i + NIBHEX_PIECE_SIZE);
        const { read, written } = encoder.encodeInto(piece, nibhexListed);
        // The room fits a piece's listing; a piece not taken whole would be lost.
        if (read !== piece.length) throw new Error(`${read} of ${piece.length} bytes listed`);
        put(nibhexListed.subarray(0, written));
      }
      done += value.length;
      await nibhexNextTask();
      // A run replaced in the meantime must not show its progress as the new run's.
      if (!stopped() && performance.now() - shown > NIBHEX_PROGRESS_MS) {
        progress(done);
        shown = performance.now();
      }
    }
  } catch (error) {
    reader.cancel().catch(() => {});  // a read may still be waiting
    throw error;
  }
  put(encoder.finish());
  progress(done);
  return true;
}
