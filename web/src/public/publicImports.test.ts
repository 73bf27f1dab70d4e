// The public pages come with the entry script, and the staff application in chunks that only its
// own addresses fetch; the public pages never reach its store, its command transport, its frame
// or the preview: a guest's phone must neither start nor download any of them.

import { describe, expect, it } from "vitest";
import { importedSpecifiers, reachedFrom } from "../importGraph";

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

// Every source a root reaches, each with the chain of imports that leads to it.
const reached = (root: string, dynamic = true) => reachedFrom(root, SOURCES, dynamic);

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
    expect(importedSpecifiers(entry)).toContain("./public/PublicPage");
    // The staff application comes in only through the entry's dynamic import.
    const staticImports = [...reached("main.tsx", false)]
      .filter(([file]) => FORBIDDEN.some((pattern) => pattern.test(file)))
      .map(([, chain]) => chain);
    expect(staticImports).toEqual([]);
    expect(importedSpecifiers(entry)).toContain("./staffEntry");
  });
});
