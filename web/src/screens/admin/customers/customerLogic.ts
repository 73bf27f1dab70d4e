// Pure rules of the customer card and the gift-card page: how a move and a card code read, and
// how the typed amounts are checked.

import { formatMoney, parseMoney } from "../../../format";
import type { Customer } from "../../customers/customerLogic";

export const AMOUNT_FORMAT_TEXT = "Tutarı 100 veya 100,50 biçiminde yaz";
export const SAVED_TEXT = "Kaydedildi";

export type Method = "CASH" | "CARD";

export const METHODS: ReadonlyArray<readonly [Method, string]> = [
  ["CASH", "Nakit"],
  ["CARD", "Kart"],
];

// The labels of payment methods as the customer card names them.
export const PAYMENT_METHOD_LABELS: Readonly<Record<string, string>> = {
  CASH: "Nakit",
  CARD: "Kredi Kartı",
  MEAL_CARD: "Yemek Kartı",
  ACCOUNT: "Veresiye",
  GIFT_CARD: "Hediye Kartı",
  ONLINE: "Online",
};

export interface CustomerMove {
  id: number;
  kind: string;
  reason: string;
  created_at: number;
  order_id: number | null;
  method: string | null;
  staff_name: string | null;
  delta_kurus: number;
}

export interface CustomerCardData {
  customer: Customer & { points_kurus: number; debt_kurus: number };
  moves: CustomerMove[];
  orders: Array<{ id: number; closed_at: number; net_kurus: number }>;
}

export interface GiftCard {
  id: number;
  code: string;
  created_at: number;
  note: string;
  balance_kurus: number;
}

export function positiveAmount(text: string): number | null {
  const amount = parseMoney(text);
  return amount === null || amount === 0 ? null : amount;
}

export function moveTitle(move: CustomerMove): string {
  return `${move.kind === "POINTS" ? "Puan" : "Veresiye"} · ${move.reason}`;
}

export function moveDetail(move: CustomerMove, formatTime: (unix: number) => string): string {
  let text = formatTime(move.created_at);
  if (move.order_id !== null) text += ` · No ${move.order_id}`;
  if (move.method) text += ` · ${PAYMENT_METHOD_LABELS[move.method] ?? move.method}`;
  if (move.staff_name) text += ` · ${move.staff_name}`;
  return text;
}

export function signedMoney(kurus: number): string {
  return kurus > 0 ? `+${formatMoney(kurus)}` : formatMoney(kurus);
}

// A card code in groups of four characters.
export function groupedCode(code: string): string {
  return (code.match(/.{1,4}/g) ?? []).join(" ");
}

export function giftNotice(code: string, balanceKurus: number): string {
  return `Kart kodu ${code} · bakiye ${formatMoney(balanceKurus)}`;
}

export function collectedText(kurus: number): string {
  return `${formatMoney(kurus)} tahsil edildi`;
}

export function isActive(customer: { is_active: boolean | number }): boolean {
  return customer.is_active === true || customer.is_active === 1;
}
