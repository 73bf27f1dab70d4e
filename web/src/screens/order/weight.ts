// The weight dialog's gram entry and the price of a weighed product.

export const MAX_GRAM_DIGITS = 6;

// A digit is taken only while fewer than six are typed, and leading zeros are dropped, so the
// text always reads as the grams themselves.
export function appendGramDigit(text: string, digit: string): string {
  if (!/^[0-9]$/.test(digit) || text.length >= MAX_GRAM_DIGITS) return text;
  return (text + digit).replace(/^0+/, "");
}

export function removeLastGramDigit(text: string): string {
  return text.slice(0, -1);
}

export function gramsOf(text: string): number {
  return text === "" ? 0 : Number.parseInt(text, 10);
}

// Price per kilogram times grams over 1000, rounded to the nearest kuruş with halves upwards.
// BigInt keeps the product exact where it passes the range of exact doubles.
export function weightPriceKurus(pricePerKgKurus: number, grams: number): number {
  const product = BigInt(Math.trunc(pricePerKgKurus)) * BigInt(Math.trunc(grams));
  const half = 500n;
  const rounded = product >= 0n ? (product + half) / 1000n : -((-product + half - 1n) / 1000n);
  return Number(rounded);
}

const gramFormat = new Intl.NumberFormat("tr-TR", { useGrouping: true, maximumFractionDigits: 0 });

export function formatGrams(grams: number): string {
  return `${gramFormat.format(grams)} g`;
}
