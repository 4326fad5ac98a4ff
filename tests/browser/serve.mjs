// Serves a folder on 127.0.0.1, on a port (an origin) of its own, as any
// static file server would: / is index.html. Files named in `replace` (by
// their path, such as '/nibhex-encoder.js') are served from elsewhere.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join, extname } from 'node:path';

export async function serveFolder(folder, replace = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript' };
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    try {
      const body = readFileSync(replace[name] ?? join(folder, name.replace(/\.\./g, '')));
      response.writeHead(200, { 'Content-Type': types[extname(name)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}
