// scripts/check_node, which scripts/setup runs before anything is built: Node.js 20 or newer with
// npm passes silently; a missing or older one, or no npm, stops with what to install. Run on a
// PATH that holds only a made-up node and npm, so each case sees exactly the tools it names.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const script = path.join(repo, 'scripts', 'check_node');
const root = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-check-node-'));
after(() => rmSync(root, { recursive: true, force: true }));

function fakeTools(name, { node, npm }) {
  const bin = path.join(root, name);
  mkdirSync(bin);
  const tool = (file, body) => {
    writeFileSync(path.join(bin, file), `#!/bin/sh\n${body}\n`);
    chmodSync(path.join(bin, file), 0o755);
  };
  if (node !== undefined) tool('node', `echo '${node}'`);
  if (npm) tool('npm', 'echo 10.0.0');
  return bin;
}

test('Node.js 20 or newer with npm passes; anything else names what to install', () => {
  const cases = [
    { name: 'twenty', node: 'v20.0.0', npm: true, reason: null },
    { name: 'current', node: 'v20.20.2', npm: true, reason: null },
    { name: 'newer', node: 'v22.11.0', npm: true, reason: null },
    // Compared as a number: "100" sorts before "20" as text.
    { name: 'three digits', node: 'v100.1.0', npm: true, reason: null },
    { name: "Debian 12's own", node: 'v18.19.0', npm: true, reason: 'Node.js v18.19.0 çok eski' },
    { name: 'nineteen', node: 'v19.9.0', npm: true, reason: 'Node.js v19.9.0 çok eski' },
    { name: 'two', node: 'v2.0.0', npm: true, reason: 'Node.js v2.0.0 çok eski' },
    { name: 'no node', node: undefined, npm: true, reason: 'Node.js bulunamadı' },
    { name: 'no npm', node: 'v20.20.2', npm: false, reason: 'npm bulunamadı' },
    {
      name: 'unreadable',
      node: 'node sürümü',
      npm: true,
      reason: 'Node.js sürümü okunamadı (node sürümü)',
    },
    { name: 'empty', node: '', npm: true, reason: 'Node.js sürümü okunamadı (boş)' },
  ];
  for (const [i, c] of cases.entries()) {
    const bin = fakeTools(`case-${i}`, c);
    const result = spawnSync('/bin/bash', [script], {
      env: { PATH: bin },
      encoding: 'utf8',
    });
    if (c.reason === null) {
      assert.equal(result.status, 0, `${c.name}: ${result.stderr}`);
      assert.equal(result.stderr, '', c.name);
    } else {
      assert.equal(result.status, 1, c.name);
      const lines = result.stderr.split('\n');
      assert.equal(lines[0], `${c.reason}: Node.js 20 veya daha yenisi ve npm gerekli.`, c.name);
      assert.match(result.stderr, /NodeSource'un node_20\.x deposundan nodejs paketi/, c.name);
      assert.match(result.stderr, /https:\/\/nodejs\.org/, c.name);
    }
    assert.equal(result.stdout, '', c.name);
  }
});
