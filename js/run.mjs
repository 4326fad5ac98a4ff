// Runs a WASI (preview 1) program under Node.js with this process's standard
// streams and arguments, and ends this process with the program's exit
// status. Node calls its WASI support experimental and says so on standard
// error as it loads; that one warning is held back, so that standard error
// carries only what the program writes.
import { readFile } from 'node:fs/promises';

const emitWarning = process.emitWarning;
process.emitWarning = function (warning, ...rest) {
  const type = typeof rest[0] === 'string' ? rest[0] : rest[0]?.type;
  if (type === 'ExperimentalWarning' && String(warning).includes('WASI')) return;
  return emitWarning.call(process, warning, ...rest);
};
const { WASI } = await import('node:wasi');

export async function run(wasmPath, args) {
  const wasi = new WASI({ version: 'preview1', args, env: {}, returnOnExit: true });
  const module = await WebAssembly.compile(await readFile(wasmPath));
  // wasiImport, not getImportObject(), which Node.js 18 does not have.
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
  process.exitCode = wasi.start(instance);
}
