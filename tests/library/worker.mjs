// A module worker that runs the library's cases (run.mjs) when told where
// the library is, and posts back what came out.
import { runAll } from './run.mjs';

self.onmessage = async ({ data }) => {
  try {
    self.postMessage(await runAll(data));
  } catch (error) {
    self.postMessage({ error: String(error.stack || error) });
  }
};
