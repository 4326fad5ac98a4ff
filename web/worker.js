// The page's worker: lists a file off the page's thread and writes the
// listing through a sync access handle into a file of the origin's private
// file system, the fastest place a page can put a large output; the page
// then offers that file for download.
//
// Messages in: { id, file, crlf }, a run; a newer id stops the older run at
// its next read, and its file is removed. Messages out: { type: 'ready', ok }
// once (ok: this browser lets the worker write listings), then for each run
// { type: 'progress', id, done }, { type: 'preview', id, text },
// { type: 'done', id, listing } (a File) or { type: 'error', id, quota, message }.
//
// Listings live in one folder as <page>-<run>.nib. Each open page holds a
// Web Lock named by its <page> part, so a page removes the listings of pages
// no longer open (an earlier visit's) and never those of another open tab.
'use strict';

importScripts('nibhex-encoder.js', 'nibhex-list.js');

const FOLDER = 'nibhex-listings';
const LOCK_PREFIX = 'nibhex-page-';
const pageId = crypto.randomUUID();
let folder = null;
let latest = 0;  // the newest run's id; older runs stop

// Whether listings can be written here: a private file system, sync access
// handles (workers only) and Web Locks. Holds this page's lock for good.
async function setUp() {
  if (!navigator.storage?.getDirectory || !navigator.locks
      || !self.FileSystemFileHandle?.prototype.createSyncAccessHandle) return false;
  try {
    folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(FOLDER, { create: true });
    await new Promise((held) => {
      navigator.locks.request(LOCK_PREFIX + pageId, () => { held(); return new Promise(() => {}); });
    });
  } catch {
    return false;
  }
  await removeListings(-1);
  return true;
}

// Removes every listing but this page's run keep: this page's older ones
// and those of pages no longer open. One still being written is locked by
// its handle and stays; its own run removes it. Only tidying: should the
// folder or the locks fail to answer, the run goes on (a rejection here
// would stop every later run and leave the page waiting).
async function removeListings(keep) {
  try {
    const open = new Set((await navigator.locks.query()).held.map((lock) => lock.name));
    const names = [];
    for await (const name of folder.keys()) names.push(name);
    for (const name of names) {
      const match = /^(.+)-(\d+)\.nib$/.exec(name);
      const mine = match && match[1] === pageId;
      if (mine ? Number(match[2]) === keep : match && open.has(LOCK_PREFIX + match[1])) continue;
      await folder.removeEntry(name).catch(() => {});
    }
  } catch {
    // left for the next run, or the next visit
  }
}

async function run({ id, file, crlf }) {
  if (id !== latest) return;
  await removeListings(id);
  const name = `${pageId}-${id}.nib`;
  const size = nibhexListingSize(file.size, crlf);
  const preview = nibhexPreviewStart();
  let handle = null;
  try {
    const fileHandle = await folder.getFileHandle(name, { create: true });
    handle = await fileHandle.createSyncAccessHandle();
    // The whole length at once: a quota too small for the listing shows
    // before any work, and the writes that follow need no more space.
    handle.truncate(size);
    let at = 0;
    const put = (bytes) => {
      // A sync access handle writes all or throws; a short count would be
      // a browser's fault, and retrying on it could spin for ever.
      const written = handle.write(bytes, { at });
      if (written !== bytes.length) throw new Error(`${written} of ${bytes.length} characters written`);
      at += bytes.length;
      if (nibhexPreviewAdd(preview, bytes)) postMessage({ type: 'preview', id, text: preview.text });
    };
    const progress = (done) => postMessage({ type: 'progress', id, done });
    const finished = await nibhexList(file, crlf, put, progress, () => id !== latest);
    if (!finished) throw new Error('replaced');
    if (at !== size) throw new Error(`the listing came to ${at} characters, not ${size}`);
    handle.flush();
    handle.close();
    handle = null;
    postMessage({ type: 'done', id, listing: await fileHandle.getFile() });
  } catch (error) {
    handle?.close();
    await folder.removeEntry(name).catch(() => {});  // nothing half-written stays
    if (id !== latest) return;
    postMessage({ type: 'error', id, quota: error.name === 'QuotaExceededError', message: String(error.message || error) });
  }
}

const ready = setUp();
ready.then((ok) => postMessage({ type: 'ready', ok }));
let queue = ready;
self.onmessage = ({ data }) => {
  latest = data.id;
  queue = queue.then(() => run(data));
};
