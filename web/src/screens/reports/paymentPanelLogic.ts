// Rules of the payment panel under a closed order of the day-end report: the method labels, which
// button a payment offers, what the form prefills and when it may send.

import type { PaymentMethod, StaffRole } from "../../api/types";
import { formatMoneyPlain, parseMoney } from "../../format";

// The labels of the payment methods, written with a capital "K". Other screens that list
// payments (the customer card, the activity records) read them from here.
export const PAYMENT_METHOD_LABELS: Readonly<Record<PaymentMethod, string>> = {
  CASH: "Nakit",
  CARD: "Kredi Kartı",
  MEAL_CARD: "Yemek Kartı",
  ACCOUNT: "Veresiye",
  GIFT_CARD: "Hediye Kartı",
  ONLINE: "Online",
};

// The label of a method code; any other text comes back unchanged.
export function paymentMethodLabel(code: string): string {
  return Object.hasOwn(PAYMENT_METHOD_LABELS, code)
    ? PAYMENT_METHOD_LABELS[code as PaymentMethod]
    : code;
}

// Account and gift-card payments carry a booking with the customer and are never corrected.
const NEVER_CORRECTED: readonly string[] = ["ACCOUNT", "GIFT_CARD"];

export const CORRECTION_TARGETS: readonly PaymentMethod[] = ["CASH", "CARD", "MEAL_CARD", "ONLINE"];

export const PANEL_FAILED_TEXT = "işlem tamamlanamadı";
export const NO_RESTOCK_TEXT = "Stok geri eklenmez.";
export const REASON_LABEL = "Gerekçe";
export const REASON_MAX = 80;
export const MANAGER_PIN_LABEL = "Yönetici PIN";
export const REFUND_AMOUNT_LABEL = "İade tutarı";

export type PanelMode = "fix" | "refund";

export interface PaymentLike {
  id: number;
  method: string;
  amount_kurus: number;
  refunded_kurus: number;
}

export function refundableRest(payment: PaymentLike): number {
  return payment.amount_kurus - payment.refunded_kurus;
}

// The buttons at the right of a payment row, in their order.
export function paymentButtons(payment: PaymentLike): PanelMode[] {
  const modes: PanelMode[] = [];
  if (payment.refunded_kurus === 0 && !NEVER_CORRECTED.includes(payment.method)) modes.push("fix");
  if (refundableRest(payment) > 0) modes.push("refund");
  return modes;
}

// The chips of a correction: every target but the payment's own method.
export function correctionTargets(method: string): PaymentMethod[] {
  return CORRECTION_TARGETS.filter((target) => target !== method);
}

export function refundPrefill(payment: PaymentLike): string {
  return formatMoneyPlain(Math.max(0, refundableRest(payment)));
}

const REFUND_HINTS: Readonly<Record<string, string>> = {
  CASH: "Nakdi kasadan ver. Beklenen kasa tutarı düşer.",
  ACCOUNT: "Müşterinin veresiye borcundan düşer.",
  GIFT_CARD: "Tutar hediye kartına geri yüklenir.",
  ONLINE: "Online iadeyi platformdan yap; burası yalnız kaydı tutar.",
};
const CARD_REFUND_HINT = "Kart iadesini ayrıca POS cihazından yap; burası yalnız kaydı tutar.";

export function refundHint(method: string): string {
  const hint = Object.hasOwn(REFUND_HINTS, method) ? REFUND_HINTS[method] : CARD_REFUND_HINT;
  return `${hint} ${NO_RESTOCK_TEXT}`;
}

// What the manager PIN field keeps of the typed text: its digits, at most four.
export function managerPinInput(text: string): string {
  return text.replace(/\D/g, "").slice(0, 4);
}

export function needsManagerPin(role: StaffRole | null | undefined): boolean {
  return role !== "ADMIN";
}

export interface PanelForm {
  mode: PanelMode;
  target: PaymentMethod | null;
  amountText: string;
  reason: string;
  pin: string;
  busy: boolean;
}

// The kuruş a refund form would send, or null while the amount cannot be read or is 0.
export function refundAmount(amountText: string): number | null {
  const amount = parseMoney(amountText);
  return amount === null || amount <= 0 ? null : amount;
}

export function canSubmit(form: PanelForm, role: StaffRole | null | undefined): boolean {
  if (form.busy || form.reason.trim() === "") return false;
  if (needsManagerPin(role) && !/^\d{4}$/.test(form.pin)) return false;
  return form.mode === "fix" ? form.target !== null : refundAmount(form.amountText) !== null;
}

// The manager PIN as it travels: null for an administrator, else the digits typed.
export function managerPinArgument(form: PanelForm, role: StaffRole | null | undefined) {
  return needsManagerPin(role) ? form.pin : null;
}
