// nibhex as a library: lists bytes as NIBHEX text, every byte as two
// upper-case hex digits, low nibble first, sixteen bytes to a line, each line
// led by tab, "NIBHEX", tab.
//
// The encoder is WebAssembly, carried in this file as base64 and compiled on
// first use, synchronously: nothing is fetched and nothing need be awaited.
// Where WebAssembly cannot run (no WebAssembly object, or a content security
// policy that refuses to compile it), plain JavaScript lists the same text.
// Under Node.js on a platform that the package has the C library's addon
// for (Linux, x64 and ARM64), the addon lists instead (js/node-loader.js).
//
// This file has no imports and one export statement, its last: the build
// makes the ES module, the Node.js entry and the web page's classic script
// from it.

const ENCODER_WASM = '@NIBHEX_ENCODER_WASM@';

const BYTES = 'a Uint8Array, another typed array, a DataView or an ArrayBuffer';
const OPTIONS = ['lineEnd'];
const NO_BYTES = new Uint8Array(0);

// Characters that closing a line takes: 1 for LF, 2 for CR LF. Options are
// an object, as the web platform's dictionaries are, and a key that is not
// an option is refused rather than passed over: { lineend: 'crlf' } would
// otherwise give an LF listing without a word.
function lineEndSize(options) {
  if (options === undefined || options === null) return 1;
  if (typeof options !== 'object' && typeof options !== 'function') {
    throw new TypeError(`nibhex: options are an object such as { lineEnd: 'crlf' }, not ${describe(options)}`);
  }
  for (const key in options) {
    if (!OPTIONS.includes(key)) {
      throw new TypeError(`nibhex: ${JSON.stringify(key)} is not an option; the options are: ${OPTIONS.join(', ')}`);
    }
  }
  const lineEnd = options.lineEnd;
  if (lineEnd === undefined || lineEnd === 'lf') return 1;
  if (lineEnd === 'crlf') return 2;
  throw new TypeError(`nibhex: lineEnd must be 'lf' or 'crlf', not ${describe(lineEnd)}`);
}

function describe(value) {
  if (value === undefined || value === null) return String(value);
  if (typeof value === 'string') return `the string ${JSON.stringify(value.length > 20 ? value.slice(0, 20) + '…' : value)}`;
  if (typeof value === 'bigint') return `the bigint ${value}n`;
  if (typeof value === 'symbol') return 'a symbol';
  if (typeof value !== 'object' && typeof value !== 'function') return `the ${typeof value} ${value}`;
  const name = typeof value === 'function' ? 'function' : value.constructor?.name;
  // "an" before a vowel's sound: an Array, an Int8Array, a Uint8Array.
  return name ? `${/^[AEIO]/i.test(name) ? 'an' : 'a'} ${name}` : 'an object';
}

// Whether value is an ArrayBuffer or a SharedArrayBuffer, from this realm or
// another: their byteLength getters accept nothing else.
function isBuffer(value, type) {
  if (typeof type !== 'function' || typeof value !== 'object' || value === null) return false;
  try {
    Object.getOwnPropertyDescriptor(type.prototype, 'byteLength').get.call(value);
    return true;
  } catch {
    return false;
  }
}

// Whether buffer's memory was handed on (transferred, or a WebAssembly
// memory grown): a view of it can no longer be made.
function isDetached(buffer) {
  try {
    new Uint8Array(buffer, 0, 0);
    return false;
  } catch {
    return true;
  }
}

// The bytes of input, as a Uint8Array over the same memory (no copy). Bytes
// whose buffer was detached are refused: they are gone, and listing them as
// empty would lose them without a word.
function bytesOf(input) {
  let view = null;
  if (input instanceof Uint8Array) {
    view = input;
  } else if (ArrayBuffer.isView(input)) {
    try {
      view = new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    } catch {
      // detached: said below
    }
  } else if (isBuffer(input, ArrayBuffer) || isBuffer(input, globalThis.SharedArrayBuffer)) {
    if (!isDetached(input)) view = new Uint8Array(input);
  } else {
    throw new TypeError(`nibhex: expected bytes (${BYTES}), not ${describe(input)}`);
  }
  if (view === null || (view.length === 0 && isDetached(view.buffer))) {
    const what = ArrayBuffer.isView(input) ? `${describe(input)} over a detached ArrayBuffer` : 'a detached ArrayBuffer';
    throw new TypeError(`nibhex: expected bytes (${BYTES}), not ${what}: its memory was transferred away`);
  }
  return view;
}

// The listing's length, in characters (which are bytes: it is ASCII), for
// n input bytes.
function nibhexLength(n, options) {
  const end = lineEndSize(options);
  if (!Number.isSafeInteger(n) || n < 0) {
    throw new RangeError(`nibhex: a byte count is a whole number from 0 up, not ${describe(n)}`);
  }
  // Past 2^53 a number no longer holds every whole number: a length there
  // could be off, so it is refused rather than rounded.
  const size = encoder().size(0, end, n, true);
  if (!Number.isSafeInteger(size) || size < 0) {
    throw new RangeError(`nibhex: the listing's length for ${n} bytes is past Number.MAX_SAFE_INTEGER ` +
      `(${Number.MAX_SAFE_INTEGER}), where numbers are no longer exact`);
  }
  return size;
}

// The encoder, on one face whichever runs (the module's, or the script's):
//   size(column, end, n, finish): the characters that n more bytes bring
//     from the state (a column and a line end's length), with finish the
//     line end that then closes the last line too; -1 or a number past
//     Number.MAX_SAFE_INTEGER where that is not exact
//   put(column, end, src, dst, at, room, finish): lists as many whole bytes
//     of src as fit into room characters of dst from `at` (with finish, once
//     all of them are listed, closes the last line too); returns the
//     characters written, and leaves the bytes read and the state's column
//     afterwards in `done`
//   minRoom: room that always takes a byte
const done = { read: 0, column: 0 };

// Plain JavaScript, where WebAssembly cannot run: a second encoder, the
// portable one, whose every figure of the listing is here.
const PREFIX = [9, 78, 73, 66, 72, 69, 88, 9];  // tab, NIBHEX, tab
const PREFIX_SIZE = 8;
const DIGITS = '0123456789ABCDEF';

// Two digits a byte, a prefix for each byte that opens a line and a line end
// for each that closes one (and with finish, for the open line at the end).
function sizeScript(column, end, n, finish) {
  const opened = Math.floor((column + n + 15) / 16) - (column === 0 ? 0 : 1);
  const closed = Math.floor((column + n) / 16) + (finish && (column + n) % 16 !== 0 ? 1 : 0);
  return 2 * n + PREFIX_SIZE * opened + end * closed;
}

let pairs = null;  // the two digits of each byte value, low nibble first
function putScript(column, end, src, dst, at, room, finish) {
  if (pairs === null) {
    pairs = new Uint8Array(512);
    for (let b = 0; b < 256; b++) {
      pairs[2 * b] = DIGITS.charCodeAt(b & 15);
      pairs[2 * b + 1] = DIGITS.charCodeAt(b >> 4);
    }
  }
  let n = src.length;
  if (sizeScript(column, end, n, finish) > room) {
    // The most whole bytes that fit, and no line end after them.
    let low = 0;
    while (n - low > 1) {
      const mid = Math.floor((low + n) / 2);
      if (sizeScript(column, end, mid, false) <= room) low = mid; else n = mid;
    }
    n = sizeScript(column, end, n, false) <= room ? n : low;
    finish = false;
  }
  // A chunk in the memory that its listing goes to is listed as it was
  // before the call, not as the listing overwrites it.
  if (src.buffer === dst.buffer && src.byteOffset < dst.byteOffset + at + room &&
    dst.byteOffset + at < src.byteOffset + n) {
    src = src.slice(0, n);
  }
  let o = at;
  for (let i = 0; i < n; i++) {
    if (column === 0) {
      for (let p = 0; p < PREFIX_SIZE; p++) dst[o++] = PREFIX[p];
    }
    const b = 2 * src[i];
    dst[o++] = pairs[b];
    dst[o++] = pairs[b + 1];
    if (++column === 16) {
      column = 0;
      if (end === 2) dst[o++] = 13;
      dst[o++] = 10;
    }
  }
  if (finish && column !== 0) {
    column = 0;
    if (end === 2) dst[o++] = 13;
    dst[o++] = 10;
  }
  done.read = n;
  done.column = column;
  return o - at;
}

const SCRIPT = { size: sizeScript, put: putScript, minRoom: PREFIX_SIZE + 2, kernel: 'javascript' };

// The C library's encoder, as a Node-API addon, where the Node.js entry
// loads one (js/node-loader.js takes this line's place there); none here.
const native = null;  // @NIBHEX_NATIVE@
// From how many input bytes the addon makes a listing's string over its own
// memory, with no copy, rather than in V8's heap.
const externalFrom = Infinity;  // @NIBHEX_NATIVE@

// The addon's face: the state as one number (the column, bit 4 for CR LF,
// bit 5 for finish; for a staged call, the room from bit 8), and what it did besides the characters it returns
// read from the array that it writes it into. Short inputs and listings
// (up to addon.staged bytes) go through the addon's staging buffer, its
// input half then its listing's: V8 keeps short typed arrays in its own
// heap, and moves one out (about 0.6 µs) when an addon asks for its memory.
function nativeFace(addon) {
  const { outcome, staged } = addon;
  const input = addon.staging.subarray(0, staged);
  const listings = Array.from({ length: staged + 1 }, (_, n) => addon.staging.subarray(staged, staged + n));
  return {
    size: (column, end, n, finish) => addon.size(column, end === 2, n, finish === true),
    put(column, end, src, dst, at, room, finish) {
      const view = at === 0 && room === dst.length ? dst : dst.subarray(at, at + room);
      const flags = column | (end === 2 ? 16 : 0) | (finish ? 32 : 0);
      let written;
      if (src.length <= staged && view.length <= staged) {
        input.set(src);
        written = addon.stagedPut(src.length, flags | (view.length << 8));
        view.set(listings[written]);
      } else {
        written = addon.put(flags, src, view);
      }
      done.read = outcome[0];
      done.column = outcome[1];
      return written;
    },
    string(src, crlf, external) {
      const flags = (crlf ? 1 : 0) | (external ? 2 : 0);
      if (src.length > staged) return addon.string(src, flags);
      input.set(src);
      return addon.stagedString(src.length, flags);
    },
    minRoom: addon.minRoom,
    kernel: addon.kernel,
  };
}

// Base64 to bytes, the quickest way the engine has: atob takes 6 ms for
// the module in Node.js 18, whose Buffer takes 0.2.
function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  if (typeof globalThis.Buffer?.from === 'function') return globalThis.Buffer.from(text, 'base64');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The compiled module, its block put and its two buffers, as views; null
// where it cannot run, undefined until tried.
let wasm;
function encoderModule() {
  if (wasm === undefined) {
    wasm = null;
    try {
      const module = new WebAssembly.Module(fromBase64(ENCODER_WASM));
      const exports = new WebAssembly.Instance(module, {}).exports;
      exports._initialize();
      const block = exports.nibhex_block_size();
      const memory = exports.memory.buffer;  // fixed: nothing grows this instance's memory
      wasm = {
        module,
        put: exports.nibhex_put,
        size: exports.nibhex_size,
        block,
        inputAt: exports.nibhex_input(),
        outputAt: exports.nibhex_output(),
        outputSize: exports.nibhex_output_size(),
        input: new Uint8Array(memory, exports.nibhex_input(), block),
        output: new Uint8Array(memory, exports.nibhex_output(), exports.nibhex_output_size()),
        outcome: new Uint32Array(memory, exports.nibhex_outcome(), 2),  // bytes read, column
        minRoom: exports.nibhex_min_room(),
      };
    } catch {
      wasm = null;  // no WebAssembly, or compiling it is not allowed here
    }
  }
  return wasm;
}

function sizeWasm(column, end, n, finish) {
  return wasm.size(column, end - 1, n, finish);
}

// A block at a time through the module's two buffers, while each is listed whole.
function putWasm(column, end, src, dst, at, room, finish) {
  const outcome = wasm.outcome;
  if (src.length <= wasm.block) {  // no view to make: most calls
    wasm.input.set(src);
    const written = wasm.put(column, end - 1, wasm.inputAt, src.length, wasm.outputAt,
      Math.min(room, wasm.outputSize), finish);
    dst.set(wasm.output.subarray(0, written), at);
    done.read = outcome[0];
    done.column = outcome[1];
    return written;
  }
  let o = at;
  let read = 0;
  while (read < src.length) {
    const piece = src.subarray(read, read + wasm.block);
    const last = read + piece.length === src.length;
    wasm.input.set(piece);
    const written = wasm.put(column, end - 1, wasm.inputAt, piece.length, wasm.outputAt,
      Math.min(room - (o - at), wasm.outputSize), last && finish);
    dst.set(wasm.output.subarray(0, written), o);
    o += written;
    read += outcome[0];
    column = outcome[1];
    if (outcome[0] < piece.length) break;  // the room is full
  }
  done.read = read;
  done.column = column;
  return o - at;
}

// A second instance, for one-shot listings of more than a block: its memory
// grows to hold the input and, beside it, the whole listing, which the
// string is then made from, with no copy of the listing. WebAssembly memory
// cannot shrink, so this instance is held only weakly: repeated large
// listings reuse its memory (memory in use is much quicker to write than
// new), and the garbage collector frees it once they stop. Only the first
// instance, with its two buffers (about half a megabyte), is kept for good.
let large = null;
function largeRoom(need) {
  let room = large?.deref();
  if (room === undefined) {
    const exports = new WebAssembly.Instance(wasm.module, {}).exports;
    exports._initialize();
    room = { put: exports.nibhex_put, memory: exports.memory, at: exports.nibhex_free_memory() };
    large = typeof WeakRef === 'function' ? new WeakRef(room) : null;
  }
  const short = room.at + need - room.memory.buffer.byteLength;
  if (short > 0) {
    try {
      room.memory.grow(Math.ceil(short / 65536));
    } catch {
      return null;  // the engine would not give that much: list through a scratch room
    }
  }
  return room;
}

// The addon's encoder, else the module's, or the script's where the module
// cannot run.
let encoderFace = null;
function encoder() {
  encoderFace ??= native !== null ? nativeFace(native)
    : encoderModule() ? { size: sizeWasm, put: putWasm, minRoom: wasm.minRoom, kernel: 'simd128' } : SCRIPT;
  return encoderFace;
}

// The name of the kernel that lists: the C library's for this CPU where the
// addon runs ('avx512vbmi', 'avx512bw', 'avx2blocks', 'avx2', 'sse2' or 'neon'), 'simd128'
// for the WebAssembly module, 'javascript' for the plain script.
function nibhexKernel() {
  return encoder().kernel;
}

// The longest string this engine makes, found once, when first needed, by
// joining strings: a join only checks the length and copies nothing.
let stringLimit = 0;
function maxStringLength() {
  if (stringLimit === 0) {
    const fits = (length) => {
      try {
        let s = '';
        let piece = 'x'.repeat(1024);
        for (let rest = Math.floor(length / 1024); rest > 0; rest = Math.floor(rest / 2)) {
          if (rest % 2) s += piece;
          if (rest > 1) piece += piece;
        }
        s += 'x'.repeat(length % 1024);
        return s.length === length;
      } catch {
        return false;
      }
    };
    let low = 1 << 20;      // every engine makes these
    let high = 2 ** 32;     // and none these
    while (high - low > 1) {
      const mid = Math.floor((low + high) / 2);
      if (fits(mid)) low = mid; else high = mid;
    }
    stringLimit = low;
  }
  return stringLimit;
}

// The largest input whose listing is at most `limit` characters.
function maxInputFor(limit, end) {
  let low = 0;
  let high = Math.ceil(limit / 2) + 1;
  while (high - low > 1) {
    const mid = Math.floor((low + high) / 2);
    if (encoder().size(0, end, mid, true) <= limit) low = mid; else high = mid;
  }
  return low;
}

// ASCII bytes to a string: Node's Buffer copies them straight (taken only
// if it does so: a Buffer of a bundler's may not); elsewhere TextDecoder,
// whose UTF-8 decoding has a fast path for ASCII.
let latin1Slice;
let decoder = null;
function text(bytes, length) {
  if (latin1Slice === undefined) {
    latin1Slice = globalThis.Buffer?.prototype?.latin1Slice ?? null;
    try {
      if (latin1Slice?.call(Uint8Array.of(9, 65, 66), 1, 3) !== 'AB') latin1Slice = null;
    } catch {
      latin1Slice = null;
    }
  }
  if (latin1Slice !== null) return latin1Slice.call(bytes, 0, length);
  decoder ??= new TextDecoder();
  return decoder.decode(bytes.subarray(0, length));
}

// Room for a listing of size characters on its way to a string. The last
// room made is kept for the next call while the garbage collector lets it
// live: memory that is already in use is much quicker to write than new.
let spare = null;
function scratch(size) {
  const kept = spare?.deref();
  if (kept && kept.length >= size) return kept;
  const room = new Uint8Array(size);
  if (typeof WeakRef === 'function') spare = new WeakRef(room);
  return room;
}

// The whole listing of bytes as a string. options.lineEnd: 'lf' (the
// default) or 'crlf'.
function nibhex(bytes, options) {
  const src = bytesOf(bytes);
  const end = lineEndSize(options);
  // The addon makes the string itself, from its own memory; a listing of
  // fewer bytes than a quarter of V8's longest string is far within it.
  if (native !== null && src.length < 2 ** 26) return encoder().string(src, end === 2, src.length >= externalFrom);
  // The listing, its last line closed, is made into a string where the
  // module writes it: a block's is far shorter than any engine's longest
  // string, and the module's output buffer takes it whole.
  if (native === null && encoderModule() !== null && src.length <= wasm.block) {
    wasm.input.set(src);
    return text(wasm.output, wasm.put(0, end - 1, wasm.inputAt, src.length, wasm.outputAt, wasm.outputSize, 1));
  }
  const size = encoder().size(0, end, src.length, true);
  // Every piece of the listing or none: an input too long for one string is
  // refused before any work.
  if (size > 2 ** 28 - 16 && size > maxStringLength()) {
    throw new RangeError(`nibhex: the listing of ${src.length} bytes would be ${size} characters, longer than ` +
      `this engine's longest string (${maxStringLength()}); at most ${maxInputFor(maxStringLength(), end)} bytes ` +
      'fit in one. List longer inputs in pieces with NibhexEncoder or NibhexEncoderStream.');
  }
  if (native !== null) return encoder().string(src, end === 2, src.length >= externalFrom);
  let dst = null;
  if (wasm !== null) {
    const room = largeRoom(src.length + size);
    if (room !== null) {
      const memory = new Uint8Array(room.memory.buffer);
      memory.set(src, room.at);
      const at = room.at + src.length;
      room.put(0, end - 1, room.at, src.length, at, size, 1);
      dst = memory.subarray(at, at + size);
    }
  }
  if (dst === null) {
    dst = scratch(size);
    encoder().put(0, end, src, dst, 0, size, true);
  }
  return text(dst, size);
}

// An incremental encoder: each chunk gives the listing's next piece, and
// finish() closes the last line. Chunks may split the input anywhere.
class NibhexEncoder {
  #column = 0;
  #end;
  #finished = false;

  constructor(options) {
    this.#end = lineEndSize(options);
  }

  get lineEnd() { return this.#end === 2 ? 'crlf' : 'lf'; }

  #check() {
    if (this.#finished) throw new TypeError('nibhex: this encoder has finished its listing; make a new one');
  }

  // The next piece of the listing, in a new Uint8Array of its own.
  encode(chunk) {
    this.#check();
    const src = bytesOf(chunk);
    const face = encoder();
    const dst = new Uint8Array(face.size(this.#column, this.#end, src.length, false));
    face.put(this.#column, this.#end, src, dst, 0, dst.length, false);
    this.#column = done.column;
    return dst;
  }

  // Lists as much of chunk as fits in dst, in whole bytes, from its start;
  // returns how many bytes it read and how many characters it wrote. What
  // was not read is the caller's to pass again.
  encodeInto(chunk, dst) {
    this.#check();
    const src = bytesOf(chunk);
    if (!(dst instanceof Uint8Array)) throw new TypeError(`nibhex: encodeInto writes into a Uint8Array, not ${describe(dst)}`);
    const face = encoder();
    const written = face.put(this.#column, this.#end, src, dst, 0, dst.length, false);
    const read = done.read;
    // A destination too small for the next byte would give { read: 0 } for
    // ever to a loop that passes the rest again. (Nothing was written.)
    if (read === 0 && src.length > 0) {
      const least = face.size(this.#column, this.#end, 1, false);
      throw new RangeError(`nibhex: encodeInto's destination has room for ${dst.length} ` +
        `character${dst.length === 1 ? '' : 's'}, and the ` +
        `next byte's listing takes ${least}; a destination of ${face.minRoom} or more always takes a byte`);
    }
    this.#column = done.column;
    return { read, written };
  }

  // Closes a partial last line: its line end, or nothing at a line start.
  // The encoder is done afterwards, as a stream is once closed.
  finish() {
    this.#check();
    this.#finished = true;
    const face = encoder();
    const dst = new Uint8Array(face.size(this.#column, this.#end, 0, true));
    face.put(this.#column, this.#end, NO_BYTES, dst, 0, dst.length, true);
    return dst;
  }
}

// A TransformStream, in the shape of TextEncoderStream: bytes written to
// `writable` come out of `readable` as the listing, in Uint8Array chunks.
class NibhexEncoderStream {
  #stream;
  #encoder;

  constructor(options) {
    const encoder = new NibhexEncoder(options);
    this.#encoder = encoder;
    this.#stream = new TransformStream({
      transform(chunk, controller) {
        const piece = encoder.encode(chunk);
        if (piece.length) controller.enqueue(piece);
      },
      flush(controller) {
        const piece = encoder.finish();
        if (piece.length) controller.enqueue(piece);
      },
    });
  }

  get lineEnd() { return this.#encoder.lineEnd; }
  get readable() { return this.#stream.readable; }
  get writable() { return this.#stream.writable; }
}

export { nibhex, nibhexLength, nibhexKernel, NibhexEncoder, NibhexEncoderStream };
