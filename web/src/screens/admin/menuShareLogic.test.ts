import { describe, expect, it } from "vitest";
import {
  changedRows,
  importText,
  kindLabel,
  menuSourceText,
  translatedCount,
  type TranslationRow,
} from "./menuShareLogic";

function row(ref: number, name = "", description = ""): TranslationRow {
  return {
    kind: "PRODUCT",
    ref_id: ref,
    source: `Ürün ${ref}`,
    source_description: "",
    name,
    description,
  };
}

describe("the translation rows", () => {
  const loaded = [row(1, "Tea"), row(2), row(3, "Cake", "Sweet")];

  it("count the rows with a name", () => {
    expect(translatedCount(loaded)).toBe("2 / 3 çevrildi");
    expect(translatedCount([row(1, "  ")])).toBe("0 / 1 çevrildi");
  });

  it.each([
    ["nothing changed", loaded, []],
    ["a name added", [row(1, "Tea"), row(2, "Coffee"), row(3, "Cake", "Sweet")], [2]],
    ["a description changed", [row(1, "Tea"), row(2), row(3, "Cake", "Very sweet")], [3]],
    ["a row emptied", [row(1), row(2), row(3, "Cake", "Sweet")], [1]],
  ])("with %s keep %j", (_, working, refs) => {
    expect(changedRows(working, loaded).map((r) => r.ref_id)).toEqual(refs);
  });

  it.each([
    ["CATEGORY", "Kategori"],
    ["GROUP", "Seçenek grubu"],
    ["PORTION", "Porsiyon"],
    ["OTHER", "OTHER"],
  ])("label the kind %s as %s", (kind, label) => {
    expect(kindLabel(kind)).toBe(label);
  });
});

describe("the shared menu", () => {
  it("names the published menu's branch and time, or its absence", () => {
    expect(menuSourceText(null)).toBe("Klasörde yayımlanmış menü yok.");
    expect(menuSourceText({ branch: "Moda", published_at: 1767225600 })).toMatch(
      /^Klasördeki menü: Moda · 1 Oca 03:00$/,
    );
  });

  it("reports what an import did", () => {
    expect(importText({ added: 2, updated: 5, hidden: 1 })).toBe(
      "2 ürün eklendi, 5 güncellendi, 1 satıştan kalktı",
    );
  });
});
