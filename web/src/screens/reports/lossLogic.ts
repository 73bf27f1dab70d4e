// Rules of the loss and alerts tab: the kind labels, the headline total and its share of sales,
// and the filter of the list.

import { formatMoney } from "../../format";

export type LossKind = "VOID" | "COMP" | "DISCOUNT" | "REFUND";

export const LOSS_KINDS: readonly (readonly [LossKind, string])[] = [
  ["VOID", "İptal"],
  ["COMP", "İkram"],
  ["DISCOUNT", "İndirim"],
  ["REFUND", "İade"],
];

export function lossKindLabel(kind: string): string {
  return LOSS_KINDS.find(([value]) => value === kind)?.[1] ?? kind;
}

export interface LossPerson {
  staff_name: string;
  void_kurus: number;
  comp_kurus: number;
  discount_kurus: number;
  refund_kurus: number;
}

export interface LossLine {
  kind: string;
  label: string;
  is_sent: boolean | number;
  staff_name: string;
  approved_by: string | null;
  reason: string | null;
  created_at: number;
  amount_kurus: number;
}

export interface LossReport {
  sales_kurus: number;
  people: LossPerson[];
  lines: LossLine[];
}

export interface Alert {
  level: string;
  text: string;
}

export function totalLoss(people: readonly LossPerson[]): number {
  return people.reduce(
    (sum, p) => sum + p.void_kurus + p.comp_kurus + p.discount_kurus + p.refund_kurus,
    0,
  );
}

// "Toplam 1.500,00 ₺ · satışın %2.5'i", or null without sales. The share has exactly one digit
// after a point, halves rounded up, worked out in whole numbers.
export function lossHint(report: LossReport): string | null {
  if (report.sales_kurus <= 0) return null;
  const total = totalLoss(report.people);
  const tenths = Math.floor((2000 * total + report.sales_kurus) / (2 * report.sales_kurus));
  const sign = tenths < 0 ? "-" : "";
  const absolute = Math.abs(tenths);
  return `Toplam ${formatMoney(total)} · satışın %${sign}${Math.floor(absolute / 10)}.${absolute % 10}'i`;
}

export function filteredLines(lines: readonly LossLine[], kind: LossKind | null): LossLine[] {
  return kind === null ? [...lines] : lines.filter((line) => line.kind === kind);
}

export function alertTone(level: string): "danger" | "warn" | "info" {
  return level === "danger" ? "danger" : level === "warn" ? "warn" : "info";
}

export function lineSubtext(line: LossLine, when: string): string {
  let text = line.staff_name;
  if (line.approved_by != null && line.approved_by !== "") text += ` · onay ${line.approved_by}`;
  if (line.reason != null && line.reason !== "") text += ` · ${line.reason}`;
  return `${text} · ${when}`;
}
