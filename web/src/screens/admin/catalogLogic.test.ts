import { describe, expect, it } from "vitest";
import type { Category, Product } from "../../api/types";
import {
  deltaFieldText,
  noMatchText,
  parseDelta,
  searchCatalog,
  sortOrderDigits,
  stockNumber,
} from "./catalogLogic";

function product(id: number, name: string): Product {
  return {
    id,
    category_id: 1,
    name,
    price_kurus: 1000,
    vat_rate: 10,
    is_active: true,
    track_stock: false,
    stock_qty: 0,
  };
}

function category(id: number, name: string, products: Product[]): Category {
  return { id, name, color_hex: "#C4784A", printer_target: "BAR", sort_order: id, products };
}

const catalog = [
  category(1, "Sıcak", [product(1, "Irmak Çayı"), product(2, "Limonlu İçecek")]),
  category(2, "Tatlı", [product(3, "Islak Kek"), product(4, "Sütlaç")]),
  category(3, "Boş", []),
];

describe("the product search", () => {
  it.each([
    ["", [1, 2, 3, 4]],
    ["  ", [1, 2, 3, 4]],
    ["İ", [2]],
    ["i", [2]],
    ["I", [1, 3]],
    ["ı", [1, 3]],
    ["KEK", [3]],
    ["sütlaç ", [4]],
    ["yok", []],
  ])("for %j finds the products %j", (search, ids) => {
    const sections = searchCatalog(catalog, search);
    expect(sections.flatMap((s) => s.products.map((p) => p.id))).toEqual(ids);
    expect(sections.every((s) => s.products.length > 0)).toBe(true);
  });

  it.each([
    ["", "Henüz ürün yok."],
    ["zz", "“zz” bulunamadı."],
  ])("with nothing found for %j says %s", (search, text) => {
    expect(noMatchText(search)).toBe(text);
  });
});

describe("the modifier's price difference", () => {
  it.each([
    ["-2,50", -250],
    ["\u22122,50", -250],
    ["+3", 300],
    [" 30,5 ", 3050],
    ["0", 0],
    ["", null],
    ["--2", null],
    ["1.234,50", null],
    ["30,505", null],
  ])("reads %j as %j", (text, kurus) => {
    expect(parseDelta(text)).toBe(kurus);
  });

  it.each([
    [500, "5,00"],
    [-250, "-2,50"],
    [0, "0,00"],
  ])("shows %i as %s", (kurus, text) => {
    expect(deltaFieldText(kurus)).toBe(text);
  });
});

describe("the small field readers", () => {
  it.each([
    ["12", 12],
    ["", 0],
    ["abc", 0],
    ["2.5", 2.5],
  ])("stock %j counts as %d", (text, value) => {
    expect(stockNumber(text)).toBe(value);
  });

  it.each([
    ["12a3", "123"],
    ["123456", "1234"],
  ])("sort order %j keeps %j", (text, digits) => {
    expect(sortOrderDigits(text)).toBe(digits);
  });
});
