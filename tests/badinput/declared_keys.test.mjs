// The module actions' bodies read their payload only through the payload readers, and every key
// a reader names in the sources is one that an action of the exported table declares, of the
// reader's kind. The dispatcher holds each read against the running action's declaration, but
// only on the paths that run; this reads the sources, so that a key on a path no test takes is
// held against the export too.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { sourceFiles } from '../../scripts/check_includes.mjs';
import { programPath } from '../lan_http/harness.mjs';
import { repo } from './program_surface.mjs';

// The readers of the payload and the declared kinds each may read.
const READER_KINDS = {
  arg_required_int: ['integer', 'amount'],
  arg_opt_int: ['integer', 'amount'],
  read_int: ['integer', 'amount'],
  arg_amount: ['amount'],
  arg_text: ['text'],
  arg_required_text: ['text'],
  read_str: ['text'],
  arg_choice: ['choice'],
  arg_array: ['list'],
  arg_flag: ['flag'],
  arg_value: ['integer', 'amount', 'text', 'choice', 'list', 'flag', 'json'],
};

// Reader calls on an action's context (`ctx`) with a literal key, in the sources.
export function readerCalls(text) {
  const calls = [];
  const pattern = /\bmodules::(\w+)\(\s*ctx\s*,\s*"([a-z_][a-z_0-9]*)"/g;
  for (const match of text.matchAll(pattern)) {
    if (match[1] in READER_KINDS) calls.push({ reader: match[1], key: match[2] });
  }
  return calls;
}

// The declared kinds of every payload key, over all actions.
function declaredKinds() {
  const exported = JSON.parse(
    execFileSync(process.env.ZELVORIN_BIN ?? programPath, ['--commands'], {
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
    }),
  );
  const kinds = new Map();
  for (const action of exported.actions) {
    for (const key of action.payload) {
      if (!kinds.has(key.key)) kinds.set(key.key, new Set());
      kinds.get(key.key).add(key.type);
    }
  }
  return kinds;
}

// The subsystems' sources, without those that read a body of their own through the readers (a
// platform's order feed, a kiosk's basket: `reader_of` makes their context), which no action
// declares.
const files = sourceFiles(path.join(repo, 'src')).filter(
  (file) =>
    !/[\\/]src[\\/](app|lan|core)[\\/]/.test(file) &&
    !readFileSync(file, 'utf8').includes('ActionContext reader_of('),
);

test('every key a payload reader names is declared by an action, of the reader kind', () => {
  const kinds = declaredKinds();
  const found = [];
  let calls = 0;
  for (const file of files) {
    for (const call of readerCalls(readFileSync(file, 'utf8'))) {
      calls += 1;
      const declared = kinds.get(call.key);
      const allowed = READER_KINDS[call.reader];
      if (!declared || ![...declared].some((kind) => allowed.includes(kind))) {
        found.push(`${path.relative(repo, file)}: ${call.reader}(ctx, "${call.key}")`);
      }
    }
  }
  // The pattern must still find the readers; a rewrite that hides them from it would leave this
  // test checking nothing.
  assert.ok(calls > 150, `only ${calls} reader calls found`);
  assert.deepEqual(found, []);
});

test('no action body reads its payload past the readers', () => {
  const found = [];
  for (const file of files) {
    const lines = readFileSync(file, 'utf8').split('\n');
    lines.forEach((line, index) => {
      // Building a context of its own (a list element, a guest's body) is no read.
      if (/\bctx\.payload\b/.test(line) && !/\bctx\.payload\s*=[^=]/.test(line)) {
        found.push(`${path.relative(repo, file)}:${index + 1}: ${line.trim()}`);
      }
    });
  }
  assert.deepEqual(found, []);
});

test('the reader pattern finds the calls as the sources write them', () => {
  assert.deepEqual(
    readerCalls(
      'modules::arg_required_int(ctx, "table_id"); modules::arg_text(\n      ctx, "note", kMax);' +
        ' modules::read_int(element, "qty"); modules::arg_flag(ctx, "accept")',
    ),
    [
      { reader: 'arg_required_int', key: 'table_id' },
      { reader: 'arg_text', key: 'note' },
      { reader: 'arg_flag', key: 'accept' },
    ],
  );
});
