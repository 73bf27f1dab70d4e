// The command API sits below the store: nothing under api/ imports the store, directly or through
// another file of the application, so that the API can be generated and tested on its own.

import { describe, expect, it } from "vitest";
import { reachedFrom } from "./importGraph";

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

// For each file under api/ that reaches the store, the chain of imports that leads there.
function storeReached(sources: Record<string, string>): string[] {
  const chains: string[] = [];
  for (const root of Object.keys(sources)
    .filter((path) => path.startsWith("api/"))
    .sort()) {
    const store = [...reachedFrom(root, sources)].find(([file]) => file.startsWith("store/"));
    if (store !== undefined) chains.push(store[1]);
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
