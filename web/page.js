// The page's script. A worker (nibhex-worker.js) lists the chosen file off
// this thread into a file of the origin's private file system, which this
// page then offers for download. Where there is no such worker or file
// system (a page opened from a file:// address has neither), the page lists
// the file itself and keeps the listing as a Blob of parts (never one
// string, so memory stays flat). Either way it reads the file as a stream,
// shows the progress and the first lines, and nothing leaves the machine.
'use strict';

// The Blob path's listing gathers in a buffer of this size, which becomes
// one part of the Blob when full: few parts, and a fixed amount of memory.
const PART_SIZE = 8 << 20;
const $ = (id) => document.getElementById(id);

let current = null;  // the run showing: { file, crlf, id, started }
let runs = 0;
let savedUrl = null;

// Resolves to the worker once it says it can write listings, else to null.
const worker = new Promise((resolve) => {
  let candidate;
  try {
    candidate = new Worker('nibhex-worker.js');
  } catch {
    resolve(null);
    return;
  }
  let ready = false;
  candidate.onmessage = ({ data }) => {
    if (data.type === 'ready') {
      ready = data.ok;
      if (!data.ok) candidate.terminate();
      resolve(data.ok ? candidate : null);
    } else if (current && data.id === current.id) {
      fromWorker(data);
    }
  };
  candidate.onerror = (event) => {
    event.preventDefault();
    if (!ready) {
      resolve(null);
    } else if (current) {
      fail(`${current.file.name} cannot be listed: ${event.message || 'the page\'s worker stopped'}`);
    }
  };
});

function say(text, isError = false) {
  $('message').textContent = text;
  $('message').classList.toggle('error', isError);
}

function mib(n) { return (n / (1 << 20)).toFixed(1) + ' MiB'; }

function lineEnd() { return document.querySelector('input[name="lineend"]:checked').value; }

function showProgress(done) {
  const size = current.file.size;
  $('progress').value = size ? done / size : 1;
  $('progress-text').textContent = `${mib(done)} of ${mib(size)} listed`;
}

function showPreview(text) {
  $('preview').textContent = text;
  $('preview').hidden = false;
  $('preview-note').hidden = false;
}

function fail(text) {
  $('progress').hidden = true;
  say(text.replace(/\s+/g, ' '), true);
}

function offer(listing) {
  const { file, started, crlf } = current;
  showProgress(file.size);
  if (file.size === 0) {
    say(`${file.name} is empty: its listing is empty too.`);
  } else {
    const seconds = ((performance.now() - started) / 1000).toFixed(2);
    say(`${file.name}: ${file.size} bytes, a listing of ${listing.size} characters, made in ${seconds} s.`);
  }
  savedUrl = URL.createObjectURL(listing);
  $('save').href = savedUrl;
  $('save').download = file.name + '.nib';
  $('save').textContent = `Save ${file.name}.nib (${crlf ? 'CR LF' : 'LF'})`;
  $('save').hidden = false;
}

function fromWorker(data) {
  const { file, crlf } = current;
  if (data.type === 'progress') {
    showProgress(data.done);
  } else if (data.type === 'preview') {
    showPreview(data.text);
  } else if (data.type === 'done') {
    offer(data.listing);
  } else if (data.quota) {
    const size = nibhexListingSize(file.size, crlf);
    fail(`${file.name}: its listing (${mib(size)}) does not fit in the storage this browser allows this ` +
      'page; nothing was kept.');
  } else {
    fail(`${file.name} cannot be read: ${data.message}`);
  }
}

// Lists the file on this thread; resolves to a Blob of the listing, or null
// if another run replaced this one. A run replaced stops at its next read;
// the new one starts at once, with an encoder of its own. (Waiting for the
// old run's stop first, its stream cancelled, stalled the new run's reading
// in Chromium.)
async function listHere(run) {
  const parts = [];
  const part = new Uint8Array(PART_SIZE);
  let partLength = 0;
  const preview = nibhexPreviewStart();
  const flush = () => {
    parts.push(new Blob([part.subarray(0, partLength)]));  // the Blob takes a copy
    partLength = 0;
  };
  const put = (bytes) => {
    if (nibhexPreviewAdd(preview, bytes)) showPreview(preview.text);
    if (partLength + bytes.length > PART_SIZE) flush();
    part.set(bytes, partLength);
    partLength += bytes.length;
  };
  const finished = await nibhexList(run.file, run.crlf, put, showProgress, () => run !== current);
  if (!finished) return null;
  flush();
  return new Blob(parts, { type: 'text/plain' });
}

async function start(file) {
  const run = { file, crlf: lineEnd() === 'crlf', id: ++runs, started: performance.now() };
  current = run;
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
  const lister = await worker;
  if (run !== current) return;
  if (lister) {
    lister.postMessage({ id: run.id, file, crlf: run.crlf });
    return;
  }
  let listing;
  try {
    listing = await listHere(run);
  } catch (error) {
    if (run === current) fail(`${file.name} cannot be read: ${error.message || error}`);
    return;
  }
  if (listing !== null) offer(listing);
}

function choose(file) {
  if (file) start(file);
}

$('file').addEventListener('change', () => choose($('file').files[0]));
for (const radio of document.querySelectorAll('input[name="lineend"]')) {
  radio.addEventListener('change', () => { if (current) start(current.file); });
}
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  choose(event.dataTransfer.files[0]);
});
