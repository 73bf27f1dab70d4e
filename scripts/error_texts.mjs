#!/usr/bin/env node
// Collects every failure text that the program raises, each with the factory that gives its kind,
// from the sources under src/, so that a test can walk all of them and a new text cannot be
// missed.
//
// A failure is raised through one of the kind factories of core/error.hpp (not_found_error,
// denied_error, ...) or DbError::sqlite. The text given to a factory is read as a sum of parts:
//   - a string literal, or a constant declared as `constexpr ... kName = "..."` (adjacent literals
//     joined; a constant may name another constant);
//   - std::string(part) of one of those;
//   - anything else (a name of a product, a number, a system message) is a variable part, written
//     as "…" in the collected text.
// A text that is nothing but one parameter of the function around the factory call is the
// caller's: every call of that function, anywhere under src/, gives its text at that place, and
// those texts are collected with the factory's kind (through any number of such functions).
//
// Refused, so that no failure escapes the walk:
//   - a factory call whose text has no fixed part at all and is not a forwarded parameter;
//   - a forwarded parameter whose function nobody calls with a readable text;
//   - any other way to make a DbError (its constructor, a kind-less factory) outside core/error.
//
// Usage: node scripts/error_texts.mjs [--root DIR] --check     (report problems; exit 1 on any)
//        node scripts/error_texts.mjs [--root DIR] --json      (the texts as JSON)
//        node scripts/error_texts.mjs [--root DIR] --cpp FILE  (the C++ table the test includes;
//                                                               fails like --check)
//        node scripts/error_texts.mjs --self-test              (plants faults in a copy)

import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sourceFiles } from './check_includes.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The factories that raise a failure, with the kind that each gives; the C++ table names them so
// that the test builds every text through its real factory.
export const FACTORIES = {
  not_found_error: 'NotFound',
  denied_error: 'Denied',
  invalid_input_error: 'InvalidInput',
  pin_error: 'Pin',
  wrong_pin_error: 'WrongPin',
  inactive_error: 'Inactive',
  refused_error: 'RuleRefused',
  busy_error: 'Busy',
  database_error: 'Database',
  file_error: 'File',
  'DbError::sqlite': 'Sqlite',
};
const VARIABLE = '…';
// The files that define the factories themselves.
const ERROR_FILES = new Set(['core/error.hpp', 'core/error.cpp']);

// ---- reading C++ text ----

// The source with comments blanked out (line breaks kept), so that positions still give lines.
function stripComments(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') {
        out += ' ';
        i += 1;
      }
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? text.length : end + 2;
      out += text.slice(i, stop).replace(/[^\n]/g, ' ');
      i = stop;
    } else if (c === '"' || c === "'") {
      const start = i;
      i += 1;
      while (i < text.length && text[i] !== c) i += text[i] === '\\' ? 2 : 1;
      i += 1;
      out += text.slice(start, i);
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

// The index just after the bracket that closes the one at `open`, skipping literals.
function closingBracket(code, open) {
  const pairs = { '(': ')', '[': ']', '{': '}', '<': '>' };
  const stack = [pairs[code[open]]];
  let i = open + 1;
  while (i < code.length && stack.length > 0) {
    const c = code[i];
    if (c === '"' || c === "'") {
      i += 1;
      while (i < code.length && code[i] !== c) i += code[i] === '\\' ? 2 : 1;
    } else if (c === '(' || c === '[' || c === '{') {
      stack.push(pairs[c]);
    } else if (c === stack[stack.length - 1]) {
      stack.pop();
    }
    i += 1;
  }
  return i;
}

// Splits at `separator` characters that stand outside brackets and literals.
function splitTopLevel(text, separator) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === '"' || c === "'") {
      i += 1;
      while (i < text.length && text[i] !== c) i += text[i] === '\\' ? 2 : 1;
    } else if (c === '(' || c === '[' || c === '{') depth += 1;
    else if (c === ')' || c === ']' || c === '}') depth -= 1;
    else if (c === separator && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts.filter((part, index) => part !== '' || index < parts.length - 1);
}

const ESCAPES = { n: '\n', t: '\t', '\\': '\\', '"': '"', "'": "'" };

// The value of one or more adjacent string literals, or null when the text is not only that.
function literalValue(text) {
  const trimmed = text.trim();
  if (!trimmed.startsWith('"')) return null;
  let value = '';
  let i = 0;
  while (i < trimmed.length) {
    if (/\s/.test(trimmed[i])) {
      i += 1;
      continue;
    }
    if (trimmed[i] !== '"') return null;
    i += 1;
    while (i < trimmed.length && trimmed[i] !== '"') {
      if (trimmed[i] === '\\') {
        const next = trimmed[i + 1];
        if (!(next in ESCAPES)) return null;
        value += ESCAPES[next];
        i += 2;
      } else {
        value += trimmed[i];
        i += 1;
      }
    }
    i += 1;
  }
  return value;
}

function lineOf(code, index) {
  let line = 1;
  for (let i = 0; i < index; i += 1) if (code[i] === '\n') line += 1;
  return line;
}

// ---- the sources ----

function readSources(root) {
  const src = path.join(root, 'src');
  return sourceFiles(src).map((file) => {
    const relative = path.relative(src, file).split(path.sep).join('/');
    const code = stripComments(readFileSync(file, 'utf8'));
    const includes = [...code.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)].map((m) => m[1]);
    const namespaces = new Set(
      [...code.matchAll(/\bnamespace\s+([\w:]+)\s*\{/g)].flatMap((m) => m[1].split('::')),
    );
    return { relative, code, includes, namespaces };
  });
}

// Every `constexpr` text constant: name -> [{ file, value | alias }].
function readConstants(sources) {
  const constants = new Map();
  const pattern =
    /\bconstexpr\s+(?:std::string_view|const\s+char\s*\*(?:\s*const)?|char)\s+(k\w+)(?:\[\])?\s*=\s*([^;]+);/g;
  for (const source of sources) {
    for (const match of source.code.matchAll(pattern)) {
      const [, name, rest] = match;
      const value = literalValue(rest);
      const alias = /^[\w:]+$/.test(rest.trim()) ? rest.trim() : null;
      if (value === null && alias === null) continue;
      if (!constants.has(name)) constants.set(name, []);
      constants.get(name).push({ file: source, value, alias });
    }
  }
  return constants;
}

function undefinedAlias(qualified) {
  throw new Error(`${qualified} names itself`);
}

function companionHeader(relative) {
  return relative.replace(/\.cpp$/, '.hpp');
}

// The value of a (possibly qualified) constant as seen from `source`, or null when no constant of
// that name exists. Throws when several constants of the name disagree and none is nearer.
function resolveConstant(constants, source, qualified, seen = new Set()) {
  const parts = qualified.split('::').filter((part) => part !== '');
  const name = parts[parts.length - 1];
  const candidates = (constants.get(name) ?? []).filter((c) => !seen.has(c));
  if (candidates.length === 0)
    return constants.has(name) && seen.size > 0 ? undefinedAlias(qualified) : null;
  const valueOf = (candidate) => {
    if (candidate.value !== null) return candidate.value;
    const resolved = resolveConstant(
      constants,
      candidate.file,
      candidate.alias,
      new Set([...seen, candidate]),
    );
    if (resolved === null) throw new Error(`${qualified} names ${candidate.alias}, not a text`);
    return resolved;
  };
  const choose = (list) => {
    const values = [...new Set(list.map(valueOf))];
    return values.length === 1 ? values[0] : undefined;
  };
  const narrowings = [
    candidates,
    candidates.filter((c) => c.file === source),
    candidates.filter((c) => c.file.relative === companionHeader(source.relative)),
    candidates.filter((c) => source.includes.includes(c.file.relative)),
    parts.length > 1
      ? candidates.filter((c) => c.file.namespaces.has(parts[parts.length - 2]))
      : [],
  ];
  for (const list of narrowings) {
    if (list.length === 0) continue;
    const value = choose(list);
    if (value !== undefined) return value;
  }
  throw new Error(`${qualified} has several values and none is nearer to src/${source.relative}`);
}

// ---- raising sites ----

// Reads the pieces of a text: each piece is { text } (fixed), { name } (a plain name that is no
// constant: perhaps a parameter of the function around) or { variable }. A piece given as
// { expression } is read in `source`; the others are kept.
function readPieces(constants, source, pieces) {
  const read = [];
  for (const piece of pieces) {
    if (piece.expression === undefined) {
      read.push(piece);
      continue;
    }
    for (let term of splitTopLevel(piece.expression, '+')) {
      const wrapped = /^std::string(?:_view)?\s*[({]([\s\S]*)[)}]$/.exec(term);
      if (wrapped && splitTopLevel(wrapped[1], ',').length === 1) term = wrapped[1].trim();
      while (/^\(([\s\S]*)\)$/.test(term) && closingBracket(term, 0) === term.length) {
        term = term.slice(1, -1).trim();
      }
      const literal = literalValue(term);
      const deref = /^\*\s*([A-Za-z_]\w*)$/.exec(term);
      if (literal !== null) {
        read.push({ text: literal });
      } else if (deref) {
        read.push({ name: deref[1] });
      } else if (/^[A-Za-z_][\w:]*$/.test(term)) {
        const value = resolveConstant(constants, source, term);
        if (value !== null) read.push({ text: value });
        else if (term.includes('::')) read.push({ variable: true });
        else read.push({ name: term });
      } else if (splitTopLevel(term, '+').length > 1) {
        read.push(...readPieces(constants, source, [{ expression: term }]));
      } else {
        read.push({ variable: true });
      }
    }
  }
  return read;
}

function textOf(pieces) {
  let text = '';
  for (const piece of pieces) {
    if (piece.text !== undefined) text += piece.text;
    else if (!text.endsWith(VARIABLE)) text += VARIABLE;
  }
  return text;
}

// The arguments of the call whose name ends just before `open` (the index of its bracket).
function callArguments(code, open) {
  const close = closingBracket(code, open);
  return { args: splitTopLevel(code.slice(open + 1, close - 1), ','), close };
}

// A call that is really a declaration or definition: its arguments are typed parameters.
function isDeclaration(args) {
  return args.some((arg) =>
    /^(?:const\s+)?[\w:<>,]+(?:\s*[&*]+\s*|\s+)[A-Za-z_]\w*(?:\s*=.*)?$/.test(arg),
  );
}

// The function defined around `index`: the nearest line above that starts a definition at the
// left margin (the sources are formatted, so only top-level definitions begin there). Nothing
// when a namespace, a type or the end of an earlier definition comes first.
function enclosingFunction(source, index) {
  const { code } = source;
  let lineStart = code.lastIndexOf('\n', index - 1) + 1;
  for (;;) {
    const lineEnd = code.indexOf('\n', lineStart);
    const line = code.slice(lineStart, lineEnd < 0 ? code.length : lineEnd);
    if (/^(\}|namespace\b|struct\b|class\b|enum\b)/.test(line)) return null;
    if (/^[A-Za-z]/.test(line) && !/^(using|template|typedef|static_assert)\b/.test(line)) {
      const match = /([A-Za-z_]\w*)\s*\(/.exec(line);
      if (match) {
        const open = lineStart + match.index + match[0].length - 1;
        const { args } = callArguments(code, open);
        const params = args.map((arg) => /([A-Za-z_]\w*)\s*(?:=[^=].*)?$/.exec(arg)?.[1]);
        return { name: match[1], params, line: lineOf(code, lineStart), body: open };
      }
    }
    if (lineStart === 0) return null;
    lineStart = code.lastIndexOf('\n', lineStart - 2) + 1;
  }
}

// The texts that a function returns: every `return <text>;` in its body that is not nothing.
function returnedTexts(sources, name) {
  const found = [];
  for (const source of sources) {
    for (const match of source.code.matchAll(new RegExp(`^\\S[^\\n;]*\\b${name}\\s*\\(`, 'gm'))) {
      const open = match.index + match[0].length - 1;
      const { args, close } = callArguments(source.code, open);
      if (!isDeclaration(args)) continue;
      const brace = source.code.indexOf('{', close);
      if (brace < 0 || /;/.test(source.code.slice(close, brace))) continue;
      const body = source.code.slice(brace, closingBracket(source.code, brace));
      for (const ret of body.matchAll(/\breturn\s+([^;]+);/g)) {
        if (/^std::nullopt$|^\{\}$/.test(ret[1].trim())) continue;
        found.push({ source, expression: ret[1], line: lineOf(source.code, brace + ret.index) });
      }
    }
  }
  return found;
}

// Every call of a function name under src/, with its arguments. A source file that defines its
// own function of that name keeps its calls to itself.
function callsOf(sources, name, definedIn) {
  const calls = [];
  const definition = new RegExp(`^\\S[^\\n;]*\\b${name}\\s*\\(`, 'gm');
  const pattern = new RegExp(`(?<![\\w.>:])(?:\\w+::)*${name}\\s*(?:<[^<>;()]*>\\s*)?\\(`, 'g');
  for (const source of sources) {
    if (source !== definedIn && source.relative.endsWith('.cpp')) {
      const definesOwn = [...source.code.matchAll(definition)].some((m) =>
        isDeclaration(callArguments(source.code, m.index + m[0].length - 1).args),
      );
      if (definesOwn) continue;
    }
    for (const match of source.code.matchAll(pattern)) {
      const open = match.index + match[0].length - 1;
      const { args } = callArguments(source.code, open);
      if (isDeclaration(args)) continue;
      calls.push({ source, args, line: lineOf(source.code, match.index) });
    }
  }
  return calls;
}

function positionOfLine(code, line) {
  let index = 0;
  for (let l = 1; l < line; l += 1) index = code.indexOf('\n', index) + 1;
  return index;
}

export function collectErrorTexts(root) {
  const sources = readSources(root);
  const constants = readConstants(sources);
  const entries = new Map();
  const problems = [];
  const factoryPattern = new RegExp(
    `(?<![\\w.>])(?:db::|zelvorin::db::)?(${Object.keys(FACTORIES).join('|')})\\s*\\(`,
    'g',
  );

  // Follows the pieces of a text raised by `factory` at `line` of `source`: fixed pieces make
  // the text; a name that is a parameter of the function around is replaced, call by call, by
  // what each caller gives there; a name that a function's result fills is replaced by each text
  // that function returns.
  const follow = (
    factory,
    source,
    line,
    pieces,
    trail,
    origin = `src/${source.relative}:${line}`,
  ) => {
    const where = `src/${source.relative}:${line}`;
    let read;
    try {
      read = readPieces(constants, source, pieces);
    } catch (error) {
      problems.push(`${where}: ${error.message}`);
      return;
    }
    const names = read.filter((piece) => piece.name !== undefined).map((piece) => piece.name);
    const owner =
      names.length > 0 ? enclosingFunction(source, positionOfLine(source.code, line)) : null;
    const forwarded = owner ? names.filter((name) => owner.params.includes(name)) : [];
    const local = names.filter((name) => !forwarded.includes(name));
    // A name filled from a call on the site's own line: `if (auto failure = f(...)) ...(*failure)`.
    const siteLine = source.code.split('\n')[line - 1];
    for (const name of local) {
      const filled = new RegExp(
        `(?:\\bauto|\\bstd::string|\\bstd::optional<[^>]*>)\\s*[&*]?\\s*${name}\\s*=\\s*(?:\\w+::)*(\\w+)\\s*\\(`,
      ).exec(siteLine);
      if (!filled) continue;
      const returns = returnedTexts(sources, filled[1]);
      if (returns.length === 0) continue;
      for (const ret of returns) {
        const replaced = read.map((piece) => (piece.name === name ? { variable: true } : piece));
        const index = read.findIndex((piece) => piece.name === name);
        const before = replaced.slice(0, index).map(keepRead);
        const after = replaced.slice(index + 1).map(keepRead);
        const inner = readPieces(constants, ret.source, [{ expression: ret.expression }]);
        if (!inner.some((piece) => piece.text !== undefined)) {
          problems.push(
            `src/${ret.source.relative}:${ret.line}: ${filled[1]} returns a text with no fixed ` +
              `part, and ${where} raises it`,
          );
          continue;
        }
        follow(
          factory,
          source,
          line,
          [...before, ...inner.map(keepRead), ...after],
          [...trail, filled[1]],
          origin,
        );
      }
      return;
    }
    if (forwarded.length > 0 && trail.length < 8) {
      const calls = callsOf(sources, owner.name, source).filter(
        (call) => !(call.source === source && call.line === owner.line),
      );
      const given = calls.filter((call) =>
        forwarded.every((name) => call.args.length > owner.params.indexOf(name)),
      );
      if (given.length > 0) {
        for (const call of given) {
          const substituted = read.map((piece) =>
            piece.name !== undefined && forwarded.includes(piece.name)
              ? { expression: call.args[owner.params.indexOf(piece.name)] }
              : keepRead(piece),
          );
          follow(factory, call.source, call.line, substituted, [...trail, owner.name], origin);
        }
        return;
      }
      if (!read.some((piece) => piece.text !== undefined)) {
        problems.push(`${where}: ${owner.name} forwards "${forwarded[0]}" but nobody calls it`);
        return;
      }
    }
    const fixed = read.some((piece) => piece.text !== undefined);
    if (!fixed && factory !== 'DbError::sqlite') {
      problems.push(
        local.length > 0
          ? `${where}: the text of ${factory} is "${local.join('", "')}", neither a text ` +
              'constant nor a parameter of the function around it'
          : `${where}: the text of ${factory} has no fixed part; give it a constant or a literal`,
      );
      return;
    }
    const text = textOf(read);
    const key = `${factory}\u0000${text}`;
    if (!entries.has(key)) {
      entries.set(key, { factory, kind: FACTORIES[factory], text, where, via: trail, origin });
    }
  };

  for (const source of sources) {
    const { code, relative } = source;
    for (const match of code.matchAll(factoryPattern)) {
      const factory = match[1];
      const open = match.index + match[0].length - 1;
      const { args } = callArguments(code, open);
      if (isDeclaration(args) || args.length === 0) continue;
      follow(factory, source, lineOf(code, match.index), [{ expression: args[0] }], []);
    }
    if (!ERROR_FILES.has(relative)) {
      const bypass =
        /DbError::(?!sqlite\b|Kind\b)\w+\s*\(|(?<![\w.>])(?:db::)?(?:message_error|make_error)\s*\(/g;
      for (const match of code.matchAll(bypass)) {
        problems.push(
          `src/${relative}:${lineOf(code, match.index)}: "${match[0]}" makes a failure without ` +
            'a kind factory of core/error.hpp',
        );
      }
    }
  }
  return { entries: [...entries.values()], problems };
}

// A piece already read stays as it is when the pieces are read again in another file.
function keepRead(piece) {
  if (piece.name !== undefined) return { variable: true };
  return piece;
}

// ---- output ----

function cppString(text) {
  let out = '"';
  for (const c of text) {
    if (c === '"' || c === '\\') out += `\\${c}`;
    else if (c === '\n') out += '\\n';
    else if (c === '\t') out += '\\t';
    else out += c;
  }
  return `${out}"`;
}

function cppTable(entries) {
  const lines = [
    '// Generated by scripts/error_texts.mjs from the sources under src/; do not edit.',
    '// {factory name, factory, text ("…" for a variable part), where it is raised}',
  ];
  for (const entry of entries) {
    const factory =
      entry.factory === 'DbError::sqlite'
        ? '[](std::string_view text) { return ::zelvorin::db::DbError::sqlite(std::string(text)); }'
        : `[](std::string_view text) { return ::zelvorin::db::${entry.factory}(text); }`;
    const where = entry.via.length > 0 ? `${entry.where} via ${entry.via.join(', ')}` : entry.where;
    lines.push(
      `{${cppString(entry.factory)}, ${factory}, ${cppString(entry.text)}, ${cppString(where)}},`,
    );
  }
  return `${lines.join('\n')}\n`;
}

function report(problems) {
  if (problems.length === 0) return;
  console.error(problems.join('\n'));
  process.exit(1);
}

// Each planted fault must be reported; the copy without faults must pass.
function selfTest() {
  const plants = [
    [
      'core/settings.cpp',
      'void planted_a() { const std::string t = "x"; throw db::refused_error(t); }',
      'neither a text constant',
    ],
    [
      'core/settings.cpp',
      'void planted_b(int n) { throw db::busy_error(std::to_string(n)); }',
      'no fixed part',
    ],
    [
      'core/settings.cpp',
      'void planted_c(std::string_view text) { throw db::denied_error(text); }',
      'nobody calls it',
    ],
    [
      'money/cash.cpp',
      'void planted_d() { throw make_error(db::DbError::Kind::Pin, "x"); }',
      'without a kind factory',
    ],
    [
      'money/cash.cpp',
      'void planted_e() { throw db::message_error("x"); }',
      'without a kind factory',
    ],
  ];
  let failed = false;
  const clean = collectErrorTexts(repo);
  if (clean.problems.length > 0) {
    console.error(`the tree itself fails the check:\n${clean.problems.join('\n')}`);
    failed = true;
  }
  const forwarded = clean.entries.filter((entry) => entry.via.length > 0);
  if (clean.entries.length === 0 || forwarded.length === 0) {
    console.error('the tree yields no texts, or none through a forwarding function');
    failed = true;
  }
  for (const [file, code, expected] of plants) {
    const copy = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-error-texts-'));
    try {
      cpSync(path.join(repo, 'src'), path.join(copy, 'src'), { recursive: true });
      const target = path.join(copy, 'src', file);
      writeFileSync(target, `${readFileSync(target, 'utf8')}\n${code}\n`);
      const { problems } = collectErrorTexts(copy);
      if (
        !problems.some((problem) => problem.includes(`src/${file}:`) && problem.includes(expected))
      ) {
        console.error(
          `planted "${code}" was not reported as "${expected}":\n${problems.join('\n')}`,
        );
        failed = true;
      }
    } finally {
      rmSync(copy, { recursive: true, force: true });
    }
  }
  // A new text joins the collection with its kind, also when a function raises its caller's text.
  const joins = [
    ['void planted_g() { throw db::refused_error("eklenen ret metni"); }', 'RuleRefused'],
    [
      'void planted_h(std::string_view why) { throw db::denied_error(why); }\n' +
        'void planted_i() { planted_h("eklenen yetki metni"); }',
      'Denied',
    ],
  ];
  for (const [code, kind] of joins) {
    const copy = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-error-texts-'));
    try {
      cpSync(path.join(repo, 'src'), path.join(copy, 'src'), { recursive: true });
      const target = path.join(copy, 'src', 'money/cash.cpp');
      writeFileSync(target, `${readFileSync(target, 'utf8')}\n${code}\n`);
      const { entries, problems } = collectErrorTexts(copy);
      const text = /"(eklenen [^"]*)"/.exec(code)[1];
      if (problems.length > 0 || !entries.some((e) => e.text === text && e.kind === kind)) {
        console.error(`planted "${code}" did not join the collection as ${kind}`);
        failed = true;
      }
    } finally {
      rmSync(copy, { recursive: true, force: true });
    }
  }
  if (failed) process.exit(1);
  console.log(
    `error texts: ${clean.entries.length} texts (${forwarded.length} through forwarding ` +
      `functions), ${plants.length} planted faults reported, ${joins.length} planted texts collected`,
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const argv = process.argv.slice(2);
  const rootIndex = argv.indexOf('--root');
  const root = rootIndex >= 0 ? path.resolve(argv[rootIndex + 1]) : repo;
  if (argv.includes('--self-test')) {
    selfTest();
  } else {
    const { entries, problems } = collectErrorTexts(root);
    if (argv.includes('--json')) {
      console.log(JSON.stringify(entries, null, 1));
    } else if (argv.includes('--cpp')) {
      report(problems);
      const out = argv[argv.indexOf('--cpp') + 1];
      const table = cppTable(entries);
      let current = null;
      try {
        current = readFileSync(out, 'utf8');
      } catch {
        // Not written yet.
      }
      // Rewritten only when it changes, so that the test is not rebuilt for nothing.
      if (current !== table) {
        mkdirSync(path.dirname(out), { recursive: true });
        writeFileSync(out, table);
      }
    } else {
      report(problems);
      console.log(`error texts: ${entries.length} texts, every one from a kind factory`);
    }
  }
}
