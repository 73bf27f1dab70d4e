// Pure rules of the payment screen: what the screen holds, how each control changes it, and the
// amounts derived from it (what to take, the change, whether a method may be used). The screen
// keeps a PaymentState and hands it, with the order, to derivePayment on every render, so the
// arithmetic lives here once and the tests exercise exactly what the buttons do.

import { formatMoney } from "../../format";

export type PayMode = "all" | "amount" | "items" | "split";
export type PayPanel = "none" | "tip";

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
  order: { remaining_kurus: number };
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
    exactMethodsEnabled: payable && amount <= remaining,
    headline: change > 0 ? "Alınan nakit" : "Tahsil edilecek",
    footer,
    hasPendingLines: details.items.some((item) => item.status === "PENDING"),
  };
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
