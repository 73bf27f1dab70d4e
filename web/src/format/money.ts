// Money on screen and in input fields. Every amount is an integer count of kuruş.

const MINUS_SIGN = "\u2212";

function groupLira(lira: number): string {
  return String(lira).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

// "-" for a negative amount, the lira with "." between groups of three, ",", two kuruş digits,
// a space and "₺": 2500075 gives "25.000,75 ₺".
export function formatMoney(kurus: number): string {
  const whole = Math.trunc(kurus);
  const absolute = Math.abs(whole);
  const sign = whole < 0 ? "-" : "";
  return `${sign}${groupLira(Math.floor(absolute / 100))},${twoDigits(absolute % 100)} ₺`;
}

// A price difference: "" for none, otherwise "+" or "−" (U+2212) with whole lira alone when the
// kuruş part is 0 ("+5 ₺") or the full amount otherwise ("+5,50 ₺").
export function formatMoneyDelta(kurus: number): string {
  const whole = Math.trunc(kurus);
  if (whole === 0) return "";
  const absolute = Math.abs(whole);
  const sign = whole > 0 ? "+" : MINUS_SIGN;
  if (absolute % 100 === 0) return `${sign}${groupLira(absolute / 100)} ₺`;
  return sign + formatMoney(absolute);
}

export function withPriceDelta(label: string, kurus: number): string {
  const delta = formatMoneyDelta(kurus);
  return delta === "" ? label : `${label} ${delta}`;
}

// The absolute amount as an input field takes it back: "987,65", no grouping, no sign.
export function formatMoneyPlain(kurus: number): string {
  const absolute = Math.abs(Math.trunc(kurus));
  return `${Math.floor(absolute / 100)},${twoDigits(absolute % 100)}`;
}

const TYPED_AMOUNT = /^(\d{1,7})(?:[.,](\d{1,2}))?$/;

// An amount as typed: 1 to 7 lira digits, optionally "." or "," and one or two more digits (one
// digit counts as tenths). Grouping dots, signs, a third decimal or an eighth lira digit give
// null, so "1.234,50" is refused rather than read as some other amount.
export function parseMoney(text: string): number | null {
  const match = TYPED_AMOUNT.exec(text.trim());
  if (!match) return null;
  const lira = Number(match[1]);
  const fraction = match[2] ?? "";
  const kurus = fraction.length === 0 ? 0 : Number(fraction.padEnd(2, "0"));
  return lira * 100 + kurus;
}

export function parseMoneyOrZero(text: string): number | null {
  return text.trim() === "" ? 0 : parseMoney(text);
}

// The hint that amount fields show where the screens ask for it.
export const MONEY_HINT = "500 veya 500,50";
