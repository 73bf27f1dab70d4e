// Pure rules of the cash sheet: when the session counts as open, which form a member sees, when
// the buttons may send, and the texts that confirm a close or a move.

import { formatMinutes, formatMoney, minutesSince, parseMoney } from "../../format";

export type MoveKind = "IN" | "OUT";

export const MOVE_CHIPS: readonly { value: MoveKind; label: string }[] = [
  { value: "IN", label: "Giriş" },
  { value: "OUT", label: "Çıkış" },
];

export const WAITER_CASH_TEXT = "Kasayı kasiyer veya yönetici açar.";
export const CLOSED_SUBTITLE = "Nakit almak için önce kasayı aç";
export const MOVE_FAILED_TEXT = "hareket yazılamadı";
export const MOVES_FAILED_TEXT = "kasa hareketi alınamadı";
export const DRAWER_OPENED_TEXT = "Çekmece açıldı";
export const MOVES_LIMIT = 20;

export interface CashStatusLike {
  session: { status: string } | null;
}

export function isSessionOpen(cash: CashStatusLike): boolean {
  return cash.session !== null && cash.session.status === "OPEN";
}

export function sheetTitle(cash: CashStatusLike): string {
  return isSessionOpen(cash) ? "Kasa açık" : "Kasa kapalı";
}

// Only a cashier or an administrator counts money in or out; a waiter sees the sheet's shift
// panel and the note instead.
export function handlesCash(role: string | null | undefined): boolean {
  return role === "ADMIN" || role === "CASHIER";
}

// The open and close buttons send only an amount that reads; 0 opens a session without float.
export function sessionAmount(text: string): number | null {
  return parseMoney(text);
}

export function closeConfirmation(differenceKurus: number): string {
  return differenceKurus === 0
    ? "Kasa kapandı, fark yok"
    : `Kasa kapandı, fark ${formatMoney(differenceKurus)}`;
}

// A move needs at least one kuruş and a reason that is not only blanks.
export function moveAmount(amountText: string, reason: string): number | null {
  const amount = parseMoney(amountText);
  if (amount === null || amount < 1 || reason.trim() === "") return null;
  return amount;
}

export function moveRecordedText(kind: MoveKind): string {
  return kind === "IN" ? "Giriş yazıldı" : "Çıkış yazıldı";
}

export function moveLabel(kind: string): string {
  const chip = MOVE_CHIPS.find((c) => c.value === kind) ?? MOVE_CHIPS[1];
  return chip.label;
}

export interface OpenShift {
  id: number;
  started_at: number;
}

export const SHIFT_NOT_STARTED_TEXT = "Başlamadı";

// "{start time} girişli · {duration}" for an open shift, else "Başlamadı".
export function shiftLine(
  shift: OpenShift | null,
  nowMs: number,
  clock: (unixSeconds: number) => string,
): string {
  if (shift === null) return SHIFT_NOT_STARTED_TEXT;
  return `${clock(shift.started_at)} girişli · ${formatMinutes(minutesSince(shift.started_at, nowMs))}`;
}
