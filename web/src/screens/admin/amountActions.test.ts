import { beforeEach, describe, expect, it } from "vitest";
import { getState, resetStore } from "../../store/core";
import { typedAmount } from "./amountActions";
import { AMOUNT_FORMAT_TEXT, positiveAmount } from "./amountLogic";

beforeEach(() => resetStore(0));

describe("the amount typed before a send", () => {
  it.each(["", "0", "0,00", "abc", "1.234,50", "-5"])("%j shows the format text", (text) => {
    expect(typedAmount(text)).toBeNull();
    expect(getState().error).toBe(AMOUNT_FORMAT_TEXT);
  });

  it.each(["100", "100,5", "0,01", "2500"])("%j reads as its kuruş and shows nothing", (text) => {
    expect(typedAmount(text)).toBe(positiveAmount(text));
    expect(typedAmount(text)).toBeGreaterThan(0);
    expect(getState().error).toBeNull();
  });
});
