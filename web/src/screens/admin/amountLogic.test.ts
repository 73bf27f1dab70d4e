import { describe, expect, it } from "vitest";
import { positiveAmount } from "./amountLogic";

describe("a typed amount", () => {
  it.each([
    ["0", null],
    ["0,00", null],
    ["1.234,50", null],
    ["", null],
    ["100", 10_000],
    ["100,5", 10_050],
    ["100,50", 10_050],
  ])("%s reads %s", (text, kurus) => {
    expect(positiveAmount(text)).toBe(kurus);
  });
});
