// Pure rules of the ticket pane: how lines are grouped, what a plus or minus press does to a line,
// which courses can be sent on their own and which total rows the footer shows. They take the
// order's records structurally, so the screen and its tests share one definition of each rule.

export interface LineLike {
  id: number;
  order_id: number;
  product_id: number;
  quantity: number;
  status: string;
  is_comp: boolean;
  course?: number | null;
  note?: string | null;
  modifiers: { modifier_id: number }[];
}

export const NO_LINES_TEXT = "Menüden ürüne dokun, buraya eklenir.";

export type LineGroupKey = "pending" | "sent" | "void";

const GROUP_TITLES: Record<LineGroupKey, string> = {
  pending: "Gönderilmedi",
  sent: "Mutfağa gitti",
  void: "İptal edildi",
};

export interface LineGroup<T> {
  key: LineGroupKey;
  title: string;
  items: T[];
}

function groupKeyOf(status: string): LineGroupKey {
  if (status === "PENDING") return "pending";
  if (status === "VOID") return "void";
  return "sent";
}

// Groups keep the order of the lines as the core sent them; a group without lines is left out.
export function groupLines<T extends { status: string }>(items: readonly T[]): LineGroup<T>[] {
  const groups: LineGroup<T>[] = (["pending", "sent", "void"] as const).map((key) => ({
    key,
    title: GROUP_TITLES[key],
    items: [],
  }));
  for (const item of items) {
    groups.find((g) => g.key === groupKeyOf(item.status))!.items.push(item);
  }
  return groups.filter((g) => g.items.length > 0);
}

// The number of units still on the order: voided lines no longer count.
export function liveQuantity(items: readonly { status: string; quantity: number }[]): number {
  return items.reduce((sum, item) => (item.status === "VOID" ? sum : sum + item.quantity), 0);
}

export function productQuantity(
  items: readonly { status: string; quantity: number; product_id: number }[],
  productId: number,
): number {
  return liveQuantity(items.filter((item) => item.product_id === productId));
}

export function hasPending(items: readonly { status: string }[]): boolean {
  return items.some((item) => item.status === "PENDING");
}

// The distinct courses of the pending lines in ascending order; a line without a course is
// served at once (course 0).
export function pendingCourses(
  items: readonly { status: string; course?: number | null }[],
): number[] {
  const courses = new Set<number>();
  for (const item of items) {
    if (item.status === "PENDING") courses.add(item.course ?? 0);
  }
  return [...courses].sort((a, b) => a - b);
}

export type BumpPlan =
  | { kind: "none" }
  | { kind: "setQuantity"; quantity: number }
  | { kind: "addCopy"; productId: number; note: string | null; modifierIds: number[] }
  | { kind: "void" };

// A sent or comped line is never changed in place: a plus adds a fresh pending copy, and a minus
// takes the whole line away, because the kitchen already works from the sent quantity.
export function planBump(item: LineLike, delta: 1 | -1): BumpPlan {
  if (item.status === "VOID") return { kind: "none" };
  const editable = item.status === "PENDING";
  if (delta === 1) {
    if (editable && !item.is_comp) return { kind: "setQuantity", quantity: item.quantity + 1 };
    return {
      kind: "addCopy",
      productId: item.product_id,
      note: item.note ?? null,
      modifierIds: item.modifiers.map((m) => m.modifier_id),
    };
  }
  if (editable && item.quantity > 1) return { kind: "setQuantity", quantity: item.quantity - 1 };
  return { kind: "void" };
}

// Voiding a line the kitchen already has needs a manager, unless an administrator does it.
export function voidNeedsApproval(
  item: { status: string },
  role: string | null | undefined,
): boolean {
  return item.status === "SENT_TO_KITCHEN" && role !== "ADMIN";
}

// A note is sent only when its trimmed text differs from the stored note; the typed text itself
// travels as typed.
export function noteChanged(typed: string, stored: string | null | undefined): boolean {
  return typed.trim() !== (stored ?? "");
}

// An order with nothing paid and no live line is closed rather than billed.
export function isEmptyOrder(
  order: { paid_kurus: number },
  items: readonly { status: string }[],
): boolean {
  return order.paid_kurus === 0 && items.every((item) => item.status === "VOID");
}

export interface OrderAmounts {
  total_kurus: number;
  discount_kurus: number;
  discount_percent?: number | null;
  campaign_kurus?: number | null;
  points_kurus?: number | null;
  paid_kurus: number;
  remaining_kurus: number;
}

export interface TotalRow {
  key: string;
  label: string;
  amount: number;
  reduction: boolean;
}

// The footer's rows from the top; "Kalan" is always there and always last. The discount row holds
// only the cashier's own part: campaign and points reductions are inside discount_kurus too.
export function totalRows(order: OrderAmounts): TotalRow[] {
  const rows: TotalRow[] = [];
  const campaign = order.campaign_kurus ?? 0;
  const points = order.points_kurus ?? 0;
  if (order.discount_kurus > 0 || order.paid_kurus > 0) {
    rows.push({
      key: "subtotal",
      label: "Ara toplam",
      amount: order.total_kurus,
      reduction: false,
    });
  }
  const manual = order.discount_kurus - campaign - points;
  if (manual > 0) {
    const percent = order.discount_percent ?? 0;
    const label = percent > 0 ? `İndirim %${percent}` : "İndirim";
    rows.push({ key: "discount", label, amount: manual, reduction: true });
  }
  if (campaign > 0)
    rows.push({ key: "campaign", label: "Kampanya", amount: campaign, reduction: true });
  if (points > 0) rows.push({ key: "points", label: "Puan", amount: points, reduction: true });
  if (order.paid_kurus > 0) {
    rows.push({ key: "paid", label: "Ödenen", amount: order.paid_kurus, reduction: true });
  }
  rows.push({ key: "remaining", label: "Kalan", amount: order.remaining_kurus, reduction: false });
  return rows;
}

// The name of a customer as the header's button shows it: the text up to the first blank.
export function firstWord(name: string): string {
  const blank = name.indexOf(" ");
  return blank < 0 ? name : name.slice(0, blank);
}
