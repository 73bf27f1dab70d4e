// The command API sits below the store: nothing under api/ imports the store, directly or through
// another file of the application, so that the API can be generated and tested on its own.

import { describe, expect, it } from "vitest";

// Every source of the application by its path below src/ ("api/commands.ts").
const SOURCES: Record<string, string> = Object.fromEntries(
  Object.entries(
    import.meta.glob<string>(["./**/*.ts", "./**/*.tsx"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  ).map(([path, text]) => [path.slice(2), text]),
);

function withoutComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
}

// The specifiers a source imports: static imports and re-exports (types included), side-effect
// imports and dynamic imports.
function importedSpecifiers(text: string): string[] {
  const code = withoutComments(text);
  const found: string[] = [];
  for (const pattern of [
    /\b(?:import|export)\b[^;'"]*?\bfrom\s*["']([^"']+)["']/g,
    /\bimport\s*["']([^"']+)["']/g,
    /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g,
  ]) {
    for (const match of code.matchAll(pattern)) found.push(match[1]);
  }
  return found;
}

// The source file a relative specifier of `from` names, or null for a package or a file that
// is not among the sources (a style sheet).
function resolve(from: string, specifier: string, sources: Record<string, string>): string | null {
  if (!specifier.startsWith(".")) return null;
  const parts = from.split("/").slice(0, -1);
  for (const part of specifier.split("/")) {
    if (part === "..") parts.pop();
    else if (part !== ".") parts.push(part);
  }
  const base = parts.join("/");
  for (const candidate of [
    base,
    `${base}.ts`,
    `${base}.tsx`,
    `${base}/index.ts`,
    `${base}/index.tsx`,
  ])
    if (candidate in sources) return candidate;
  return null;
}

// For each file under api/ that reaches the store, the chain of imports that leads there.
function storeReached(sources: Record<string, string>): string[] {
  const chains: string[] = [];
  for (const root of Object.keys(sources)
    .filter((path) => path.startsWith("api/"))
    .sort()) {
    const via = new Map<string, string>([[root, root]]);
    const queue = [root];
    while (queue.length > 0) {
      const file = queue.shift()!;
      if (file.startsWith("store/")) {
        chains.push(via.get(file)!);
        break;
      }
      for (const specifier of importedSpecifiers(sources[file])) {
        const target = resolve(file, specifier, sources);
        if (target === null || via.has(target)) continue;
        via.set(target, `${via.get(file)} -> ${target}`);
        queue.push(target);
      }
    }
  }
  return chains;
}

describe("the command API's imports", () => {
  it("never reach the store", () => {
    expect(Object.keys(SOURCES)).toContain("api/commands.ts");
    expect(Object.keys(SOURCES)).toContain("store/core.ts");
    expect(storeReached(SOURCES)).toEqual([]);
  });

  const planted = (text: string, more: Record<string, string> = {}) => ({
    "api/commands.ts": 'import { callCommand } from "./transport";\n',
    "api/transport.ts": "export const callCommand = 1;\n",
    "store/index.ts": 'export * from "./core";\n',
    "store/core.ts": "export const state = 1;\n",
    "api/planted.ts": text,
    ...more,
  });

  it.each([
    ["an import of the store's index", 'import { getState } from "../store";', "store/index.ts"],
    ["an import of a store file", "import { getState } from '../store/core';", "store/core.ts"],
    ["a type import", 'import type { StoreState } from "../store/core";', "store/core.ts"],
    ["a re-export", 'export * from "../store";', "store/index.ts"],
    ["a named re-export", 'export { getState } from "../store/core";', "store/core.ts"],
    ["a side-effect import", 'import "../store/core";', "store/core.ts"],
    ["a dynamic import", 'const later = () => import("../store/core");', "store/core.ts"],
    [
      "an import over several lines",
      'import {\n  getState,\n  setState,\n} from "../store/core";\n',
      "store/core.ts",
    ],
  ])("catch %s", (_, text, reached) => {
    expect(storeReached(planted(text))).toEqual([`api/planted.ts -> ${reached}`]);
  });

  it("catch the store reached through another file", () => {
    const sources = planted('import { money } from "../format/money";', {
      "format/money.ts": 'import { state } from "../store/core";\nexport const money = state;',
    });
    expect(storeReached(sources)).toEqual(["api/planted.ts -> format/money.ts -> store/core.ts"]);
  });

  it.each([
    ["imports within the API", 'import { callCommand } from "./transport";'],
    ["packages", 'import { useState } from "react";'],
    ["a comment", '// moved from "../store/core"\n/* import { x } from "../store"; */'],
    ["a folder whose name starts like it", 'import { x } from "../storage/x";'],
  ])("leave alone %s", (_, text) => {
    expect(storeReached(planted(text, { "storage/x.ts": "export const x = 1;" }))).toEqual([]);
  });
});
