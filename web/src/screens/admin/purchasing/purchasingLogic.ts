// Pure rules of the purchasing pages: supplier balances, priced purchase lines, expenses, the
// reorder suggestion turned into a supplier order, and receiving that order.

import { formatMoney, parseMoney } from "../../../format";
import { type ItemKind, parseItemKey } from "../stock/stockLogic";

export const PURCHASE_LINES_TEXT = "Her satırda kalem, miktar ve tutar olmalı";
export const PURCHASE_SAVED_TEXT = "Alış kaydedildi, stok güncellendi";
export const ENTER_QTY_TEXT = "Önce miktar gir";
export const CHOOSE_SUPPLIER_TEXT = "Tedarikçi seç";
export const ORDER_SAVED_TEXT = "Sipariş fişi oluştu; yazdırabilirsin";
export const RECEIVE_QTY_TEXT = "Gelen miktar gir";
export const RECEIVED_TEXT = "Teslim alındı, stok güncellendi";

export type PaySource = "CASH" | "BANK";
export type PurchasePaid = "NONE" | PaySource;

export const PAY_SOURCES: ReadonlyArray<readonly [PaySource, string]> = [
  ["CASH", "Kasadan nakit"],
  ["BANK", "Banka / kart"],
];

export const PURCHASE_PAID: ReadonlyArray<readonly [PurchasePaid, string]> = [
  ["NONE", "Borca yaz"],
  ...PAY_SOURCES,
];

export const RECEIVE_PAID: ReadonlyArray<readonly [PurchasePaid, string]> = [
  ["NONE", "Sonra ödenecek"],
  ["CASH", "Kasadan nakit"],
  ["BANK", "Banka"],
];

export const EXPENSE_CATEGORIES = [
  "Kira",
  "Elektrik",
  "Su",
  "Doğalgaz",
  "İnternet",
  "Maaş",
  "Temizlik",
  "Bakım",
  "Diğer",
] as const;

export const COVER_DAYS: ReadonlyArray<readonly [number, string]> = [
  [3, "3 gün"],
  [7, "7 gün"],
  [14, "14 gün"],
];

export const ORDER_STATUS_LABELS: Readonly<Record<string, string>> = {
  OPEN: "Bekliyor",
  RECEIVED: "Teslim alındı",
  CANCELLED: "İptal",
};

export interface Supplier {
  id: number;
  name: string;
  phone: string;
  note: string;
  is_active: boolean | number;
  debt_kurus: number;
}

export interface Purchase {
  id: number;
  supplier_name: string;
  doc_no: string;
  total_kurus: number;
  created_at: number;
  is_cancelled: boolean | number;
  lines: Array<{ qty: number; name: string }>;
}

export interface Expense {
  id: number;
  category: string;
  amount_kurus: number;
  method: string;
  note: string;
  staff_name: string | null;
  created_at: number;
  is_cancelled: boolean | number;
}

export interface Suggestion {
  item_kind: ItemKind;
  item_id: number;
  name: string;
  unit: string;
  stock_qty: number;
  daily_use: number;
  days_left: number;
  suggested: number;
  last: { supplier_id: number; supplier_name: string } | null;
}

export interface SupplierOrderLine {
  item_kind: ItemKind;
  item_id: number;
  name: string;
  unit: string;
  qty: number;
}

export interface SupplierOrder {
  id: number;
  supplier_id: number;
  supplier_name: string;
  supplier_phone: string;
  note: string;
  status: string;
  created_at: number;
  purchase_id: number | null;
  lines: SupplierOrderLine[];
}

export function flag(value: boolean | number | null | undefined): boolean {
  return value === true || value === 1;
}

// An amount above 0 as typed, or null.
export function supplierBalance(debtKurus: number): string {
  if (debtKurus > 0) return `Borcumuz ${formatMoney(debtKurus)}`;
  if (debtKurus < 0) return `Alacağımız ${formatMoney(-debtKurus)}`;
  return "";
}

export function joinedLines(lines: ReadonlyArray<{ qty: number; name: string; unit?: string }>) {
  return lines
    .map((line) =>
      line.unit === undefined
        ? `${line.qty} ${line.name}`
        : `${line.qty} ${line.unit} ${line.name}`,
    )
    .join(", ");
}

export function purchaseTitle(purchase: Purchase): string {
  return purchase.doc_no
    ? `${purchase.supplier_name} · ${purchase.doc_no}`
    : purchase.supplier_name;
}

export interface PurchaseLineInput {
  key: string;
  qty: string;
  amount: string;
}

export const EMPTY_PURCHASE_LINE: PurchaseLineInput = { key: "", qty: "", amount: "" };

export function purchaseLinesTotal(lines: readonly PurchaseLineInput[]): number {
  return lines.reduce((sum, line) => sum + (parseMoney(line.amount) ?? 0), 0);
}

export type PurchaseLinePayload = {
  item_kind: ItemKind;
  item_id: number;
  qty: number;
  cost_kurus: number;
};

// The lines a purchase sends: completely empty lines are left out; every other line needs an
// item, a quantity above 0 and an amount that reads. Anything else gives the toast's text.
export function purchaseLinesToSend(
  lines: readonly PurchaseLineInput[],
): PurchaseLinePayload[] | string {
  const kept = lines.filter(
    (line) => line.key !== "" || line.qty.trim() !== "" || line.amount.trim() !== "",
  );
  if (kept.length === 0) return PURCHASE_LINES_TEXT;
  const payload: PurchaseLinePayload[] = [];
  for (const line of kept) {
    const item = parseItemKey(line.key);
    const qty = Number(line.qty);
    const cost = parseMoney(line.amount);
    if (item === null || line.qty === "" || !Number.isInteger(qty) || qty <= 0 || cost === null)
      return PURCHASE_LINES_TEXT;
    payload.push({ ...item, qty, cost_kurus: cost });
  }
  return payload;
}

export function expenseDetail(expense: Expense, formatTime: (unix: number) => string): string {
  return [
    formatTime(expense.created_at),
    expense.method === "CASH" ? "Nakit" : "Banka",
    expense.note,
    expense.staff_name ?? "",
  ]
    .filter((part) => part !== "")
    .join(" · ");
}

export function expensesTotal(expenses: readonly Expense[]): number {
  return expenses
    .filter((expense) => !flag(expense.is_cancelled))
    .reduce((sum, expense) => sum + expense.amount_kurus, 0);
}

export function suggestionKey(row: { item_kind: string; item_id: number }): string {
  return `${row.item_kind}-${row.item_id}`;
}

export function suggestionDetail(row: Suggestion): string {
  let text = `Elde ${row.stock_qty} ${row.unit} · günde ${row.daily_use}`;
  if (row.days_left >= 0) text += ` · ${row.days_left} gün yeter`;
  if (row.last !== null) text += ` · ${row.last.supplier_name}`;
  return text;
}

// The supplier order that "Sipariş fişi oluştur" sends, or the toast's text. Without a chosen
// supplier, the last supplier of the first typed row that has one is taken.
export function orderFromSuggestions(
  rows: readonly Suggestion[],
  typed: Readonly<Record<string, string>>,
  chosenSupplier: number | null,
):
  | { supplier_id: number; lines: Array<{ item_kind: ItemKind; item_id: number; qty: number }> }
  | string {
  const ordered = rows.filter((row) => Number(typed[suggestionKey(row)] ?? "") > 0);
  if (ordered.length === 0) return ENTER_QTY_TEXT;
  const supplier =
    chosenSupplier ?? ordered.find((row) => row.last !== null)?.last?.supplier_id ?? null;
  if (supplier === null) return CHOOSE_SUPPLIER_TEXT;
  return {
    supplier_id: supplier,
    lines: ordered.map((row) => ({
      item_kind: row.item_kind,
      item_id: row.item_id,
      qty: Number(typed[suggestionKey(row)]),
    })),
  };
}

export interface ReceiveInput {
  qty: string;
  amount: string;
}

// The lines of a receipt: rows with no quantity are skipped, an empty amount counts as 0 and any
// other amount must read. Gives the lines or the toast's text.
export function receiveLines(
  lines: readonly SupplierOrderLine[],
  inputs: readonly ReceiveInput[],
): PurchaseLinePayload[] | string {
  const payload: PurchaseLinePayload[] = [];
  for (const [index, line] of lines.entries()) {
    const input = inputs[index] ?? { qty: "", amount: "" };
    const qty = input.qty === "" ? 0 : Number(input.qty);
    if (qty <= 0) continue;
    const amount = input.amount.trim() === "" ? 0 : parseMoney(input.amount);
    if (amount === null) return `${line.name} tutarı geçersiz`;
    payload.push({ item_kind: line.item_kind, item_id: line.item_id, qty, cost_kurus: amount });
  }
  return payload.length === 0 ? RECEIVE_QTY_TEXT : payload;
}

export function receiveTotal(inputs: readonly ReceiveInput[]): number {
  return inputs.reduce((sum, input) => sum + (parseMoney(input.amount) ?? 0), 0);
}

export function orderSummary(order: SupplierOrder, formatTime: (unix: number) => string): string {
  return `${formatTime(order.created_at)} · ${ORDER_STATUS_LABELS[order.status] ?? order.status} · ${joinedLines(order.lines)}`;
}
