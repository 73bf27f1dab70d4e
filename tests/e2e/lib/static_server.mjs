// A plain static server of a web build on a free loopback port, as any web server would serve it:
// each file with its content type, the index page for the root and for every unknown path (the
// application's own routes), nothing outside the build's folder. Stopped by the returned `stop`,
// or by the run's clean-up at the latest.

import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

import { onCleanup } from './cleanup.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

/** Serves `dist`; `label` names the server in the clean-up's log. Answers { url, stop }. */
export async function serveStatic(dist, label) {
  const root = resolve(dist);
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://x').pathname;
    let file = resolve(root, `.${decodeURIComponent(path)}`);
    if (!file.startsWith(root + sep) || !existsSync(file) || path === '/')
      file = join(root, 'index.html');
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const stop = onCleanup(label, () => new Promise((done) => server.close(done)));
  return { url: `http://127.0.0.1:${server.address().port}`, stop };
}
