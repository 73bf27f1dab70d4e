// Pure rules of the payment screen: what the screen holds, how each control changes it, and the
// amounts derived from it (what to take, the change, whether a method may be used). The screen
// keeps a PaymentState and hands it, with the order, to derivePayment on every render, so the
// arithmetic lives here once and the tests exercise exactly what the buttons do.

import type { PaymentMethod } from "../../api/types";
import { formatMoney } from "../../format";

export type PayMode = "all" | "amount" | "items" | "split";
// At most one of the two small forms under the amount is open at a time.
export type PayPanel = "none" | "gift" | "tip";

// The typed amount grows from the right in kuruş and stops at 99.999,99 ₺.
export const MAX_TYPED_KURUS = 9_999_999;
export const MIN_PERSONS = 1;
export const MAX_PERSONS = 50;
export const QUICK_AMOUNTS_KURUS: readonly number[] = [5_000, 10_000, 20_000];

export const MODE_CHIPS: readonly { value: PayMode; label: string }[] = [
  { value: "all", label: "Tümü" },
  { value: "amount", label: "Tutar gir" },
  { value: "items", label: "Ürün seç" },
  { value: "split", label: "Kişiye böl" },
];

export interface PaymentState {
  mode: PayMode;
  typedKurus: number;
  selected: readonly number[];
  persons: number;
  panel: PayPanel;
}

export function initialPaymentState(): PaymentState {
  return { mode: "all", typedKurus: 0, selected: [], persons: 2, panel: "none" };
}

// Choosing a mode starts it clean; the number of persons is kept so that a split survives a look
// at another mode.
export function chooseMode(state: PaymentState, mode: PayMode): PaymentState {
  return { ...state, mode, typedKurus: 0, selected: [] };
}

export function pressDigit(state: PaymentState, digit: number): PaymentState {
  const typed = Math.min(MAX_TYPED_KURUS, state.typedKurus * 10 + digit);
  return { ...state, mode: "amount", typedKurus: typed };
}

export function pressClear(state: PaymentState): PaymentState {
  return { ...state, mode: "amount", typedKurus: 0, selected: [] };
}

export function pressBack(state: PaymentState): PaymentState {
  return { ...state, mode: "amount", typedKurus: Math.floor(state.typedKurus / 10) };
}

export function pressQuickAmount(state: PaymentState, kurus: number): PaymentState {
  return { ...state, mode: "amount", typedKurus: kurus };
}

// The quick buttons name whole lira: 5000 kuruş reads "50 ₺".
export function quickAmountLabel(kurus: number): string {
  return `${Math.floor(kurus / 100)} ₺`;
}

export function changePersons(state: PaymentState, delta: number): PaymentState {
  const persons = Math.max(MIN_PERSONS, Math.min(MAX_PERSONS, state.persons + delta));
  return { ...state, persons };
}

export function canRemovePerson(state: PaymentState): boolean {
  return state.persons > MIN_PERSONS;
}

export function canAddPerson(state: PaymentState): boolean {
  return state.persons < MAX_PERSONS;
}

// Paid lines never enter the selection; a second press takes a line out again.
export function toggleLine(
  state: PaymentState,
  lineId: number,
  paidIds: ReadonlySet<number>,
): PaymentState {
  if (state.mode !== "items" || paidIds.has(lineId)) return state;
  const selected = state.selected.includes(lineId)
    ? state.selected.filter((id) => id !== lineId)
    : [...state.selected, lineId];
  return { ...state, selected };
}

// A panel's button opens it, closing the other one, and closes it when it is the open one.
export function togglePanel(state: PaymentState, panel: Exclude<PayPanel, "none">): PaymentState {
  return { ...state, panel: state.panel === panel ? "none" : panel };
}

export function closePanel(state: PaymentState): PaymentState {
  return { ...state, panel: "none" };
}

// After money was taken and the order stays open: a split moves on to the next person, every
// other mode returns to the whole remainder.
export function afterPartialPayment(state: PaymentState): PaymentState {
  const next = { ...state, panel: "none" as const };
  if (state.mode === "split") return { ...next, persons: Math.max(1, state.persons - 1) };
  return { ...next, mode: "all", typedKurus: 0, selected: [] };
}

// An equal share of the remainder. The rounding kuruş stay in the remainder, so the last person
// (persons 1) pays them: 100,00 ₺ for three is 33,33 + 33,33 + 33,34.
export function shareOf(remainingKurus: number, persons: number): number {
  if (persons <= 1) return remainingKurus;
  return Math.floor(remainingKurus / persons);
}

export interface LineLike {
  id: number;
  status: string;
  line_total_kurus: number;
}

export interface PaymentLike {
  paid_item_ids: readonly number[];
}

export interface OrderLike<L extends LineLike = LineLike> {
  order: { remaining_kurus: number; customer_id: number | null };
  items: readonly L[];
  payments: readonly PaymentLike[];
}

export function paidLineIds(payments: readonly PaymentLike[]): Set<number> {
  const ids = new Set<number>();
  for (const payment of payments) for (const id of payment.paid_item_ids) ids.add(id);
  return ids;
}

export function liveLines<L extends LineLike>(items: readonly L[]): L[] {
  return items.filter((item) => item.status !== "VOID");
}

// What the line under the big amount says.
export type PaymentFooter =
  { kind: "change"; kurus: number } | { kind: "closes" } | { kind: "remains"; kurus: number };

export interface PaymentView<L extends LineLike = LineLike> {
  remainingKurus: number;
  paidIds: Set<number>;
  live: L[];
  selectedSumKurus: number;
  shareKurus: number;
  amountKurus: number;
  changeKurus: number;
  payable: boolean;
  // Only cash may take more than the remainder; card and meal card stop at it.
  cashEnabled: boolean;
  exactMethodsEnabled: boolean;
  // The account also needs the order's customer, whose debt it becomes.
  hasCustomer: boolean;
  accountEnabled: boolean;
  // A gift card pays a plain amount only, never chosen lines.
  giftAmountEnabled: boolean;
  headline: "Alınan nakit" | "Tahsil edilecek";
  footer: PaymentFooter;
  hasPendingLines: boolean;
}

export function derivePayment<L extends LineLike>(
  details: OrderLike<L>,
  state: PaymentState,
  busy: boolean,
): PaymentView<L> {
  const remaining = details.order.remaining_kurus;
  const paidIds = paidLineIds(details.payments);
  const live = liveLines(details.items);
  const chosen = new Set(state.selected);
  const selectedSum = live
    .filter((line) => chosen.has(line.id))
    .reduce((sum, line) => sum + line.line_total_kurus, 0);
  const share = shareOf(remaining, state.persons);
  const amount =
    state.mode === "items"
      ? selectedSum
      : state.mode === "split"
        ? share
        : state.mode === "all"
          ? remaining
          : state.typedKurus;
  const change = Math.max(0, amount - remaining);
  const payable = !busy && amount > 0 && (amount <= remaining || state.mode !== "items");
  const exact = payable && amount <= remaining;
  const hasCustomer = details.order.customer_id !== null;
  const footer: PaymentFooter =
    change > 0
      ? { kind: "change", kurus: change }
      : amount === remaining
        ? { kind: "closes" }
        : { kind: "remains", kurus: remaining - amount };
  return {
    remainingKurus: remaining,
    paidIds,
    live,
    selectedSumKurus: selectedSum,
    shareKurus: share,
    amountKurus: amount,
    changeKurus: change,
    payable,
    cashEnabled: payable,
    exactMethodsEnabled: exact,
    hasCustomer,
    accountEnabled: exact && hasCustomer,
    giftAmountEnabled: exact && state.mode !== "items",
    headline: change > 0 ? "Alınan nakit" : "Tahsil edilecek",
    footer,
    hasPendingLines: details.items.some((item) => item.status === "PENDING"),
  };
}

// Whether a button of the method may pay the amount shown.
export function methodEnabled(view: PaymentView, method: PaymentMethod): boolean {
  if (method === "CASH") return view.cashEnabled;
  if (method === "ACCOUNT") return view.accountEnabled;
  if (method === "GIFT_CARD") return view.giftAmountEnabled;
  return view.exactMethodsEnabled;
}

export const ACCOUNT_LABEL = "Veresiye";
export const ACCOUNT_NO_CUSTOMER_LABEL = "Veresiye (müşteri seç)";
export const ACCOUNT_NO_CUSTOMER_HINT = "Önce adisyonda müşteri seç";

// The account button names what is missing when the order has no customer yet.
export function accountButton(hasCustomer: boolean): { label: string; hint: string | undefined } {
  return hasCustomer
    ? { label: ACCOUNT_LABEL, hint: undefined }
    : { label: ACCOUNT_NO_CUSTOMER_LABEL, hint: ACCOUNT_NO_CUSTOMER_HINT };
}

// The gift-card form: the code as typed and the balance last read for exactly that code.
export interface GiftForm {
  code: string;
  balanceKurus: number | null;
}

export const GIFT_BALANCE_LABEL = "Bakiye sor";

export function initialGiftForm(): GiftForm {
  return { code: "", balanceKurus: null };
}

// Codes are kept in capitals as they are typed. The plain upper-casing is meant: the cards hold
// ASCII letters only, and the Turkish rule would turn a typed "i" into "İ", which no code has.
export function typeGiftCode(form: GiftForm, text: string): GiftForm {
  const code = text.toUpperCase();
  if (code === form.code) return form;
  return { code, balanceKurus: null };
}

export function giftCodeGiven(form: GiftForm): boolean {
  return form.code.trim() !== "";
}

// A balance answer counts only while the code it was asked for is still in the field.
export function giftBalanceAnswered(
  form: GiftForm,
  askedCode: string,
  balanceKurus: number,
): GiftForm {
  return form.code === askedCode ? { ...form, balanceKurus } : form;
}

export function giftBalanceLabel(form: GiftForm): string {
  return form.balanceKurus === null ? GIFT_BALANCE_LABEL : formatMoney(form.balanceKurus);
}

export function giftPayEnabled(view: PaymentView, form: GiftForm): boolean {
  return view.giftAmountEnabled && giftCodeGiven(form);
}

// The line ids sent with a payment: only a payment of chosen lines names them.
export function paidItemIdsFor(state: PaymentState): number[] | null {
  return state.mode === "items" ? [...state.selected] : null;
}

// The change to hand back, under the amount and in the floor's notice after a closing payment.
export function changeText(changeKurus: number): string {
  return `Para üstü ${formatMoney(changeKurus)}`;
}

export const TIP_FORMAT_TEXT = "Bahşişi 20 veya 20,50 biçiminde yaz";

// A tip as typed in lira; an unreadable or zero amount is refused in the page.
export function parseTip(text: string, parse: (typed: string) => number | null): number | null {
  const kurus = parse(text);
  return kurus === null || kurus === 0 ? null : kurus;
}
