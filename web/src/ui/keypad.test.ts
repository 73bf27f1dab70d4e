import { describe, expect, it } from "vitest";
import { applyKey, KEYPAD_KEYS, keypadKeyFor, pinDotsLabel, type KeypadKey } from "./keypad";

const digit = (d: string): KeypadKey => ({ kind: "digit", digit: d });
const press = (keys: KeypadKey[], maxLength?: number) =>
  keys.reduce((digits, key) => applyKey(digits, key, maxLength), "");

describe("keypad", () => {
  it("lays out 1 to 9, then clear, 0 and back", () => {
    expect(KEYPAD_KEYS.map((key) => (key.kind === "digit" ? key.digit : key.kind))).toEqual([
      "1",
      "2",
      "3",
      "4",
      "5",
      "6",
      "7",
      "8",
      "9",
      "clear",
      "0",
      "back",
    ]);
  });

  it("removes the last digit with back: 1, 2, 5 then back leaves 12", () => {
    expect(press([digit("1"), digit("2"), digit("5"), { kind: "back" }])).toBe("12");
  });

  it("takes at most four digits of a PIN and drops the fifth", () => {
    expect(press(["1", "2", "3", "4", "5"].map(digit))).toBe("1234");
  });

  it("clears everything, and back on nothing stays empty", () => {
    expect(press([digit("7"), digit("8"), { kind: "clear" }])).toBe("");
    expect(press([{ kind: "back" }])).toBe("");
  });

  it("honours a longer limit for amounts", () => {
    expect(press(["1", "2", "3", "4", "5", "6"].map(digit), 10)).toBe("123456");
  });
});

describe("keyboard on the PIN entry", () => {
  it.each([
    [{ key: "7" }, digit("7")],
    [{ key: "Backspace" }, { kind: "back" }],
    [{ key: "a" }, null],
    [{ key: "Enter" }, null],
    [{ key: "7", ctrlKey: true }, null],
    [{ key: "7", altKey: true }, null],
    [{ key: "Backspace", metaKey: true }, null],
  ])("%j means %j", (event, meaning) => {
    expect(keypadKeyFor(event)).toEqual(meaning);
  });

  it("labels the dots by the number entered", () => {
    expect(pinDotsLabel(3)).toBe("3 hane girildi");
  });
});
