// Pure rules of the customer card and the gift-card page: how a move and a card code read.

import { formatMoney } from "../../../format";
import { paymentMethodLabel } from "../../reports/paymentPanelLogic";
import type { Customer } from "../../customers/customerLogic";

export const SAVED_TEXT = "Kaydedildi";

export type Method = "CASH" | "CARD";

export const METHODS: ReadonlyArray<readonly [Method, string]> = [
  ["CASH", "Nakit"],
  ["CARD", "Kart"],
];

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

export function moveTitle(move: CustomerMove): string {
  return `${move.kind === "POINTS" ? "Puan" : "Veresiye"} · ${move.reason}`;
}

export function moveDetail(move: CustomerMove, formatTime: (unix: number) => string): string {
  let text = formatTime(move.created_at);
  if (move.order_id !== null) text += ` · No ${move.order_id}`;
  if (move.method) text += ` · ${paymentMethodLabel(move.method)}`;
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
