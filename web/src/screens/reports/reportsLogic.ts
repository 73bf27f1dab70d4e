// Rules shared by the tabs of the reports screen: the tabs themselves, the payment-method
// breakdown of the day-end and period reports, the bars of the ranked tables, and the day-end
// report's lists (activity records, the opened order's lines, print messages).

import type { AuditEntry, OrderItem } from "../../api/types";
import { formatMoney } from "../../format";
import { paymentMethodLabel } from "./paymentPanelLogic";

export type ReportTab =
  "day" | "period" | "profit" | "insights" | "loss" | "staff" | "documents" | "branches";

export const REPORT_TABS: readonly (readonly [ReportTab, string])[] = [
  ["day", "Gün sonu"],
  ["period", "Dönem"],
  ["profit", "Kâr"],
  ["insights", "Analiz"],
  ["loss", "Kayıp ve uyarı"],
  ["staff", "Personel"],
  ["documents", "Belgeler"],
  ["branches", "Şubeler"],
];

// Payment-method breakdown.

export type BreakdownTone = "pay-cash" | "pay-card" | "pay-meal" | "faint";

export interface BreakdownSegment {
  label: string;
  amount: number;
  // Of the sum of the segments' positive amounts, 0 to 100; 0 when that sum is 0.
  share: number;
  tone: BreakdownTone;
}

export interface BreakdownAmounts {
  cash: number;
  card: number;
  mealCard: number;
  account?: number;
  giftCard?: number;
  online?: number;
}

export interface Breakdown {
  segments: BreakdownSegment[];
  // The sum of max(0, amount) over the segments.
  base: number;
  // "Diğer: Veresiye 1,00 ₺ · Online 2,00 ₺", or null when "Diğer" is not shown.
  otherLine: string | null;
}

export function paymentBreakdown(amounts: BreakdownAmounts): Breakdown {
  const account = amounts.account ?? 0;
  const giftCard = amounts.giftCard ?? 0;
  const online = amounts.online ?? 0;
  const raw: [string, number, BreakdownTone][] = [
    ["Nakit", amounts.cash, "pay-cash"],
    ["Kredi kartı", amounts.card, "pay-card"],
    ["Yemek kartı", amounts.mealCard, "pay-meal"],
  ];
  const showOther = account !== 0 || giftCard !== 0 || online !== 0;
  if (showOther) raw.push(["Diğer", account + giftCard + online, "faint"]);
  const base = raw.reduce((sum, [, amount]) => sum + Math.max(0, amount), 0);
  const segments = raw.map(([label, amount, tone]) => ({
    label,
    amount,
    share: base === 0 ? 0 : (Math.max(0, amount) / base) * 100,
    tone,
  }));
  let otherLine: string | null = null;
  if (showOther) {
    const parts = (
      [
        ["Veresiye", account],
        ["Hediye kartı", giftCard],
        ["Online", online],
      ] as const
    )
      .filter(([, amount]) => amount !== 0)
      .map(([label, amount]) => `${label} ${formatMoney(amount)}`);
    otherLine = `Diğer: ${parts.join(" · ")}`;
  }
  return { segments, base, otherLine };
}

export function shareText(share: number): string {
  return `%${Math.round(share)}`;
}

export function sliceTitle(segment: BreakdownSegment): string {
  return `${segment.label} ${formatMoney(segment.amount)} · ${shareText(segment.share)}`;
}

// Width of a ranked table's bar in percent of its cell: the weight against the largest weight
// (at least 1); nothing below 0.
export function barWidth(weight: number, weights: readonly number[]): number {
  const largest = Math.max(1, ...weights);
  return (Math.max(0, weight) / largest) * 100;
}

// Day-end report.

export const REPORT_FAILED_TEXT = "rapor alınamadı";
export const ORDER_FAILED_TEXT = "adisyon alınamadı";
export const Z_PRINTED_TEXT = "Z fişi yazıldı";
export const Z_FAILED_TEXT = "Z fişi yazdırılamadı";
export const RECEIPT_PRINTED_TEXT = "Adisyon yazıldı";
export const RECEIPT_FAILED_TEXT = "fiş yazdırılamadı";
export const AUDIT_LIMIT = 200;

const HIDDEN_ACTIONS: readonly string[] = ["ORDER_OPENED", "ORDER_CLOSED", "TICKET_DONE"];

export function shownActivity(entries: readonly AuditEntry[]): AuditEntry[] {
  return entries.filter((entry) => !HIDDEN_ACTIONS.includes(entry.action));
}

export interface ActivityRow {
  danger: boolean;
  // The parts after the time, in their order, empty ones left out.
  parts: string[];
  amount: number | null;
  // The smaller second line, or null when there is none.
  byLine: string | null;
}

function present(text: string | null | undefined): text is string {
  return text != null && text !== "";
}

export function activityRow(entry: AuditEntry): ActivityRow {
  const approval = present(entry.approved_by_name) ? ` · Onay: ${entry.approved_by_name}` : "";
  if (entry.action === "ITEM_VOIDED") {
    return {
      danger: true,
      parts: [entry.table_label, entry.product_name, entry.reason].filter(present),
      amount: entry.amount_kurus,
      byLine: `Yapan: ${present(entry.staff_name) ? entry.staff_name : "—"}${approval}`,
    };
  }
  const reason = present(entry.reason) ? paymentMethodLabel(entry.reason) : null;
  const named = present(entry.staff_name) || present(entry.approved_by_name);
  return {
    danger: false,
    parts: [entry.detail, entry.table_label, entry.product_name, reason].filter(present),
    amount: entry.amount_kurus,
    byLine: named
      ? `${present(entry.staff_name) ? `Yapan: ${entry.staff_name}` : ""}${approval}`
      : null,
  };
}

export interface OpenedLine {
  id: number;
  text: string;
  total: number;
}

// The opened order's lines on its panel: every line but the voided ones.
export function openedLines(items: readonly OrderItem[]): OpenedLine[] {
  return items
    .filter((item) => item.status !== "VOID")
    .map((item) => ({
      id: item.id,
      text: `${item.quantity}× ${item.product_name}${item.is_comp ? " · İkram" : ""}`,
      total: item.line_total_kurus,
    }));
}

// The message line after a print: the job's own failure text, else the success text.
export function printedMessage(job: { error: string | null } | null | undefined, done: string) {
  return job?.error != null && job.error !== "" ? job.error : done;
}

// Two-digit hours and minutes of a Unix time in the device's own zone.
const deviceTime = new Intl.DateTimeFormat("tr-TR", { hour: "2-digit", minute: "2-digit" });

export function deviceClockTime(unixSeconds: number): string {
  const date = new Date(unixSeconds * 1000);
  return Number.isFinite(date.getTime()) ? deviceTime.format(date) : "";
}
