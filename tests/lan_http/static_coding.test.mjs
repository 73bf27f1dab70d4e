// The web files as a phone's browser receives them from the real program: the stored Brotli form
// for a client that accepts it, the plain form for any other, the same bytes either way once
// decoded, and how long the browser may keep each file. Bytes are read off the wire undecoded.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';

import { INDEX_HTML, startServer } from './harness.mjs';

const YEAR = 'public, max-age=31536000, immutable';
const BROWSER = 'gzip, deflate, br, zstd';

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
});

// One request with exactly these headers (node adds no Accept-Encoding of its own); answers the
// status, the headers and the body's bytes as they came.
function fetchRaw(route, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: '127.0.0.1', port: server.port, path: route, method, headers, agent: false },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () =>
          resolve({
            status: response.statusCode,
            headers: response.headers,
            body: Buffer.concat(chunks),
          }),
        );
        response.on('error', reject);
      },
    );
    request.on('error', reject);
    request.end();
  });
}

// The program carries the web build when its index page is not the test's web-folder page.
async function carriesWebBuild() {
  const plain = await fetchRaw('/index.html');
  return plain.body.toString('utf8') !== INDEX_HTML;
}

describe('embedded web files', () => {
  test('the index page: Brotli for a browser that takes it, plain otherwise, never kept unasked', async (t) => {
    if (!(await carriesWebBuild())) {
      t.skip('built without the web application: see the web-folder test below');
      return;
    }
    const plain = await fetchRaw('/index.html');
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(plain.headers.vary, 'Accept-Encoding');
    assert.equal(plain.headers['cache-control'], 'no-cache');
    assert.match(plain.headers['content-type'], /^text\/html/);
    assert.equal(Number(plain.headers['content-length']), plain.body.length);
    assert.match(plain.body.toString('utf8'), /^<!doctype html>/i);

    for (const acceptEncoding of [BROWSER, 'br', 'gzip;q=1, br;q=0.5', '*']) {
      const coded = await fetchRaw('/index.html', {
        headers: { 'accept-encoding': acceptEncoding },
      });
      assert.equal(coded.status, 200, acceptEncoding);
      assert.equal(coded.headers['content-encoding'], 'br', acceptEncoding);
      assert.equal(coded.headers.vary, 'Accept-Encoding', acceptEncoding);
      assert.equal(coded.headers['cache-control'], 'no-cache', acceptEncoding);
      assert.match(coded.headers['content-type'], /^text\/html/, acceptEncoding);
      assert.equal(Number(coded.headers['content-length']), coded.body.length, acceptEncoding);
      assert.deepEqual(zlib.brotliDecompressSync(coded.body), plain.body, acceptEncoding);
    }

    // A refused Brotli, or only codings the program does not store, get the plain form.
    for (const acceptEncoding of ['br;q=0', 'gzip, deflate', 'identity', '*;q=0', '']) {
      const answer = await fetchRaw('/', { headers: { 'accept-encoding': acceptEncoding } });
      assert.equal(answer.status, 200, acceptEncoding);
      assert.equal(answer.headers['content-encoding'], undefined, acceptEncoding);
      assert.deepEqual(answer.body, plain.body, acceptEncoding);
    }

    // The application's own paths open the index page, and it is kept as the index page.
    for (const route of ['/qr/abc', '/kiosk/k1', '/assets/missing-AAAAAAAA.js']) {
      const answer = await fetchRaw(route, { headers: { 'accept-encoding': BROWSER } });
      assert.equal(answer.status, 200, route);
      assert.equal(answer.headers['cache-control'], 'no-cache', route);
      assert.deepEqual(zlib.brotliDecompressSync(answer.body), plain.body, route);
    }
  });

  test('the script and style sheet named after their contents are kept for a year, in either form', async (t) => {
    if (!(await carriesWebBuild())) {
      t.skip('built without the web application');
      return;
    }
    const index = (await fetchRaw('/index.html')).body.toString('utf8');
    const assets = [...index.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((m) => m[1]);
    assert.ok(
      assets.some((route) => route.endsWith('.js')),
      index,
    );
    assert.ok(
      assets.some((route) => route.endsWith('.css')),
      index,
    );
    for (const route of assets) {
      const plain = await fetchRaw(route);
      const coded = await fetchRaw(route, { headers: { 'accept-encoding': BROWSER } });
      for (const answer of [plain, coded]) {
        assert.equal(answer.status, 200, route);
        assert.equal(answer.headers['cache-control'], YEAR, route);
        assert.equal(answer.headers.vary, 'Accept-Encoding', route);
      }
      assert.equal(plain.headers['content-encoding'], undefined, route);
      assert.equal(coded.headers['content-encoding'], 'br', route);
      assert.deepEqual(zlib.brotliDecompressSync(coded.body), plain.body, route);
      // The stored form is what saves the phone's download.
      assert.ok(coded.body.length * 3 <= plain.body.length, `${route}: ${coded.body.length}`);
    }

    // A file the build copies under its own name is asked for again before each use.
    const icon = await fetchRaw('/favicon.svg', { headers: { 'accept-encoding': BROWSER } });
    assert.equal(icon.status, 200);
    assert.match(icon.headers['content-type'], /^image\/svg\+xml/);
    assert.equal(icon.headers['cache-control'], 'no-cache');
  });

  test('HEAD tells the length of the form it would send, without the body', async (t) => {
    if (!(await carriesWebBuild())) {
      t.skip('built without the web application');
      return;
    }
    for (const headers of [{}, { 'accept-encoding': BROWSER }]) {
      const whole = await fetchRaw('/index.html', { headers });
      const head = await fetchRaw('/index.html', { method: 'HEAD', headers });
      assert.equal(head.status, 200);
      assert.equal(head.body.length, 0);
      assert.equal(head.headers['content-length'], String(whole.body.length));
      assert.equal(head.headers['content-encoding'], whole.headers['content-encoding']);
      assert.equal(head.headers['cache-control'], 'no-cache');
      assert.equal(head.headers.vary, 'Accept-Encoding');
    }
  });
});

describe('web folder on disk', () => {
  test('files from the folder go out as they are, asked for again before each use', async (t) => {
    if (await carriesWebBuild()) {
      t.skip('the embedded files come first in this build');
      return;
    }
    const answer = await fetchRaw('/', { headers: { 'accept-encoding': BROWSER } });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.toString('utf8'), INDEX_HTML);
    assert.equal(answer.headers['content-encoding'], undefined);
    assert.equal(answer.headers['cache-control'], 'no-cache');
  });
});
