import { describe, expect, it } from "vitest";
import {
  appendGramDigit,
  formatGrams,
  gramsOf,
  removeLastGramDigit,
  weightPriceKurus,
} from "./weight";

function typeDigits(digits: string): string {
  return [...digits].reduce((text, d) => appendGramDigit(text, d), "");
}

describe("gram entry", () => {
  it("drops leading zeros, so a first 0 is never kept", () => {
    expect(typeDigits("0")).toBe("");
    expect(typeDigits("00250")).toBe("250");
    expect(typeDigits("1005")).toBe("1005");
  });

  it("refuses a seventh digit", () => {
    expect(typeDigits("1234567")).toBe("123456");
    expect(gramsOf(typeDigits("9999999"))).toBe(999999);
  });

  it("removes the last digit and reads an empty text as 0 grams", () => {
    expect(removeLastGramDigit("250")).toBe("25");
    expect(gramsOf(removeLastGramDigit("5"))).toBe(0);
  });
});

describe("weightPriceKurus", () => {
  it.each([
    [42000, 250, 10500],
    [1001, 500, 501], // 500.5 rounds up
    [999, 500, 500], // 499.5 rounds up
    [1001, 499, 499], // 499.499 rounds down
    [0, 1000, 0],
  ])("%i kuruş per kg for %i g is %i kuruş", (price, grams, expected) => {
    expect(weightPriceKurus(price, grams)).toBe(expected);
  });

  it("stays exact past the range of exact doubles", () => {
    // The product 9,999,899,950,100,499 has more digits than a double keeps; computed with
    // doubles it would round up to ...101.
    expect(weightPriceKurus(99_999_999_501, 99_999)).toBe(9_999_899_950_100);
  });
});

describe("formatGrams", () => {
  it("groups thousands the Turkish way", () => {
    expect(formatGrams(1250)).toBe("1.250 g");
    expect(formatGrams(0)).toBe("0 g");
  });
});
