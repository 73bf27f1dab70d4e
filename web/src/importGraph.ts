// The import graph of the application's sources, for the tests that keep its layers apart: the
// specifiers a source imports, the source a relative specifier names, and every source a root
// reaches with the chain of imports that leads there. Sources are given by their path below src/
// ("api/commands.ts") with their text.

export type Sources = Record<string, string>;

const STATIC_IMPORTS = [
  /\b(?:import|export)\b[^;'"]*?\bfrom\s*["']([^"']+)["']/g,
  /\bimport\s*["']([^"']+)["']/g,
];
const DYNAMIC_IMPORT = /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g;

function withoutComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
}

// The specifiers a source imports: static imports and re-exports (types included), side-effect
// imports and, unless left out, dynamic imports.
export function importedSpecifiers(text: string, dynamic = true): string[] {
  const code = withoutComments(text);
  const found: string[] = [];
  for (const pattern of dynamic ? [...STATIC_IMPORTS, DYNAMIC_IMPORT] : STATIC_IMPORTS)
    for (const match of code.matchAll(pattern)) found.push(match[1]);
  return found;
}

// The source a relative specifier of `from` names, or null for a package or a file that is not
// among the sources (a style sheet).
export function resolveImport(from: string, specifier: string, sources: Sources): string | null {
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

// Every source the root reaches, in the order they are found (nearest first), each with the
// chain of imports that leads to it ("a.ts -> b.ts").
export function reachedFrom(root: string, sources: Sources, dynamic = true): Map<string, string> {
  const via = new Map<string, string>([[root, root]]);
  const queue = [root];
  while (queue.length > 0) {
    const file = queue.shift()!;
    for (const specifier of importedSpecifiers(sources[file], dynamic)) {
      const target = resolveImport(file, specifier, sources);
      if (target === null || via.has(target)) continue;
      via.set(target, `${via.get(file)} -> ${target}`);
      queue.push(target);
    }
  }
  return via;
}
