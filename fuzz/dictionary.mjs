// Writes a libFuzzer dictionary from the command table's export: every argument key and every
// module action's payload key as a JSON string, every enumeration and choice spelling, and each key as the start of a JSON member, so that the
// fuzzer builds argument objects the commands really read.
//
//   node fuzz/dictionary.mjs <export.json> <output.dict>

import { readFileSync, writeFileSync } from 'node:fs';

const [exportFile, output] = process.argv.slice(2);
if (!exportFile || !output) {
  console.error('usage: node fuzz/dictionary.mjs <export.json> <output.dict>');
  process.exit(2);
}
const doc = JSON.parse(readFileSync(exportFile, 'utf8'));
const words = new Set();
for (const command of doc.commands) {
  for (const arg of command.args) {
    words.add(JSON.stringify(arg.key));
    words.add(`${JSON.stringify(arg.key)}:`);
  }
}
// The module actions' payload keys and the spellings of their choices.
for (const action of doc.actions) {
  for (const key of action.payload) {
    words.add(JSON.stringify(key.key));
    words.add(`${JSON.stringify(key.key)}:`);
    for (const choice of key.choices ?? []) words.add(JSON.stringify(choice));
  }
}
for (const spellings of Object.values(doc.enums)) {
  for (const spelling of spellings) words.add(JSON.stringify(spelling));
}
// A dictionary entry is a C-like string: backslashes and quotes escaped, other bytes as \xNN.
const escape = (word) =>
  [...Buffer.from(word, 'utf8')]
    .map((byte) =>
      byte === 0x5c
        ? '\\\\'
        : byte === 0x22
          ? '\\"'
          : byte >= 0x20 && byte < 0x7f
            ? String.fromCharCode(byte)
            : `\\x${byte.toString(16).padStart(2, '0')}`,
    )
    .join('');
writeFileSync(output, [...words].map((word) => `"${escape(word)}"`).join('\n') + '\n');
