// What the program offers on POST /api/command, read from the program itself so that a command
// added later is exercised without anyone remembering to list it here: the command names with the
// keys each declares, the type of every declared key, the module actions and the payload keys each
// declares (from its exported command table), and the program's own message texts, to tell its
// answers from texts that a library or the runtime made up (from its sources).

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sourceFiles } from '../../scripts/check_includes.mjs';
import { programPath } from '../lan_http/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '..', '..');

// The old reader's names of the declared types, which the body maker switches on.
const TYPE_NAMES = {
  integer: 'Integer',
  text: 'Text',
  boolean: 'Boolean',
  integer_list: 'IntegerList',
  pair_list: 'PairList',
  json: 'Json',
};

// {commands: [{name, keys}], keyTypes: Map(key -> type), actions: [...], payloadKeys: [...],
//  actionKeys: Map(action -> [key]), texts: [...]}. The commands, their keys and types, the
// module actions and their payload keys come from the program's exported command table
// (`zelvorin --commands`); the message texts from its sources.
export function readProgramSurface(binary = programPath) {
  const exported = JSON.parse(
    execFileSync(binary, ['--commands'], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }),
  );
  const commands = exported.commands.map((command) => ({
    name: command.name,
    keys: command.args.map((arg) => arg.key),
  }));
  const keyTypes = new Map();
  for (const command of exported.commands) {
    for (const arg of command.args) {
      const type = arg.type === 'enumeration' ? `Enum:${arg.enum}` : TYPE_NAMES[arg.type];
      if (!keyTypes.has(arg.key)) keyTypes.set(arg.key, type);
    }
  }
  const actions = new Set(exported.actions.map((action) => action.name));
  const actionKeys = new Map(
    exported.actions.map((action) => [action.name, action.payload.map((key) => key.key)]),
  );
  const payloadKeys = new Set([...actionKeys.values()].flat());
  if (payloadKeys.size === 0) throw new Error('the export lists no payload keys');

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

  // The texts are read from the sources by pattern; a pattern that stops matching must not leave
  // the driver without any texts to tell the program's answers by.
  if (texts.size < 100) {
    throw new Error(`the program's sources no longer read as expected: ${texts.size} texts`);
  }
  return {
    commands,
    keyTypes,
    actions: [...actions].sort(),
    payloadKeys: [...payloadKeys].sort(),
    actionKeys,
    texts: [...texts],
  };
}
