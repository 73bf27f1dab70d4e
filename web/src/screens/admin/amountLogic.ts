// Amounts typed on the administration pages (payments, expenses, collections, gift cards): a
// positive amount in kuruş, and the text shown when the field does not read as one.

import { parseMoney } from "../../format";

export const AMOUNT_FORMAT_TEXT = "Tutarı 100 veya 100,50 biçiminde yaz";

// The typed amount in kuruş, or null when it does not read or is 0.
export function positiveAmount(text: string): number | null {
  const amount = parseMoney(text);
  return amount === null || amount === 0 ? null : amount;
}
