// The rules of the digit keypad and the PIN entry, kept apart from the drawing so they can be
// tested on their own.

export const PIN_LENGTH = 4;
export const CLEAR_LABEL = "Temizle";
export const BACK_LABEL = "Son haneyi sil";

export type KeypadKey = { kind: "digit"; digit: string } | { kind: "clear" } | { kind: "back" };

// The 3 × 4 grid in reading order: 1 to 9, then clear, 0 and back.
export const KEYPAD_KEYS: readonly KeypadKey[] = [
  ..."123456789".split("").map((digit): KeypadKey => ({ kind: "digit", digit })),
  { kind: "clear" },
  { kind: "digit", digit: "0" },
  { kind: "back" },
];

// The digits after one key: a digit is appended while fewer than `maxLength` are entered, clear
// empties, back removes the last one.
export function applyKey(digits: string, key: KeypadKey, maxLength: number = PIN_LENGTH): string {
  switch (key.kind) {
    case "digit":
      return digits.length < maxLength ? digits + key.digit : digits;
    case "clear":
      return "";
    case "back":
      return digits.slice(0, -1);
  }
}

export interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

// What a keyboard key means to the PIN entry: a digit, back for Backspace, nothing for the rest
// and for every key held with Ctrl, Alt or Meta.
export function keypadKeyFor(event: KeyLike): KeypadKey | null {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  if (/^[0-9]$/.test(event.key)) return { kind: "digit", digit: event.key };
  if (event.key === "Backspace") return { kind: "back" };
  return null;
}

export function pinDotsLabel(count: number): string {
  return `${count} hane girildi`;
}
