// What the program offers on POST /api/command, read from its own sources so that a command added
// later is exercised without anyone remembering to list it here: the command names with the keys
// each declares, the type of every declared key, the module actions and the keys their payload
// readers look for, and the program's own message texts (to tell its answers from texts that a
// library or the runtime made up).

import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '..', '..');

function sourceFiles(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...sourceFiles(full));
    else if (/\.(cpp|hpp)$/.test(entry.name)) found.push(full);
  }
  return found.sort();
}

const ARG_PATTERN =
  /\b(required|optional|enumeration)\(\s*"([a-z_0-9]+)"\s*,\s*(?:ArgType|EnumKind)::(\w+)/g;
// A declaration is a builder call whose first arguments are the name and the braced key list.
const NAME_PATTERN = /\b\w+\(\s*"([a-z_0-9]+)"\s*,\s*\{|\.name\s*=\s*"([a-z_0-9]+)"/g;
const SHARED_ARG = /const\s+ArgSpec\s+(k\w+)\s*=\s*[^;]*?"([a-z_0-9]+)"/g;

// {commands: [{name, keys}], keyTypes: Map(key -> type), actions: [...], payloadKeys: [...],
//  texts: [...]}
export function readProgramSurface() {
  const appFiles = sourceFiles(path.join(repo, 'src', 'commands')).filter((file) =>
    /command/.test(path.basename(file)),
  );
  const commands = [];
  const keyTypes = new Map();
  for (const file of appFiles) {
    const text = readFileSync(file, 'utf8');
    const shared = new Map();
    for (const match of text.matchAll(SHARED_ARG)) shared.set(match[1], match[2]);
    for (const match of text.matchAll(ARG_PATTERN)) {
      const type = match[1] === 'enumeration' ? `Enum:${match[3]}` : match[3];
      if (!keyTypes.has(match[2])) keyTypes.set(match[2], type);
    }
    // The keys written between one command's name and the next one's belong to the first.
    const names = [...text.matchAll(NAME_PATTERN)];
    names.forEach((match, index) => {
      const start = match.index;
      const end = index + 1 < names.length ? names[index + 1].index : text.length;
      const segment = text.slice(start, end);
      const keys = new Set([...segment.matchAll(ARG_PATTERN)].map((arg) => arg[2]));
      for (const [identifier, key] of shared) {
        if (new RegExp(`\\b${identifier}\\b`).test(segment)) keys.add(key);
      }
      commands.push({ name: match[1] ?? match[2], keys: [...keys] });
    });
  }

  // Every subsystem folder; the shells and the LAN server declare no actions.
  const dbFiles = sourceFiles(path.join(repo, 'src')).filter(
    (file) => !/[\\/]src[\\/](app|lan)[\\/]/.test(file),
  );
  const actions = new Set();
  const payloadKeys = new Set();
  for (const file of dbFiles) {
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(/table\.add(?:_self_locking)?\(\s*"([a-z_0-9]+)"/g)) {
      actions.add(match[1]);
    }
    if (text.includes('ActionContext& ctx')) {
      for (const match of text.matchAll(/\b\w+\(\s*[\w.>-]+\s*,\s*"([a-z_][a-z_0-9]*)"/g)) {
        payloadKeys.add(match[1]);
      }
    }
  }

  // The program's own texts: every plain string literal that reads as a sentence (a blank or a
  // letter beyond ASCII in it), which is how its Turkish messages are written.
  const texts = new Set();
  for (const file of sourceFiles(path.join(repo, 'src'))) {
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(/(?<![R\w])"((?:[^"\\\n]|\\.)*)"/g)) {
      const written = match[1].replace(/\\n/g, '\n').replace(/\\"/g, '"').replace(/\\\\/g, '\\');
      const literal = written.trim();
      // A text joined to a key or a value ("<key> gerekli") keeps its blank where it is joined.
      if (literal.length < 4 || !/[a-zçğıöşü]{3}/i.test(literal)) continue;
      if (!/\s|[^\x00-\x7f]/.test(written)) continue;
      if (/^(SELECT|INSERT|UPDATE|DELETE|CREATE|PRAGMA|BEGIN|WITH|ALTER|DROP)\b/i.test(literal))
        continue;
      texts.add(literal);
    }
  }

  if (commands.length < 40 || actions.size < 10 || texts.size < 100) {
    throw new Error(
      `the program's sources no longer read as expected: ${commands.length} commands, ` +
        `${actions.size} actions, ${texts.size} texts`,
    );
  }
  return {
    commands,
    keyTypes,
    actions: [...actions].sort(),
    payloadKeys: [...payloadKeys].sort(),
    texts: [...texts],
  };
}
