// Pure rules of the order's discount and customer dialogs: the discount's mode, value and PIN,
// the points a customer may spend on the order, and the customer button of the order's header.

import { formatMoney, formatMoneyPlain, parseMoney } from "../../format";

export type DiscountMode = "amount" | "percent";

export const QUICK_PERCENTS: readonly number[] = [5, 10, 15, 20, 50];
export const DISCOUNT_REASON = "kasa indirimi";
export const MANAGER_PIN_LENGTH = 4;
export const POINTS_FORMAT_TEXT = "Puanı 50 veya 50,25 biçiminde yaz";
export const NO_CUSTOMER_TEXT = "Adisyona bağlı müşteri yok";
export const NO_MATCH_TEXT = "Eşleşen müşteri yok.";
export const CUSTOMER_LIST_LIMIT = 50;

export const DISCOUNT_MODES: readonly (readonly [DiscountMode, string])[] = [
  ["amount", "Tutar (₺)"],
  ["percent", "Yüzde (%)"],
];

export function initialDiscountMode(order: { discount_percent: number }): DiscountMode {
  return order.discount_percent !== 0 ? "percent" : "amount";
}

// A percentage: one to three digits, at most 100.
export function parsePercent(text: string): number | null {
  if (!/^\d{1,3}$/.test(text)) return null;
  const value = Number(text);
  return value <= 100 ? value : null;
}

export function discountValue(mode: DiscountMode, text: string): number | null {
  return mode === "amount" ? parseMoney(text) : parsePercent(text.trim());
}

export function needsManagerPin(role: string | null | undefined): boolean {
  return role !== "ADMIN";
}

// What the PIN field keeps of a typed text: its digits, at most four.
export function pinDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, MANAGER_PIN_LENGTH);
}

export function canApplyDiscount(
  mode: DiscountMode,
  text: string,
  role: string | null | undefined,
  pin: string,
): boolean {
  if (discountValue(mode, text) === null) return false;
  return !needsManagerPin(role) || pin.length === MANAGER_PIN_LENGTH;
}

export function discountButtonLabel(mode: DiscountMode, text: string): string {
  return text !== "" && discountValue(mode, text) === 0 ? "İndirimi kaldır" : "İndirimi uygula";
}

export interface DiscountRequest {
  amountKurus: number;
  pin: string | null;
  percent: number | null;
}

export function discountRequest(
  mode: DiscountMode,
  text: string,
  role: string | null | undefined,
  pin: string,
): DiscountRequest | null {
  if (!canApplyDiscount(mode, text, role, pin)) return null;
  const value = discountValue(mode, text) ?? 0;
  return {
    amountKurus: mode === "amount" ? value : 0,
    pin: needsManagerPin(role) ? pin : null,
    percent: mode === "percent" ? value : null,
  };
}

// The points a customer may spend: no more than they hold, nor than the order still asks for
// (points it already uses count as still asked for).
export function usablePoints(
  customerPointsKurus: number,
  remainingKurus: number,
  orderPointsKurus: number,
): number {
  return Math.max(0, Math.min(customerPointsKurus, remainingKurus + orderPointsKurus));
}

export function mostPointsText(usableKurus: number): string {
  return formatMoneyPlain(usableKurus);
}

// The amount of points typed, or null when it does not read or is zero.
export function pointsAmount(text: string): number | null {
  const amount = parseMoney(text);
  return amount === null || amount === 0 ? null : amount;
}

export function removePointsLabel(pointsKurus: number): string {
  return `${formatMoney(pointsKurus)} puan kullanımını kaldır`;
}

// The customer button of the order's header: its name for screen readers and what it shows.
export function customerButton(customerName: string | null): {
  label: string;
  shown: string | null;
} {
  if (customerName === null) return { label: "Müşteri seç", shown: null };
  const blank = customerName.search(/\s/);
  return {
    label: `Müşteri ${customerName}`,
    shown: blank < 0 ? customerName : customerName.slice(0, blank),
  };
}
