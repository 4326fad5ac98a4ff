// The floor's stand-in for the page's nibhex-encoder.js: the same names, and
// each call gives as many characters as the library would, but nothing is
// encoded: a destination is filled with lines of a listing once, when first
// seen, so that the page's preview takes its first lines as usual. The page
// and its worker, served with this in place, read the file and write a file
// of the listing's length: what the page costs without the encoding.
'use strict';

var nibhexLib = (function () {
  const sizeFrom = (column, n, end) => 2 * n + 8 * (Math.floor((column + n + 15) / 16) - (column === 0 ? 0 : 1))
    + end * Math.floor((column + n) / 16);
  const endOf = (options) => (options?.lineEnd === 'crlf' ? 2 : 1);
  const line = new TextEncoder().encode('\tNIBHEX\t' + '0'.repeat(32) + '\n');
  const filled = new WeakSet();

  class NibhexEncoder {
    #column = 0;
    #end;
    constructor(options) { this.#end = endOf(options); }
    // The page sizes its destination for a whole read.
    encodeInto(chunk, destination) {
      if (!filled.has(destination)) {
        for (let at = 0; at + line.length <= destination.length; at += line.length) destination.set(line, at);
        filled.add(destination);
      }
      const written = sizeFrom(this.#column, chunk.length, this.#end);
      this.#column = (this.#column + chunk.length) % 16;
      return { read: chunk.length, written };
    }
    finish() { return this.#column === 0 ? new Uint8Array(0) : new Uint8Array(this.#end).fill(10); }
  }

  return { nibhexLength: (n, options) => sizeFrom(0, n, endOf(options)), NibhexEncoder };
})();
