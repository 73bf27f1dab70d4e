import { describe, expect, it } from "vitest";
import { reuseEqual } from "./reuse";

const table = (id: number, status = "EMPTY") => ({
  id,
  name: `Masa ${id}`,
  status,
  tags: ["pencere"],
});
const zone = (id: number, tables: ReturnType<typeof table>[]) => ({
  id,
  name: `Bölge ${id}`,
  tables,
});

describe("reuseEqual", () => {
  it("answers the held value itself for an answer equal throughout", () => {
    const held = [zone(1, [table(1), table(2)]), zone(2, [])];
    const fresh = JSON.parse(JSON.stringify(held));
    expect(reuseEqual(held, fresh)).toBe(held);
  });

  it("keeps every unchanged part and takes the changed ones", () => {
    const held = [zone(1, [table(1), table(2)]), zone(2, [table(3)])];
    const fresh = JSON.parse(JSON.stringify(held));
    fresh[0].tables[1].status = "OCCUPIED";
    const merged = reuseEqual(held, fresh);
    expect(merged).toEqual(fresh);
    expect(merged).not.toBe(held);
    expect(merged[0]).not.toBe(held[0]);
    expect(merged[0].tables[0]).toBe(held[0].tables[0]);
    expect(merged[0].tables[1]).not.toBe(held[0].tables[1]);
    expect(merged[0].tables[1].tags).toBe(held[0].tables[1].tags);
    expect(merged[1]).toBe(held[1]);
  });

  it("matches rows by id, so a row added in the middle keeps the rows after it", () => {
    const held = [table(1), table(3)];
    const fresh = [table(1), table(2), table(3)];
    const merged = reuseEqual(held, fresh);
    expect(merged).toEqual(fresh);
    expect(merged[0]).toBe(held[0]);
    expect(merged[2]).toBe(held[1]);
  });

  it("sees a new order of the same rows as a change", () => {
    const held = [table(1), table(2)];
    const merged = reuseEqual(held, [table(2), table(1)]);
    expect(merged).not.toBe(held);
    expect(merged.map((t) => t.id)).toEqual([2, 1]);
    expect(merged[0]).toBe(held[1]);
  });

  it.each([
    ["a removed row", [table(1), table(2)], [table(1)]],
    ["a removed key", { a: 1, b: 2 }, { a: 1 }],
    ["an added key", { a: 1 }, { a: 1, b: null }],
    ["null against an object", { a: { b: 1 } }, { a: null }],
    ["a number against a text", { a: 1 }, { a: "1" }],
    [
      "rows without ids",
      [[1, 2], [3]],
      [
        [1, 2],
        [3, 4],
      ],
    ],
    ["an empty list against none", { a: [] }, { a: null }],
  ])("sees %s as a change", (_, held, fresh) => {
    const merged = reuseEqual<unknown>(held, fresh);
    expect(merged).not.toBe(held);
    expect(merged).toEqual(fresh);
  });

  it("takes the fresh value when nothing was held", () => {
    const fresh = [table(1)];
    expect(reuseEqual<unknown>(undefined, fresh)).toBe(fresh);
    expect(reuseEqual<unknown>(null, fresh)).toBe(fresh);
  });
});
