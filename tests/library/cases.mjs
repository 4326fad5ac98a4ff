// The library's cases, and every way of listing them through its API. Plain
// ES module with no imports, so that Node.js and a browser page (or worker)
// run the same code: the inputs come from a seeded generator, the same on
// both sides, and the results go back to Node.js to be compared with the
// native program's listing.

// A small seeded generator (mulberry32): the same numbers everywhere.
export function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomBytes(n, seed) {
  const next = generator(seed);
  return Uint8Array.from({ length: n }, () => Math.floor(next() * 256));
}

// name -> input bytes.
export function cases() {
  return {
    empty: new Uint8Array(0),
    // 300,007: more than the WebAssembly encoder's block of 128 KiB.
    ...Object.fromEntries([1, 15, 16, 17, 4097, 100003, 300007].map((n) => [`random ${n}`, randomBytes(n, n)])),
    'all 256 values': Uint8Array.from({ length: 256 }, (_, b) => b),
  };
}

// The input cut at random points into chunks, empty ones included, and now
// and then one longer than the WebAssembly encoder's block.
function split(bytes, next) {
  const chunks = [];
  let at = 0;
  while (at < bytes.length) {
    const most = next() < 0.2 ? 200000 : 5000;
    const size = next() < 0.1 ? 0 : Math.floor(next() * Math.min(bytes.length - at, most)) + 1;
    chunks.push(bytes.subarray(at, at + size));
    at += size;
  }
  if (next() < 0.5) chunks.push(new Uint8Array(0));
  return chunks;
}

function join(pieces) {
  const out = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

// Destination sizes for encodeInto: 12 is the most that one byte can bring
// (prefix, digits, CR LF), so each of these makes progress. Into the largest
// the input goes whole, as one chunk: it takes the WebAssembly encoder's
// first block of it whole, and fills up within the next.
const DESTINATIONS = [12, 13, 45, 4096, 400000];

// Lists bytes through every way the library offers; resolves to
// { way: Uint8Array } of listings, which must all be the same.
export async function listEveryWay(lib, bytes, lineEnd, seed) {
  const next = generator(seed);
  const options = { lineEnd };
  const out = {};
  out.oneShot = ascii(lib.nibhex(bytes, options));

  let encoder = new lib.NibhexEncoder(options);
  const pieces = split(bytes, next).map((chunk) => encoder.encode(chunk));
  pieces.push(encoder.finish());
  out.encoder = join(pieces);

  for (const size of DESTINATIONS) {
    encoder = new lib.NibhexEncoder(options);
    // The destination sits in a larger buffer whose guard bytes must stay.
    const room = new Uint8Array(size + 64).fill(0xee);
    const destination = room.subarray(32, 32 + size);
    const parts = [];
    for (let chunk of size === DESTINATIONS.at(-1) ? [bytes] : split(bytes, next)) {
      for (;;) {
        const { read, written } = encoder.encodeInto(chunk, destination);
        parts.push(destination.slice(0, written));
        chunk = chunk.subarray(read);
        if (chunk.length === 0) break;
        if (read === 0) throw new Error(`encodeInto into ${size} made no progress`);
      }
    }
    parts.push(encoder.finish());
    if (room.subarray(0, 32).some((b) => b !== 0xee) || room.subarray(32 + size).some((b) => b !== 0xee)) {
      throw new Error(`encodeInto wrote outside its destination of ${size}`);
    }
    out[`encodeInto ${size}`] = join(parts);
  }

  const chunks = split(bytes, next);
  const source = new ReadableStream({
    pull(controller) {
      if (chunks.length) controller.enqueue(chunks.shift()); else controller.close();
    },
  });
  const stream = [];
  const reader = source.pipeThrough(new lib.NibhexEncoderStream(options)).getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) stream.push(r.value);
  out.stream = join(stream);
  return out;
}

// Every way an input of each accepted type is taken: its bytes, whatever
// the view's type or offset. Resolves to { type: listing string }.
export function listEveryType(lib) {
  const bytes = Uint8Array.from({ length: 40 }, (_, i) => (i * 37) & 255);  // expect.mjs's typedBytes
  const inner = new Uint8Array(48);
  inner.set(bytes, 8);
  const shared = typeof SharedArrayBuffer === 'function' ? new SharedArrayBuffer(40) : null;
  if (shared) new Uint8Array(shared).set(bytes);
  const inputs = {
    Uint8Array: bytes,
    'Uint8Array at an offset': inner.subarray(8, 48),
    ArrayBuffer: bytes.slice().buffer,
    DataView: new DataView(inner.buffer, 8, 40),
    Uint16Array: new Uint16Array(inner.buffer, 8, 20),
    Float64Array: new Float64Array(inner.buffer, 8, 5),
    ...(shared && { SharedArrayBuffer: shared, 'Uint8Array over a SharedArrayBuffer': new Uint8Array(shared) }),
  };
  return Object.fromEntries(Object.entries(inputs).map(([name, input]) => {
    const encoder = new lib.NibhexEncoder();
    const piece = encoder.encode(input);
    const viaEncoder = String.fromCharCode(...piece, ...encoder.finish());
    const oneShot = lib.nibhex(input);
    return [name, oneShot === viaEncoder ? oneShot : `one-shot and encoder differ: ${oneShot} / ${viaEncoder}`];
  }));
}

// Each misuse and the error it gives, and what the getters say:
// { what: 'Name: message' }.
export async function misuses(lib) {
  const caught = (f) => {
    try {
      const result = f();
      return typeof result === 'object' && result !== null ? JSON.stringify(result) : `no error: ${result}`;
    } catch (error) {
      return `${error.name}: ${error.message}`;
    }
  };
  const out = {};
  const one = new Uint8Array(1);
  for (const [name, input] of Object.entries({
    string: 'bytes', number: 42, null: null, undefined, array: [1, 2, 3], object: {}, Blob: new Blob(['x']),
    'fake ArrayBuffer': { [Symbol.toStringTag]: 'ArrayBuffer', byteLength: 4 },
  })) {
    out[`nibhex(${name})`] = caught(() => lib.nibhex(input));
    out[`encode(${name})`] = caught(() => new lib.NibhexEncoder().encode(input));
  }
  out['nibhex()'] = caught(() => lib.nibhex());

  // Bytes whose buffer was transferred away.
  const detached = (view) => {
    const buffer = new ArrayBuffer(8);
    const made = view ? new view(buffer) : buffer;
    structuredClone(buffer, { transfer: [buffer] });
    return made;
  };
  for (const [name, make] of Object.entries({
    'a detached ArrayBuffer': () => detached(null),
    'a Uint8Array over one': () => detached(Uint8Array),
    'a DataView over one': () => detached(DataView),
  })) {
    out[`nibhex(${name})`] = caught(() => lib.nibhex(make()));
    out[`encode(${name})`] = caught(() => new lib.NibhexEncoder().encode(make()));
  }

  // Options that are not options, in every function that takes them.
  for (const [name, options] of Object.entries({
    "'crlf'": 'crlf', '{ lineend }': { lineend: 'crlf' }, '{ crlf: true }': { crlf: true }, '42': 42,
    "{ lineEnd: 'cr' }": { lineEnd: 'cr' },
  })) {
    out[`nibhex options ${name}`] = caught(() => lib.nibhex(one, options));
    out[`nibhexLength options ${name}`] = caught(() => lib.nibhexLength(1, options));
    out[`NibhexEncoder options ${name}`] = caught(() => new lib.NibhexEncoder(options));
    out[`NibhexEncoderStream options ${name}`] = caught(() => new lib.NibhexEncoderStream(options));
  }
  out['options null'] = caught(() => lib.nibhex(one, null));

  // What the line end getters say, for each way of asking.
  for (const [name, options] of Object.entries({ none: undefined, lf: { lineEnd: 'lf' }, crlf: { lineEnd: 'crlf' } })) {
    out[`NibhexEncoder lineEnd, ${name}`] = new lib.NibhexEncoder(options).lineEnd;
    out[`NibhexEncoderStream lineEnd, ${name}`] = new lib.NibhexEncoderStream(options).lineEnd;
  }

  out['encodeInto an Array'] = caught(() => new lib.NibhexEncoder().encodeInto(one, []));
  out['encodeInto a Uint16Array'] = caught(() => new lib.NibhexEncoder().encodeInto(one, new Uint16Array(16)));
  for (const [name, n] of Object.entries({
    '-1': -1, '1.5': 1.5, "'10'": '10', null: null, '10n': 10n, '2 ** 53': 2 ** 53,
    // A safe count whose length is not, and the largest whose length is.
    MAX_SAFE_INTEGER: Number.MAX_SAFE_INTEGER, 'the largest': 3515004587215995,
  })) {
    out[`nibhexLength(${name})`] = caught(() => lib.nibhexLength(n));
  }
  for (const use of ['encode', 'encodeInto', 'finish']) {
    const encoder = new lib.NibhexEncoder();
    encoder.finish();
    out[`${use} after finish`] = caught(() => encoder[use](one, new Uint8Array(64)));
  }

  // A destination too small for the next byte throws and stays untouched;
  // one just large enough takes it. At a line start the byte brings the
  // line's prefix; at the end of a line, the line end.
  for (const lineEnd of ['lf', 'crlf']) {
    for (const column of [0, 1, 15]) {
      const need = column === 0 ? 10 : column === 15 ? (lineEnd === 'crlf' ? 4 : 3) : 2;
      for (const room of [need - 1, need]) {
        const encoder = new lib.NibhexEncoder({ lineEnd });
        encoder.encode(new Uint8Array(column));
        const destination = new Uint8Array(room).fill(0xee);
        const result = caught(() => encoder.encodeInto(Uint8Array.of(1, 2), destination));
        const untouched = destination.every((b) => b === 0xee) ? 'untouched' : 'written';
        out[`encodeInto ${room} at column ${column}, ${lineEnd}`] = `${result}, ${untouched}`;
      }
    }
  }
  out['encodeInto nothing into nothing'] = caught(() => new lib.NibhexEncoder().encodeInto(new Uint8Array(0), new Uint8Array(0)));

  // A stream fed something other than bytes errors, on both sides.
  const stream = new lib.NibhexEncoderStream();
  const writer = stream.writable.getWriter();
  const reading = stream.readable.getReader().read().then(() => 'no error', (error) => `${error.name}: ${error.message}`);
  const writing = writer.write('not bytes').then(() => 'no error', (error) => `${error.name}: ${error.message}`);
  out['stream fed a string, writable'] = await writing;
  out['stream fed a string, readable'] = await reading;
  return out;
}
