import { describe, expect, it } from "vitest";
import {
  formatMoney,
  formatMoneyDelta,
  formatMoneyPlain,
  parseMoney,
  parseMoneyOrZero,
  withPriceDelta,
} from "./money";

describe("formatMoney", () => {
  it.each([
    [0, "0,00 ₺"],
    [5, "0,05 ₺"],
    [-5, "-0,05 ₺"],
    [123456, "1.234,56 ₺"],
    [2500075, "25.000,75 ₺"],
    [100000000, "1.000.000,00 ₺"],
    [-98765, "-987,65 ₺"],
    [1234.9, "12,34 ₺"],
    [-1234.9, "-12,34 ₺"],
  ])("%d kuruş shows as %s", (kurus, shown) => {
    expect(formatMoney(kurus)).toBe(shown);
  });
});

describe("formatMoneyDelta and withPriceDelta", () => {
  it.each([
    [0, ""],
    [500, "+5 ₺"],
    [550, "+5,50 ₺"],
    [1500, "+15 ₺"],
    [-250, "\u22122,50 ₺"],
    [-300, "\u22123 ₺"],
    [150000, "+1.500 ₺"],
  ])("%d kuruş shows as %j", (kurus, shown) => {
    expect(formatMoneyDelta(kurus)).toBe(shown);
  });

  it("adds the delta to a label only when there is one", () => {
    expect(withPriceDelta("Büyük Boy", 2500)).toBe("Büyük Boy +25 ₺");
    expect(withPriceDelta("Az Buzlu", 0)).toBe("Az Buzlu");
  });
});

describe("formatMoneyPlain", () => {
  it.each([
    [98765, "987,65"],
    [-98765, "987,65"],
    [123456789, "1234567,89"],
    [5, "0,05"],
  ])("%d kuruş prefills a field as %s", (kurus, shown) => {
    expect(formatMoneyPlain(kurus)).toBe(shown);
  });

  it("reads back through parseMoney unchanged", () => {
    for (const kurus of [0, 5, 50, 17050, 999999999]) {
      expect(parseMoney(formatMoneyPlain(kurus))).toBe(kurus);
    }
  });
});

describe("parseMoney", () => {
  it.each([
    ["500", 50000],
    ["500,5", 50050],
    ["500.50", 50050],
    ["170,5", 17050],
    [" 12 ", 1200],
    ["0,05", 5],
    ["0", 0],
    ["9999999,99", 999999999],
  ])("accepts %j as %d kuruş", (text, kurus) => {
    expect(parseMoney(text)).toBe(kurus);
  });

  it.each([
    "",
    "   ",
    "1.234,50",
    "9.876,50",
    "-5",
    "+5",
    "5,555",
    "12345678",
    "5,",
    ",5",
    "5 ,50",
    "12a",
    "1e3",
  ])("refuses %j", (text) => {
    expect(parseMoney(text)).toBeNull();
  });

  it("takes blank text as zero only in parseMoneyOrZero", () => {
    expect(parseMoneyOrZero("  ")).toBe(0);
    expect(parseMoneyOrZero("7,5")).toBe(750);
    expect(parseMoneyOrZero("1.234,50")).toBeNull();
  });
});
