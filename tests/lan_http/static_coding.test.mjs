// The web files as a phone's browser receives them from the real program: the stored Brotli form
// for a client that accepts it, the stored gzip form for one that takes only gzip (a phone's
// browser over plain http on the café's network), the plain form for any other, the same bytes
// every way once decoded, and how long the browser may keep each file. Bytes are read off the wire
// undecoded and decoded here by node's own zlib, which also checks gzip's checksum and length.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';

import { INDEX_HTML, startServer } from './harness.mjs';

const YEAR = 'public, max-age=31536000, immutable';
const BROWSER = 'gzip, deflate, br, zstd';
// What Chromium asks for from an origin that is neither secure nor on loopback.
const PLAIN_HTTP_BROWSER = 'gzip, deflate';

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

    // Without Brotli, gzip: its member decodes to exactly the plain form.
    for (const acceptEncoding of [
      PLAIN_HTTP_BROWSER,
      'gzip',
      'x-gzip',
      'br;q=0, gzip',
      'br;q=0, *',
      'deflate, gzip;q=0.5',
      'identity;q=0.5, gzip;q=0.5',
    ]) {
      const coded = await fetchRaw('/index.html', {
        headers: { 'accept-encoding': acceptEncoding },
      });
      assert.equal(coded.status, 200, acceptEncoding);
      assert.equal(coded.headers['content-encoding'], 'gzip', acceptEncoding);
      assert.equal(coded.headers.vary, 'Accept-Encoding', acceptEncoding);
      assert.equal(coded.headers['cache-control'], 'no-cache', acceptEncoding);
      assert.match(coded.headers['content-type'], /^text\/html/, acceptEncoding);
      assert.equal(Number(coded.headers['content-length']), coded.body.length, acceptEncoding);
      assert.deepEqual(zlib.gunzipSync(coded.body), plain.body, acceptEncoding);
      assert.ok(coded.body.length < plain.body.length, acceptEncoding);
    }

    // A refused coding, or only codings the program does not store, get the plain form.
    for (const acceptEncoding of [
      'br;q=0',
      'deflate',
      'gzip;q=0',
      'x-gzip;q=0, br;q=0',
      'identity;q=1, gzip;q=0.5',
      'identity',
      '*;q=0',
      '',
    ]) {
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
      const gzipped = await fetchRaw(route, { headers: { 'accept-encoding': PLAIN_HTTP_BROWSER } });
      assert.equal(gzipped.status, 200, route);
      assert.equal(gzipped.headers['content-encoding'], 'gzip', route);
      assert.equal(gzipped.headers['cache-control'], 'no-cache', route);
      assert.equal(gzipped.headers.vary, 'Accept-Encoding', route);
      assert.deepEqual(zlib.gunzipSync(gzipped.body), plain.body, route);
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
      const gzipped = await fetchRaw(route, { headers: { 'accept-encoding': PLAIN_HTTP_BROWSER } });
      for (const answer of [plain, coded, gzipped]) {
        assert.equal(answer.status, 200, route);
        assert.equal(answer.headers['cache-control'], YEAR, route);
        assert.equal(answer.headers.vary, 'Accept-Encoding', route);
        assert.equal(Number(answer.headers['content-length']), answer.body.length, route);
      }
      assert.equal(plain.headers['content-encoding'], undefined, route);
      assert.equal(coded.headers['content-encoding'], 'br', route);
      assert.deepEqual(zlib.brotliDecompressSync(coded.body), plain.body, route);
      // The stored form is what saves the phone's download.
      assert.ok(coded.body.length * 3 <= plain.body.length, `${route}: ${coded.body.length}`);
      assert.equal(gzipped.headers['content-encoding'], 'gzip', route);
      assert.deepEqual(zlib.gunzipSync(gzipped.body), plain.body, route);
      // Brotli at its strongest stays the smaller of the two stored forms.
      assert.ok(
        coded.body.length < gzipped.body.length,
        `${route}: br ${coded.body.length}, gzip ${gzipped.body.length}`,
      );
    }

    // A file the build copies under its own name is asked for again before each use.
    const icon = await fetchRaw('/favicon.svg', { headers: { 'accept-encoding': BROWSER } });
    assert.equal(icon.status, 200);
    assert.match(icon.headers['content-type'], /^image\/svg\+xml/);
    assert.equal(icon.headers['cache-control'], 'no-cache');

    // Whichever form it has for a gzip client, it is the icon itself once decoded.
    const plainIcon = await fetchRaw('/favicon.svg');
    const gzippedIcon = await fetchRaw('/favicon.svg', {
      headers: { 'accept-encoding': PLAIN_HTTP_BROWSER },
    });
    assert.equal(gzippedIcon.status, 200);
    assert.equal(gzippedIcon.headers.vary, 'Accept-Encoding');
    assert.equal(gzippedIcon.headers['cache-control'], 'no-cache');
    if (gzippedIcon.headers['content-encoding'] === 'gzip') {
      assert.deepEqual(zlib.gunzipSync(gzippedIcon.body), plainIcon.body);
      assert.ok(gzippedIcon.body.length < plainIcon.body.length);
    } else {
      assert.equal(gzippedIcon.headers['content-encoding'], undefined);
      assert.deepEqual(gzippedIcon.body, plainIcon.body);
    }
  });

  test('HEAD tells the length of the form it would send, without the body', async (t) => {
    if (!(await carriesWebBuild())) {
      t.skip('built without the web application');
      return;
    }
    for (const [headers, coding] of [
      [{}, undefined],
      [{ 'accept-encoding': BROWSER }, 'br'],
      [{ 'accept-encoding': PLAIN_HTTP_BROWSER }, 'gzip'],
    ]) {
      const whole = await fetchRaw('/index.html', { headers });
      const head = await fetchRaw('/index.html', { method: 'HEAD', headers });
      assert.equal(head.status, 200);
      assert.equal(head.body.length, 0);
      assert.equal(head.headers['content-length'], String(whole.body.length));
      assert.equal(head.headers['content-encoding'], whole.headers['content-encoding']);
      assert.equal(head.headers['content-encoding'], coding, JSON.stringify(headers));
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
    for (const acceptEncoding of [BROWSER, PLAIN_HTTP_BROWSER]) {
      const answer = await fetchRaw('/', { headers: { 'accept-encoding': acceptEncoding } });
      assert.equal(answer.status, 200, acceptEncoding);
      assert.equal(answer.body.toString('utf8'), INDEX_HTML, acceptEncoding);
      assert.equal(answer.headers['content-encoding'], undefined, acceptEncoding);
      assert.equal(answer.headers['cache-control'], 'no-cache', acceptEncoding);
    }
  });
});
