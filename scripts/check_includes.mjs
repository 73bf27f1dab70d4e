#!/usr/bin/env node
// Reads every `#include "..."` line under src/ and fails on an include that runs against the
// program's layering:
//   - includes are rooted at src/ and never climb ("../");
//   - core includes no other folder;
//   - commands includes no shell (app, lan);
//   - only app and main include app or lan, and lan never includes app;
//   - between the other folders, an include that closes a cycle (the included folder reaches the
//     including one again) is allowed only for a pair of folders listed, with its reason, in
//     src/mutual_includes.txt; a listed pair that no longer closes a cycle is reported as stale.
// A folder is the first path component below src/ (orders/kitchen counts as orders); main.cpp is
// the folder "main".
//
// Usage: node scripts/check_includes.mjs [--root DIR]   (DIR holds src/; default: the repository)
//        node scripts/check_includes.mjs --self-test    (plants faults in a copy and expects each
//                                                         to be reported)

import {
  cpSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PAIRS_FILE = 'mutual_includes.txt';
const SHELLS = new Set(['app', 'lan']);

// Every C++ source and header below the folder, in name order.
export function sourceFiles(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...sourceFiles(full));
    else if (/\.(cpp|hpp)$/.test(entry.name)) found.push(full);
  }
  return found.sort();
}

function folderOf(relative) {
  const parts = relative.split('/');
  return parts.length === 1 ? 'main' : parts[0];
}

// "a b  reason" lines; blank lines and lines starting with # are comments.
function readPairs(src) {
  const file = path.join(src, PAIRS_FILE);
  const pairs = new Map();
  const problems = [];
  if (!existsSync(file)) return { pairs, problems };
  readFileSync(file, 'utf8')
    .split('\n')
    .forEach((line, index) => {
      const text = line.trim();
      if (text === '' || text.startsWith('#')) return;
      const match = /^([a-z_]+)\s+([a-z_]+)\s+(\S.*)$/.exec(text);
      if (!match) {
        problems.push(`${PAIRS_FILE}:${index + 1}: expected "folder folder reason"`);
        return;
      }
      pairs.set([match[1], match[2]].sort().join(' '), { line: index + 1, reason: match[3] });
    });
  return { pairs, problems };
}

export function checkIncludes(root) {
  const src = path.join(root, 'src');
  const problems = [];
  const edges = new Map(); // folder -> Map(folder -> first "file:line")
  for (const file of sourceFiles(src)) {
    const relative = path.relative(src, file).split(path.sep).join('/');
    const from = folderOf(relative);
    readFileSync(file, 'utf8')
      .split('\n')
      .forEach((line, index) => {
        const match = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
        if (!match) return;
        const where = `src/${relative}:${index + 1}`;
        const target = match[1];
        if (target.split('/').includes('..')) {
          problems.push(`${where}: "${target}" climbs; include from src/ instead`);
          return;
        }
        if (!existsSync(path.join(src, target))) {
          problems.push(`${where}: "${target}" is not a path below src/`);
          return;
        }
        const to = folderOf(target);
        if (to === from) return;
        if (from === 'core') problems.push(`${where}: core includes no other folder ("${target}")`);
        else if (from === 'lan' && to === 'app')
          problems.push(`${where}: lan never includes app ("${target}")`);
        else if (SHELLS.has(to) && from !== 'app' && from !== 'main') {
          problems.push(`${where}: only app and main include ${to} ("${target}")`);
        }
        if (!edges.has(from)) edges.set(from, new Map());
        if (!edges.get(from).has(to)) edges.get(from).set(to, `${where}: "${target}"`);
      });
  }

  const reaches = (start, goal) => {
    const seen = new Set([start]);
    const queue = [start];
    while (queue.length > 0) {
      const folder = queue.shift();
      if (folder === goal) return true;
      for (const next of edges.get(folder)?.keys() ?? []) {
        if (!seen.has(next)) {
          seen.add(next);
          queue.push(next);
        }
      }
    }
    return false;
  };

  const { pairs, problems: pairProblems } = readPairs(src);
  problems.push(...pairProblems);
  const used = new Set();
  for (const [from, targets] of edges) {
    for (const [to, where] of targets) {
      if (!reaches(to, from)) continue;
      const key = [from, to].sort().join(' ');
      if (pairs.has(key)) used.add(key);
      else {
        problems.push(
          `${where}: ${from} -> ${to} closes a cycle (${to} reaches ${from}); ` +
            `remove it or list the pair with its reason in src/${PAIRS_FILE}`,
        );
      }
    }
  }
  for (const [key, { line }] of pairs) {
    if (!used.has(key))
      problems.push(`src/${PAIRS_FILE}:${line}: "${key}" closes no cycle; remove it`);
  }
  return problems;
}

// Each planted fault must be reported; the copy without faults must pass.
function selfTest() {
  const plants = [
    ['core/error.cpp', '#include "app/startup.hpp"', 'core includes no other folder'],
    ['lan/http.cpp', '#include "app/startup.hpp"', 'lan never includes app'],
    ['commands/command_table.cpp', '#include "lan/http.hpp"', 'only app and main include lan'],
    ['staff/audit.cpp', '#include "money/cash.hpp"', 'closes a cycle'],
    ['orders/orders.cpp', '#include "../core/error.hpp"', 'climbs'],
  ];
  let failed = false;
  const clean = checkIncludes(repo);
  if (clean.length > 0) {
    console.error(`the tree itself fails the check:\n${clean.join('\n')}`);
    failed = true;
  }
  for (const [file, include, expected] of plants) {
    const copy = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-includes-'));
    try {
      cpSync(path.join(repo, 'src'), path.join(copy, 'src'), { recursive: true });
      const target = path.join(copy, 'src', file);
      writeFileSync(target, `${include}\n${readFileSync(target, 'utf8')}`);
      const found = checkIncludes(copy);
      if (
        !found.some((problem) => problem.includes(`src/${file}:1:`) && problem.includes(expected))
      ) {
        console.error(
          `planted ${include} in ${file} was not reported as "${expected}":\n${found.join('\n')}`,
        );
        failed = true;
      }
    } finally {
      rmSync(copy, { recursive: true, force: true });
    }
  }
  if (failed) process.exit(1);
  console.log(`include check: ${plants.length} planted faults reported, the tree passes`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv.includes('--self-test')) {
    selfTest();
  } else {
    const rootIndex = process.argv.indexOf('--root');
    const root = rootIndex > 0 ? path.resolve(process.argv[rootIndex + 1]) : repo;
    const problems = checkIncludes(root);
    if (problems.length > 0) {
      console.error(problems.join('\n'));
      process.exit(1);
    }
    console.log('include check: every include runs with the layering');
  }
}
