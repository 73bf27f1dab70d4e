import { describe, expect, it } from "vitest";
import { firstPickable, searchProducts, searchTables } from "./search";

const zones = [
  { name: "Salon", tables: [{ name: "1" }, { name: "2" }] },
  { name: "Bahçe", tables: [{ name: "1" }, { name: "İskele" }] },
];

describe("searchTables", () => {
  it("matches on zone and table name together", () => {
    const hits = searchTables(zones, "bahçe 1");
    expect(hits.map((h) => `${h.zone.name}/${h.table.name}`)).toEqual(["Bahçe/1"]);
  });

  it("uses Turkish case rules for the dotted and dotless i", () => {
    expect(searchTables(zones, "  İSKELE ").map((h) => h.table.name)).toEqual(["İskele"]);
    expect(searchTables(zones, "iskele").map((h) => h.table.name)).toEqual(["İskele"]);
    // Under Turkish rules a capital I is the dotless ı, so it does not find "İskele".
    expect(searchTables(zones, "ISKELE")).toEqual([]);
  });

  it("lists every table zone by zone for an empty query", () => {
    expect(searchTables(zones, "").map((h) => `${h.zone.name}/${h.table.name}`)).toEqual([
      "Salon/1",
      "Salon/2",
      "Bahçe/1",
      "Bahçe/İskele",
    ]);
  });
});

describe("searchProducts", () => {
  const menu = [
    {
      name: "Kahve",
      products: [
        { name: "Türk Kahvesi", track_stock: true, stock_qty: 0 },
        { name: "Filtre Kahve", track_stock: false, stock_qty: 0 },
      ],
    },
    { name: "Tatlı", products: [{ name: "Kahveli Pasta", track_stock: true, stock_qty: 2 }] },
  ];

  it("marks products that track stock and have none left as sold out", () => {
    const hits = searchProducts(menu, "kahve");
    expect(hits.map((h) => [h.product.name, h.soldOut])).toEqual([
      ["Türk Kahvesi", true],
      ["Filtre Kahve", false],
      ["Kahveli Pasta", false],
    ]);
  });

  it("picks the first row that is not sold out on Enter, and nothing for an empty query", () => {
    const hits = searchProducts(menu, "kahve");
    expect(firstPickable(hits, "kahve", (h) => !h.soldOut)?.product.name).toBe("Filtre Kahve");
    expect(firstPickable(searchProducts(menu, ""), "  ", (h) => !h.soldOut)).toBeNull();
  });
});
