// The floor's stand-in for the page's nibhex-encoder.js: the same exports,
// and each call gives as many characters as the encoder would, but nothing
// is encoded: the output buffer holds lines of a listing, written once, so
// that the page's preview takes its first lines as usual. The page and its
// worker, served with this in place, read the file and write a file of the
// listing's length: what the page costs without the encoding.
'use strict';

function nibhexEncoder() {
  const blockSize = 128 * 1024;
  const memory = new WebAssembly.Memory({ initial: 16 });  // 1 MiB: the block and its listing
  const line = new TextEncoder().encode('\tNIBHEX\t' + '0'.repeat(32) + '\n');
  const output = new Uint8Array(memory.buffer, blockSize);
  for (let at = 0; at + line.length <= output.length; at += line.length) output.set(line, at);
  let bytes = 0;
  let crlf = false;
  // nibhexListingSize comes from nibhex-list.js, loaded by the time the page
  // or worker lists.
  const length = (n) => nibhexListingSize(n, crlf);
  return {
    memory,
    nibhex_block_size: () => blockSize,
    nibhex_input: () => 0,
    nibhex_output: () => blockSize,
    nibhex_init(lineEndCrLf) { bytes = 0; crlf = lineEndCrLf !== 0; },
    nibhex_put_block(n) { const before = length(bytes); bytes += n; return length(bytes) - before; },
    nibhex_finish: () => 0,
  };
}
