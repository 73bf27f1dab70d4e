// The public pages live in the same bundle as the staff application but never reach its store,
// its command transport, its frame or the preview: a guest's phone must not start any of them.

import { describe, expect, it } from "vitest";

const SOURCES: Record<string, string> = Object.fromEntries(
  Object.entries(
    import.meta.glob<string>(["/src/**/*.ts", "/src/**/*.tsx", "!/src/**/*.test.*"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  ).map(([path, text]) => [path.slice("/src/".length), text]),
);

const FORBIDDEN = [/^store\//, /^api\//, /^app\/(?!route\.ts$)/, /^preview\//, /^staffEntry\.tsx$/];

const STATIC_IMPORTS = [
  /\b(?:import|export)\b[^;'"]*?\bfrom\s*["']([^"']+)["']/g,
  /\bimport\s*["']([^"']+)["']/g,
];
const DYNAMIC_IMPORT = /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g;

function imports(text: string, dynamic = true): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
  const found: string[] = [];
  for (const pattern of dynamic ? [...STATIC_IMPORTS, DYNAMIC_IMPORT] : STATIC_IMPORTS)
    for (const match of code.matchAll(pattern)) found.push(match[1]);
  return found;
}

function resolve(from: string, specifier: string): string | null {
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
    if (candidate in SOURCES) return candidate;
  return null;
}

// Every source a root reaches, each with the chain of imports that leads to it.
function reached(root: string, dynamic = true): Map<string, string> {
  const via = new Map<string, string>([[root, root]]);
  const queue = [root];
  while (queue.length > 0) {
    const file = queue.shift()!;
    for (const specifier of imports(SOURCES[file], dynamic)) {
      const target = resolve(file, specifier);
      if (target === null || via.has(target)) continue;
      via.set(target, `${via.get(file)} -> ${target}`);
      queue.push(target);
    }
  }
  return via;
}

describe("the public pages' imports", () => {
  it("never reach the staff application's store, transport, frame or preview", () => {
    expect(Object.keys(SOURCES)).toContain("public/PublicPage.tsx");
    const chains = [...reached("public/PublicPage.tsx")]
      .filter(([file]) => FORBIDDEN.some((pattern) => pattern.test(file)))
      .map(([, chain]) => chain);
    expect(chains).toEqual([]);
  });

  it("are what the entry shows without loading the staff application first", () => {
    const entry = SOURCES["main.tsx"];
    expect(imports(entry)).toContain("./public/PublicPage");
    // The staff application comes in only through the entry's dynamic import.
    const staticImports = [...reached("main.tsx", false)]
      .filter(([file]) => FORBIDDEN.some((pattern) => pattern.test(file)))
      .map(([, chain]) => chain);
    expect(staticImports).toEqual([]);
    expect(imports(entry)).toContain("./staffEntry");
  });
});
