// The browser preview: the staff application's commands answered inside the page, from a small
// café kept in memory, with the core's argument keys, result shapes, checks and Turkish texts.
// Nothing is written anywhere; a reload starts again from the seed. Every answer is a deep copy,
// so the page never holds the preview's own objects.

import type { ActionName, ActionReplyMap } from "../api/generated/actions";
import type { CommandArgs, PreviewBackend } from "../api/transport";
import {
  addVatRows,
  localDay,
  orderVat,
  productSales,
  refundVat,
  type SoldLine,
  type VatRow,
} from "./reports";
import {
  mapPosition,
  seed,
  SEEDED_PINS,
  type PreviewProduct,
  type PreviewStaff,
  type PreviewTable,
} from "./seed";

export const UNKNOWN_COMMAND_TEXT = "bilinmeyen komut: ";
export const NOT_IN_PREVIEW_TEXT = "tarayıcı önizlemesinde yok, uygulamada çalışır";
export const MODULES_NOT_IN_PREVIEW_TEXT =
  "modüller tarayıcı önizlemesinde çalışmaz, uygulamayı aç";

// Module actions whose lists are simply empty in the preview.
// The list actions that the preview answers with an empty list. Each one's reply, as the core
// declares it, is a list: an action whose reply is not cannot be named here.
type ListActionName = {
  [N in ActionName]: ActionReplyMap[N] extends readonly unknown[] ? N : never;
}[ActionName];
const EMPTY_LIST_ACTIONS: ReadonlySet<string> = new Set([
  "customers",
  "gift_cards",
  "deliveries",
  "couriers",
  "campaigns",
  "combo",
  "tips",
  "reservations",
  "qr_tables",
  "qr_requests",
  "suppliers",
  "purchases",
  "stock_items",
  "adjustments",
  "expenses",
  "shifts",
  "staff_report",
  "documents",
  "branches",
  "ready_list",
  "calls",
  "portions",
  "permissions",
  "alerts",
  "reorder",
  "supplier_orders",
  "leaves",
  "pay_settings",
  "payroll",
  "on_leave_today",
] satisfies ListActionName[]);

type ItemStatus = "PENDING" | "SENT_TO_KITCHEN" | "VOID";

interface LineModifier {
  id: number;
  order_item_id: number;
  modifier_id: number;
  modifier_name: string;
  price_delta_kurus: number;
}

interface Line {
  id: number;
  order_id: number;
  product_id: number;
  product_name: string;
  quantity: number;
  unit_price_kurus: number;
  note: string | null;
  status: ItemStatus;
  created_at: number;
  modifiers: LineModifier[];
  is_comp: boolean;
  course: number;
}

interface Pay {
  id: number;
  order_id: number;
  amount_kurus: number;
  method: string;
  created_at: number;
  paid_item_ids: number[];
  staff_id: number | null;
  tendered_kurus: number;
  change_kurus: number;
  refunded_kurus: number;
}

interface PreviewOrder {
  id: number;
  table_id: number | null;
  status: "OPEN" | "CLOSED" | "CANCELLED";
  order_type: "DINE_IN" | "TAKEAWAY";
  customer_label: string | null;
  created_at: number;
  closed_at: number | null;
  staff_id: number | null;
  discount_kurus: number;
  items: Line[];
  payments: Pay[];
}

interface TicketLine {
  id: number;
  ticket_id: number;
  order_item_id: number;
  product_name: string;
  quantity: number;
  note: string | null;
  modifiers_text: string;
  status: "OPEN" | "VOID";
}

interface Ticket {
  id: number;
  order_id: number;
  printer_target: "BAR" | "KITCHEN";
  status: "OPEN" | "DONE";
  place_label: string;
  created_at: number;
  done_at: number | null;
  items: TicketLine[];
}

interface Job {
  id: number;
  kind: string;
  target: string;
  order_id: number | null;
  ticket_id: number | null;
  status: string;
  preview: string;
  error: string | null;
  created_at: number;
}

interface Session {
  id: number;
  status: "OPEN" | "CLOSED";
  opened_at: number;
  closed_at: number | null;
  opening_float_kurus: number;
  counted_cash_kurus: number | null;
  expected_cash_kurus: number | null;
  difference_kurus: number | null;
  opened_by_staff_id: number | null;
  closed_by_staff_id: number | null;
}

interface CashMoveRow {
  id: number;
  session_id: number;
  kind: string;
  amount_kurus: number;
  reason: string;
  staff_id: number | null;
  created_at: number;
}

interface Audit {
  id: number;
  action: string;
  created_at: number;
  table_label: string | null;
  product_name: string | null;
  reason: string | null;
  amount_kurus: number | null;
  detail: string;
  staff_name: string | null;
  approved_by_name: string | null;
}

interface RefundRow {
  id: number;
  payment_id: number;
  order_id: number;
  session_id: number;
  amount_kurus: number;
  method: string;
  reason: string;
  staff_id: number | null;
  created_at: number;
}

// A receipt or a reversal of a product's stock or of an ingredient's; the lists show only these.
interface StockMoveRow {
  id: number;
  item_id: number;
  delta: number;
  reason: "MAL_KABUL" | "TERS";
  staff_id: number | null;
  reverses_id: number | null;
  created_at: number;
}

// The tenders with the labels the activity log shows them by.
const METHOD_LABELS: Record<string, string> = {
  CASH: "Nakit",
  CARD: "Kart",
  MEAL_CARD: "Yemek kartı",
  ACCOUNT: "Veresiye",
  GIFT_CARD: "Hediye kartı",
  ONLINE: "Online",
};
const PAYMENT_METHODS = Object.keys(METHOD_LABELS);
const CUSTOMER_TENDERS = ["ACCOUNT", "GIFT_CARD"];
const MAX_REASON_CHARS = 80;
const MAX_MOVE_LIST = 80;
const DAY_SECONDS = 24 * 3600;
const MAX_PERIOD_DAYS = 366;

const utf8 = new TextEncoder();
function byteOrder(a: string, b: string): number {
  const x = utf8.encode(a);
  const y = utf8.encode(b);
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

const fail = (text: string): never => {
  throw new Error(text);
};

// Lenient readers: numbers from whatever was sent, optional texts trimmed to text or null.
function num(value: unknown): number {
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}
function optId(value: unknown): number | null {
  return value === undefined || value === null || value === "" ? null : num(value);
}
function optText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  const text = String(value).trim();
  return text === "" ? null : text;
}
function ids(value: unknown): number[] {
  return Array.isArray(value) ? value.map(num) : [];
}

// A required name: trimmed, not empty, at most `maximum` characters, else the label's text.
function cleanName(value: unknown, maximum: number, label: string): string {
  const text = String(value ?? "").trim();
  if (text === "") fail(`${label} boş olamaz`);
  if ([...text].length > maximum) fail(`${label} çok uzun`);
  return text;
}

function cleanColor(value: unknown): string {
  const text = String(value ?? "").trim();
  if (!/^#[0-9A-Fa-f]{6}$/.test(text)) fail("renk #RRGGBB olmalı");
  return text.toUpperCase();
}

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export interface PreviewClock {
  nowSeconds: () => number;
}

const systemClock: PreviewClock = { nowSeconds: () => Math.floor(Date.now() / 1000) };

// The calendar day (UTC+3) of a Unix time, as year-month-day text.
function dayOf(seconds: number): string {
  return new Date((seconds + 3 * 3600) * 1000).toISOString().slice(0, 10);
}

export function createPreviewBackend(clock: PreviewClock = systemClock): PreviewBackend {
  const data = seed();
  const orders: PreviewOrder[] = [];
  const tickets: Ticket[] = [];
  const jobs: Job[] = [];
  const sessions: Session[] = [];
  const cashMoves: CashMoveRow[] = [];
  const audits: Audit[] = [];
  const refunds: RefundRow[] = [];
  const stockMoves: StockMoveRow[] = [];
  const ingredientMoves: StockMoveRow[] = [];
  // The minimum levels, by "PRODUCT:id" or "INGREDIENT:id"; an item without one has 0.
  const minimums = new Map<string, number>();
  const counter3 = { refund: 0, stockMove: 0, ingredientMove: 0 };
  const backup = {
    last_path: null as string | null,
    last_at: null as number | null,
    copy_dir: null as string | null,
    copy_error: null as string | null,
  };
  const counters = { order: 0, line: 0, mod: 0, pay: 0, ticket: 0, ticketLine: 0, job: 0 };
  const counter2 = { session: 0, move: 0, audit: 0, table: data.tables.length };
  const now = () => clock.nowSeconds();
  // A receipt of goods: the move that adds the quantity to the item, made now.
  const receiptMove = (
    id: number,
    itemId: number,
    qty: number,
    staffId: number | null,
  ): StockMoveRow => ({
    id,
    item_id: itemId,
    delta: qty,
    reason: "MAL_KABUL",
    staff_id: staffId,
    reverses_id: null,
    created_at: now(),
  });

  // ---- staff and rights -------------------------------------------------------------------

  function member(staffId: number | null): PreviewStaff | null {
    if (staffId === null) return null;
    const found = data.staff.find((s) => s.id === staffId) ?? fail("personel bulunamadı");
    if (!found.is_active) fail("personel pasif");
    return found;
  }
  function requireManager(staffId: number | null, denied: string): void {
    const found = member(staffId);
    if (found && found.role !== "ADMIN" && found.role !== "CASHIER") fail(denied);
  }
  function requireAdmin(staffId: number | null, denied: string): void {
    const found = member(staffId);
    if (found && found.role !== "ADMIN") fail(denied);
  }
  function checkPin(raw: unknown): PreviewStaff {
    const pin = String(raw ?? "").trim();
    if (!/^\d{4}$/.test(pin)) fail("PIN 4 haneli sayı olmalı");
    const found = data.staff.find((s) => s.pin === pin) ?? fail("PIN hatalı");
    if (!found.is_active) fail("personel pasif");
    return found;
  }
  // Discounts, comps and voids of sent lines: an acting ADMIN or no acting member passes,
  // anyone else needs an administrator's PIN.
  function approve(
    staffId: number | null,
    managerPin: unknown,
    missing: string,
  ): PreviewStaff | null {
    const acting = member(staffId);
    if (acting === null || acting.role === "ADMIN") return null;
    if (optText(managerPin) === null) fail(missing);
    const approver = checkPin(managerPin);
    if (approver.role !== "ADMIN") fail("yönetici PIN'i gerekli");
    return approver;
  }
  function audit(action: string, fields: Partial<Audit> & { staffId?: number | null } = {}): void {
    const acting = fields.staffId ? data.staff.find((s) => s.id === fields.staffId) : undefined;
    audits.push({
      id: ++counter2.audit,
      action,
      created_at: now(),
      table_label: fields.table_label ?? null,
      product_name: fields.product_name ?? null,
      reason: fields.reason ?? null,
      amount_kurus: fields.amount_kurus ?? null,
      detail: fields.detail ?? "",
      staff_name: acting?.name ?? null,
      approved_by_name: fields.approved_by_name ?? null,
    });
  }

  // ---- orders -----------------------------------------------------------------------------

  const lineTotal = (line: Line) =>
    line.is_comp
      ? 0
      : (line.unit_price_kurus + line.modifiers.reduce((s, m) => s + m.price_delta_kurus, 0)) *
        line.quantity;
  const gross = (order: PreviewOrder) =>
    order.items
      .filter((l) => l.status !== "VOID" && !l.is_comp)
      .reduce((s, l) => s + lineTotal(l), 0);
  // What was taken; a refund leaves the order's figures as they were and shows on the payment.
  const paid = (order: PreviewOrder) => order.payments.reduce((s, p) => s + p.amount_kurus, 0);
  function balance(order: PreviewOrder) {
    const total = gross(order);
    const discount = Math.min(order.discount_kurus, total);
    const paidKurus = paid(order);
    return {
      total,
      discount,
      paid: paidKurus,
      remaining: Math.max(0, total - discount - paidKurus),
      credit: Math.max(0, paidKurus - (total - discount)),
    };
  }
  function soldLines(order: PreviewOrder): SoldLine[] {
    return order.items.map((line) => ({
      product_id: line.product_id,
      product_name: line.product_name,
      quantity: line.quantity,
      gross_kurus:
        (line.unit_price_kurus + line.modifiers.reduce((sum, m) => sum + m.price_delta_kurus, 0)) *
        line.quantity,
      vat_rate: data.products.find((p) => p.id === line.product_id)?.vat_rate ?? 0,
      is_comp: line.is_comp,
      is_void: line.status === "VOID",
    }));
  }

  function details(order: PreviewOrder) {
    const b = balance(order);
    return copy({
      order: {
        id: order.id,
        table_id: order.table_id,
        status: order.status,
        order_type: order.order_type,
        customer_label: order.customer_label,
        total_kurus: b.total,
        paid_kurus: b.paid,
        remaining_kurus: b.remaining,
        credit_kurus: b.credit,
        created_at: order.created_at,
        closed_at: order.closed_at,
        staff_id: order.staff_id,
        discount_kurus: b.discount,
        discount_percent: 0,
        campaign_kurus: 0,
        points_kurus: 0,
        customer_id: null,
        customer_name: null,
      },
      items: order.items.map((line) => ({ ...line, line_total_kurus: lineTotal(line) })),
      payments: order.payments,
    });
  }
  const findOrder = (id: number) => orders.find((o) => o.id === id) ?? fail("sipariş bulunamadı");
  const openOrder = (id: number) => {
    const order = findOrder(id);
    if (order.status !== "OPEN") fail("sipariş açık değil");
    return order;
  };
  const findTable = (id: number) => data.tables.find((t) => t.id === id) ?? fail("masa bulunamadı");
  const findLine = (id: number) => {
    for (const order of orders) {
      const line = order.items.find((l) => l.id === id);
      if (line) return { order, line };
    }
    return fail("kalem bulunamadı");
  };
  const productOf = (id: number) =>
    data.products.find((p) => p.id === id) ?? fail("ürün bulunamadı");
  const openOrderOfTable = (tableId: number) =>
    orders.find((o) => o.table_id === tableId && o.status === "OPEN") ?? null;

  function placeLabel(order: PreviewOrder): string {
    if (order.order_type === "TAKEAWAY")
      return order.customer_label?.trim() ? order.customer_label : "Gel-Al";
    if (order.table_id === null) return "Masa";
    const table = findTable(order.table_id);
    const zone = data.zones.find((z) => z.id === table.zone_id) ?? fail("masa bulunamadı");
    return `${zone.name} · ${table.name}`;
  }

  // Stock of the recipe's ingredients for `units` more of a product (negative gives back).
  function drawStock(product: PreviewProduct, units: number): void {
    const recipe = data.recipes.get(product.id) ?? [];
    for (const part of recipe) {
      const ingredient = data.ingredients.find((i) => i.id === part.ingredient_id);
      if (!ingredient) continue;
      if (units > 0 && ingredient.stock_qty < part.qty * units)
        fail(`${ingredient.name} stoğu yetersiz`);
    }
    if (product.track_stock && units > 0 && product.stock_qty < units)
      fail(`${product.name} stoğu yetersiz`);
    for (const part of recipe) {
      const ingredient = data.ingredients.find((i) => i.id === part.ingredient_id);
      if (ingredient) ingredient.stock_qty -= part.qty * units;
    }
    if (product.track_stock) product.stock_qty -= units;
  }

  function checkModifiers(product: PreviewProduct, modifierIds: number[]) {
    const chosen = modifierIds.map((id) => {
      const modifier = data.modifiers.find((m) => m.id === id) ?? fail("varyant bulunamadı");
      if (!modifier.is_active) fail("varyant satışta değil");
      const group =
        data.groups.find((g) => g.id === modifier.group_id) ?? fail("varyant bulunamadı");
      if (!group.category_ids.includes(product.category_id))
        fail("varyant bu kategoriye ait değil");
      return { modifier, group };
    });
    if (new Set(modifierIds).size !== modifierIds.length) fail("aynı varyant iki kez seçildi");
    for (const group of data.groups.filter((g) => g.category_ids.includes(product.category_id))) {
      const inGroup = chosen.filter((c) => c.group.id === group.id).length;
      if (!group.is_multiple_choice && inGroup > 1) fail("bu gruptan tek seçim yapılabilir");
      if (group.is_required && inGroup === 0) fail("zorunlu varyant seçilmedi");
    }
    return chosen.map((c) => c.modifier);
  }

  function tableOpen(order: PreviewOrder): void {
    if (order.table_id === null) return;
    const table = findTable(order.table_id);
    if (table.status === "EMPTY") table.status = "OCCUPIED";
  }

  function print(
    kind: string,
    target: string,
    preview: string,
    ids: { order_id?: number | null; ticket_id?: number | null },
  ) {
    const printer = data.printers.find((p) => p.target === target);
    let status = "SKIPPED";
    let error: string | null = "yazıcı kapalı";
    if (printer?.enabled) {
      if (printer.host.toLowerCase() === "spool") {
        status = "PRINTED";
        error = "dosyaya yazıldı, gerçek yazıcı tanımlı değil";
      } else {
        status = "FAILED";
        error = "yazıcıya ulaşılamadı";
      }
    }
    const job: Job = {
      id: ++counters.job,
      kind,
      target,
      order_id: ids.order_id ?? null,
      ticket_id: ids.ticket_id ?? null,
      status,
      preview: `ZELVORIN\n${preview}`,
      error,
      created_at: now(),
    };
    jobs.push(job);
    return job;
  }

  function printTicket(ticket: Ticket) {
    const lines = ticket.items
      .filter((l) => l.status === "OPEN")
      .map(
        (l) =>
          `${l.quantity} x ${l.product_name}${l.modifiers_text ? ` (${l.modifiers_text})` : ""}`,
      );
    return print("KITCHEN", ticket.printer_target, [ticket.place_label, ...lines].join("\n"), {
      order_id: ticket.order_id,
      ticket_id: ticket.id,
    });
  }

  function sendPending(order: PreviewOrder): void {
    const pending = order.items.filter((l) => l.status === "PENDING");
    if (pending.length === 0) fail("gönderilecek ürün yok");
    const byStation = new Map<"BAR" | "KITCHEN", Line[]>();
    for (const line of pending) {
      line.status = "SENT_TO_KITCHEN";
      const product = productOf(line.product_id);
      const category = data.categories.find((c) => c.id === product.category_id);
      const station = category?.printer_target;
      if (station !== "BAR" && station !== "KITCHEN") continue;
      byStation.set(station, [...(byStation.get(station) ?? []), line]);
    }
    for (const [station, lines] of byStation) {
      const ticket: Ticket = {
        id: ++counters.ticket,
        order_id: order.id,
        printer_target: station,
        status: "OPEN",
        place_label: placeLabel(order),
        created_at: now(),
        done_at: null,
        items: [],
      };
      ticket.items = lines.map((line) => ({
        id: ++counters.ticketLine,
        ticket_id: ticket.id,
        order_item_id: line.id,
        product_name: line.product_name,
        quantity: line.quantity,
        note: line.note,
        modifiers_text: line.modifiers.map((m) => m.modifier_name).join(", "),
        status: "OPEN",
      }));
      tickets.push(ticket);
    }
    audit("SENT_TO_KITCHEN", { table_label: placeLabel(order), staffId: order.staff_id });
    for (const ticket of tickets.filter((t) => t.order_id === order.id && t.status === "OPEN")) {
      const printed = jobs.some((j) => j.ticket_id === ticket.id && j.status === "PRINTED");
      if (!printed) printTicket(ticket);
    }
  }

  function closeIfSettled(order: PreviewOrder, staffId: number | null): boolean {
    if (order.status !== "OPEN") return false;
    const b = balance(order);
    const settledBySomething =
      order.payments.length > 0 ||
      b.discount > 0 ||
      order.items.some((l) => l.is_comp && l.status !== "VOID");
    if (!settledBySomething || b.paid + b.discount < b.total) return false;
    if (order.items.some((l) => l.status === "PENDING")) sendPending(order);
    order.status = "CLOSED";
    order.closed_at = now();
    if (order.table_id !== null) findTable(order.table_id).status = "EMPTY";
    audit("ORDER_CLOSED", { table_label: placeLabel(order), amount_kurus: b.total, staffId });
    return true;
  }

  function newOrder(
    tableId: number | null,
    type: PreviewOrder["order_type"],
    label: string | null,
    staffId: number | null,
  ) {
    const order: PreviewOrder = {
      id: ++counters.order,
      table_id: tableId,
      status: "OPEN",
      order_type: type,
      customer_label: label,
      created_at: now(),
      closed_at: null,
      staff_id: staffId,
      discount_kurus: 0,
      items: [],
      payments: [],
    };
    orders.push(order);
    return order;
  }

  function addItem(args: CommandArgs) {
    const quantity = num(args.quantity);
    if (quantity < 1) fail("adet en az 1 olmalı");
    const order = openOrder(num(args.order_id));
    const product = productOf(num(args.product_id));
    if (!product.is_active) fail("ürün satışta değil");
    const modifierIds = ids(args.modifier_ids);
    const modifiers = checkModifiers(product, modifierIds);
    const note = optText(args.note);
    drawStock(product, quantity);
    const sameSet = (line: Line) =>
      line.modifiers.length === modifierIds.length &&
      line.modifiers.every((m) => modifierIds.includes(m.modifier_id));
    const equal = order.items.find(
      (l) =>
        l.status === "PENDING" &&
        !l.is_comp &&
        l.course === 0 &&
        l.product_id === product.id &&
        l.note === note &&
        sameSet(l),
    );
    if (equal) equal.quantity += quantity;
    else {
      const id = ++counters.line;
      order.items.push({
        id,
        order_id: order.id,
        product_id: product.id,
        product_name: product.name,
        quantity,
        unit_price_kurus: product.price_kurus,
        note,
        status: "PENDING",
        created_at: now(),
        modifiers: modifiers.map((m) => ({
          id: ++counters.mod,
          order_item_id: id,
          modifier_id: m.id,
          modifier_name: m.name,
          price_delta_kurus: m.price_delta_kurus,
        })),
        is_comp: false,
        course: 0,
      });
    }
    tableOpen(order);
    audit("ITEM_ADDED", {
      table_label: placeLabel(order),
      product_name: product.name,
      staffId: order.staff_id,
    });
    return details(order);
  }

  function pendingLine(itemId: number, fixedText: string) {
    const { order, line } = findLine(itemId);
    if (order.status !== "OPEN") fail("sipariş açık değil");
    if (line.status !== "PENDING") fail(fixedText);
    return { order, line };
  }

  function voidItem(args: CommandArgs) {
    const staffId = optId(args.staff_id);
    const reason = optText(args.reason);
    if (reason === null) fail("iptal gerekçesi boş olamaz");
    if (reason!.length > 200) fail("iptal gerekçesi çok uzun");
    const { order, line } = findLine(num(args.item_id));
    if (order.status !== "OPEN") fail("sipariş açık değil");
    if (line.status === "VOID") fail("kalem zaten iptal");
    let approver: PreviewStaff | null = null;
    if (line.status === "SENT_TO_KITCHEN")
      approver = approve(
        staffId,
        args.manager_pin,
        "mutfağa giden ürün için yönetici PIN'i gerekli",
      );
    else member(staffId);
    const wasSent = line.status === "SENT_TO_KITCHEN";
    line.status = "VOID";
    drawStock(productOf(line.product_id), -line.quantity);
    if (wasSent) {
      for (const ticket of tickets) {
        for (const ticketLine of ticket.items)
          if (ticketLine.order_item_id === line.id) ticketLine.status = "VOID";
        if (ticket.status === "OPEN" && ticket.items.every((l) => l.status === "VOID")) {
          ticket.status = "DONE";
          ticket.done_at = now();
        }
      }
    }
    audit("ITEM_VOIDED", {
      table_label: placeLabel(order),
      product_name: line.product_name,
      reason,
      staffId,
      approved_by_name: approver?.name ?? null,
    });
    closeIfSettled(order, staffId);
    return details(order);
  }

  function pay(args: CommandArgs) {
    const amount = num(args.amount_kurus);
    if (amount < 1) fail("ödeme tutarı en az 1 kuruş olmalı");
    const staffId = optId(args.staff_id);
    member(staffId);
    const session = sessions.find((s) => s.status === "OPEN");
    if (staffId !== null && !session) fail("kasa kapalı, önce kasayı aç");
    const order = openOrder(num(args.order_id));
    const before = balance(order);
    if (before.remaining === 0) fail("ödenecek tutar yok");
    const selected =
      args.paid_item_ids === undefined || args.paid_item_ids === null
        ? null
        : ids(args.paid_item_ids);
    if (selected !== null) {
      if (order.discount_kurus > 0) fail("indirimli adisyonda kalem seçimi yok");
      if (selected.length === 0) fail("ödenecek kalem seçilmedi");
      if (new Set(selected).size !== selected.length) fail("aynı kalem iki kez seçildi");
      const already = new Set(order.payments.flatMap((p) => p.paid_item_ids));
      let sum = 0;
      for (const id of selected) {
        const line = order.items.find((l) => l.id === id) ?? fail("kalem bu siparişe ait değil");
        if (line.status === "VOID") fail("kalem iptal edilmiş");
        if (line.is_comp) fail("ikram kalem seçilemez");
        if (already.has(id)) fail("kalem zaten ödendi");
        sum += lineTotal(line);
      }
      if (sum !== amount) fail("ödeme tutarı seçilen kalemlerin toplamıyla eşleşmiyor");
    }
    const method = String(args.method ?? "CASH");
    // Cash above what is left is handed back as change; other tenders may not exceed it.
    const change = method === "CASH" ? Math.max(0, amount - before.remaining) : 0;
    if (method !== "CASH" && amount > before.remaining) fail("ödeme kalan tutarı aşıyor");
    const payment: Pay = {
      id: ++counters.pay,
      order_id: order.id,
      amount_kurus: amount - change,
      method,
      created_at: now(),
      paid_item_ids: selected ?? [],
      staff_id: staffId,
      tendered_kurus: amount,
      change_kurus: change,
      refunded_kurus: 0,
    };
    order.payments.push(payment);
    audit("PAYMENT_ADDED", {
      table_label: placeLabel(order),
      amount_kurus: payment.amount_kurus,
      staffId,
    });
    const closed = closeIfSettled(order, staffId);
    if (closed) printReceipt(order);
    return copy({ payment, order: details(order), order_closed: closed, change_kurus: change });
  }

  function printReceipt(order: PreviewOrder) {
    const b = balance(order);
    const lines = order.items
      .filter((l) => l.status !== "VOID")
      .map((l) => `${l.quantity} x ${l.product_name}  ${lineTotal(l)}`);
    return print(
      "RECEIPT",
      "RECEIPT",
      [
        "ADİSYON",
        placeLabel(order),
        ...lines,
        `TOPLAM ${b.total - b.discount}`,
        ...orderVatRows(order).map(
          (row) => `KDV %${row.rate}  ${row.vat_kurus}  Matrah  ${row.net_kurus}`,
        ),
      ].join("\n"),
      {
        order_id: order.id,
      },
    );
  }

  // The float, every cash payment since the opening (change stays out), the session's moves and,
  // taken away, the cash refunds made in this session.
  function expectedCash(session: Session): number {
    const cash = orders
      .flatMap((o) => o.payments)
      .filter((p) => p.method === "CASH" && p.created_at >= session.opened_at)
      .reduce((s, p) => s + p.amount_kurus, 0);
    const moves = cashMoves
      .filter((m) => m.session_id === session.id)
      .reduce((s, m) => s + (m.kind === "IN" ? m.amount_kurus : -m.amount_kurus), 0);
    const refunded = refunds
      .filter((r) => r.session_id === session.id && r.method === "CASH")
      .reduce((s, r) => s + r.amount_kurus, 0);
    return session.opening_float_kurus + cash + moves - refunded;
  }

  const orderVatRows = (order: PreviewOrder) => orderVat(soldLines(order), balance(order).discount);

  // The VAT rows of [start, end): the orders closed in it, less the refunds made in it.
  function vatBetween(start: number, end: number): VatRow[] {
    let rows: VatRow[] = [];
    for (const order of orders)
      if (order.status === "CLOSED" && order.closed_at !== null)
        if (order.closed_at >= start && order.closed_at < end)
          rows = addVatRows(rows, orderVatRows(order));
    for (const refund of refunds)
      if (refund.created_at >= start && refund.created_at < end)
        rows = addVatRows(
          rows,
          refundVat(orderVatRows(findOrder(refund.order_id)), refund.amount_kurus),
        );
    return rows;
  }

  // Payments and, as negative amounts, refunds made in [start, end).
  function movements(start: number, end: number) {
    return [
      ...orders
        .flatMap((o) => o.payments)
        .map((p) => [p.created_at, p.amount_kurus, p.method] as const),
      ...refunds.map((r) => [r.created_at, -r.amount_kurus, r.method] as const),
    ]
      .filter(([at]) => at >= start && at < end)
      .map(([at, amount, method]) => ({ at, amount, method }));
  }

  function addTakings(into: Record<string, number | string>, amount: number, method: string) {
    const field =
      {
        CASH: "cash_kurus",
        CARD: "card_kurus",
        MEAL_CARD: "meal_card_kurus",
        ACCOUNT: "account_kurus",
        GIFT_CARD: "gift_card_kurus",
      }[method] ?? "online_kurus";
    into.total_kurus = (into.total_kurus as number) + amount;
    into[field] = (into[field] as number) + amount;
    if (amount < 0) into.refund_kurus = (into.refund_kurus as number) - amount;
  }

  const emptyTakings = () => ({
    total_kurus: 0,
    cash_kurus: 0,
    card_kurus: 0,
    meal_card_kurus: 0,
    account_kurus: 0,
    gift_card_kurus: 0,
    online_kurus: 0,
    refund_kurus: 0,
  });

  function findPayment(id: number): { order: PreviewOrder; payment: Pay } {
    for (const order of orders) {
      const payment = order.payments.find((p) => p.id === id);
      if (payment) return { order, payment };
    }
    return fail("ödeme bulunamadı");
  }

  function checkReason(value: unknown): string {
    const reason = optText(value);
    if (reason === null) fail("gerekçe boş olamaz");
    if ([...reason!].length > MAX_REASON_CHARS) fail("gerekçe çok uzun");
    return reason!;
  }

  function refundPayment(args: CommandArgs) {
    const staffId = optId(args.staff_id);
    requireManager(staffId, "iade için yetkin yok");
    const reason = checkReason(args.reason);
    const amount = num(args.amount_kurus);
    if (amount < 1) fail("iade tutarı en az 1 kuruş olmalı");
    const approver = approve(staffId, args.manager_pin, "iade için yönetici PIN'i gerekli");
    const { order, payment } = findPayment(num(args.payment_id));
    if (order.status !== "CLOSED") fail("iade yalnız kapanmış adisyonda yapılır");
    const session = sessions.find((s) => s.status === "OPEN");
    if (!session) fail("kasa kapalı, önce kasayı aç");
    if (amount > payment.amount_kurus - payment.refunded_kurus) fail("iade kalan tahsilatı aşamaz");
    // Only cash leaves the drawer; other tenders go back through their own channel.
    if (payment.method === "CASH" && expectedCash(session!) < amount)
      fail("kasada bu kadar nakit yok");
    refunds.push({
      id: ++counter3.refund,
      payment_id: payment.id,
      order_id: order.id,
      session_id: session!.id,
      amount_kurus: amount,
      method: payment.method,
      reason,
      staff_id: staffId,
      created_at: now(),
    });
    payment.refunded_kurus += amount;
    audit("PAYMENT_REFUNDED", {
      table_label: placeLabel(order),
      amount_kurus: amount,
      reason,
      detail: `İade: ${METHOD_LABELS[payment.method] ?? payment.method}`,
      staffId,
      approved_by_name: approver?.name ?? null,
    });
    return details(order);
  }

  function correctPayment(args: CommandArgs) {
    const staffId = optId(args.staff_id);
    requireManager(staffId, "ödeme düzeltme için yetkin yok");
    const method = String(args.method ?? "");
    if (!PAYMENT_METHODS.includes(method)) fail(`bilinmeyen değer: ${method}`);
    const reason = checkReason(args.reason);
    const approver = approve(
      staffId,
      args.manager_pin,
      "ödeme düzeltme için yönetici PIN'i gerekli",
    );
    const { order, payment } = findPayment(num(args.payment_id));
    if (payment.method === method) fail("ödeme zaten bu yöntemle kayıtlı");
    // An account or gift-card tender is booked with the customer; it is refunded and taken anew.
    if (CUSTOMER_TENDERS.includes(payment.method) || CUSTOMER_TENDERS.includes(method))
      fail("veresiye ve hediye kartı düzeltilemez, iade yapıp yeniden tahsil et");
    if (payment.refunded_kurus > 0) fail("iadesi olan ödeme düzeltilemez");
    const session = sessions.find((s) => s.status === "OPEN");
    if (!session || payment.created_at < session.opened_at)
      fail("kapanmış kasanın ödemesi düzeltilemez");
    const from = payment.method;
    Object.assign(payment, { method, tendered_kurus: payment.amount_kurus, change_kurus: 0 });
    audit("PAYMENT_CORRECTED", {
      table_label: placeLabel(order),
      amount_kurus: payment.amount_kurus,
      reason,
      detail: `Ödeme düzeltildi: ${METHOD_LABELS[from] ?? from} → ${METHOD_LABELS[method]}`,
      staffId,
      approved_by_name: approver?.name ?? null,
    });
    return details(order);
  }

  function periodReport(args: CommandArgs) {
    requireManager(optId(args.staff_id), "raporlar için yetkin yok");
    const first = localDay(args.start_date, now());
    const last = localDay(args.end_date, now());
    const [from, to] = [first.start, last.end];
    if (to <= from) fail("bitiş tarihi başlangıçtan önce olamaz");
    const dayCount = Math.floor((to - from) / DAY_SECONDS);
    if (dayCount > MAX_PERIOD_DAYS) fail("en fazla 366 gün seçilebilir");
    const days = Array.from({ length: dayCount }, (_, i) => ({
      date: dayOf(from + i * DAY_SECONDS),
      order_count: 0,
      ...emptyTakings(),
    }));
    const report = {
      start_date: first.date,
      end_date: last.date,
      ...emptyTakings(),
      discount_kurus: 0,
      comp_kurus: 0,
      closed_order_count: 0,
      average_ticket_kurus: 0,
    };
    for (const m of movements(from, to)) {
      addTakings(days[Math.floor((m.at - from) / DAY_SECONDS)], m.amount, m.method);
      addTakings(report, m.amount, m.method);
    }
    const closed = orders.filter(
      (o) =>
        o.status === "CLOSED" && o.closed_at !== null && o.closed_at >= from && o.closed_at < to,
    );
    const hours = new Map<number, { hour: number; order_count: number; total_kurus: number }>();
    let netSum = 0;
    for (const order of closed) {
      const since = (order.closed_at ?? 0) - from;
      const dayIndex = Math.floor(since / DAY_SECONDS);
      const hour = Math.floor((since - dayIndex * DAY_SECONDS) / 3600);
      const b = balance(order);
      const net = b.total - b.discount;
      days[dayIndex].order_count += 1;
      const entry = hours.get(hour) ?? { hour, order_count: 0, total_kurus: 0 };
      entry.order_count += 1;
      entry.total_kurus += net;
      hours.set(hour, entry);
      report.discount_kurus += b.discount;
      netSum += net;
    }
    const lines = closed.flatMap(soldLines);
    report.closed_order_count = closed.length;
    report.average_ticket_kurus = closed.length === 0 ? 0 : Math.trunc(netSum / closed.length);
    report.comp_kurus = lines
      .filter((l) => l.is_comp && !l.is_void)
      .reduce((sum, l) => sum + l.gross_kurus, 0);
    return {
      ...report,
      days,
      hours: [...hours.values()].sort((a, b) => a.hour - b.hour),
      products: productSales(lines),
      vat_lines: vatBetween(from, to),
    };
  }

  // ---- stock and ingredients --------------------------------------------------------------

  function requireStock(staffId: number | null) {
    requireManager(staffId, "yönetim için yetkin yok");
  }
  const findIngredient = (id: number) =>
    data.ingredients.find((i) => i.id === id) ?? fail("hammadde bulunamadı");

  // A move as the lists show it: a product's by its name, an ingredient's by its name and unit.
  function moveRow(list: StockMoveRow[], move: StockMoveRow, kind: "PRODUCT" | "INGREDIENT") {
    const ingredient = data.ingredients.find((i) => i.id === move.item_id);
    const item =
      kind === "PRODUCT"
        ? {
            product_id: move.item_id,
            name: data.products.find((p) => p.id === move.item_id)?.name ?? "",
          }
        : {
            ingredient_id: move.item_id,
            name: ingredient?.name ?? "",
            unit: ingredient?.unit ?? "",
          };
    return {
      id: move.id,
      ...item,
      delta: move.delta,
      reason: move.reason,
      staff_id: move.staff_id,
      reverses_id: move.reverses_id,
      created_at: move.created_at,
      reversed: list.some((m) => m.reverses_id === move.id),
    };
  }

  // Takes a receipt back: only a receipt, once, and never below zero.
  function reverseMove(
    list: StockMoveRow[],
    moveId: number,
    staffId: number | null,
    notFound: string,
    stockOf: (itemId: number) => { stock_qty: number },
    nextId: () => number,
  ): StockMoveRow {
    const receipt = list.find((m) => m.id === moveId) ?? fail(notFound);
    if (receipt.reason !== "MAL_KABUL") fail("yalnız mal kabul terslenebilir");
    if (list.some((m) => m.reverses_id === receipt.id)) fail("bu giriş zaten terslendi");
    const item = stockOf(receipt.item_id);
    if (item.stock_qty < receipt.delta) fail("stok negatife düşer");
    item.stock_qty -= receipt.delta;
    const reversal: StockMoveRow = {
      id: nextId(),
      item_id: receipt.item_id,
      delta: -receipt.delta,
      reason: "TERS",
      staff_id: staffId,
      reverses_id: receipt.id,
      created_at: now(),
    };
    list.push(reversal);
    return reversal;
  }

  const listMoves = (list: StockMoveRow[], limit: unknown, kind: "PRODUCT" | "INGREDIENT") =>
    [...list]
      .reverse()
      .slice(0, Math.min(MAX_MOVE_LIST, Math.max(1, num(limit))))
      .map((m) => moveRow(list, m, kind));

  function stockLevels() {
    const rows = [
      ...data.products
        .filter((p) => p.track_stock && p.is_active)
        .map((p) => ({
          kind: "PRODUCT",
          id: p.id,
          name: p.name,
          unit: "adet",
          stock_qty: p.stock_qty,
        })),
      ...data.ingredients
        .filter((i) => i.is_active)
        .map((i) => ({
          kind: "INGREDIENT",
          id: i.id,
          name: i.name,
          unit: i.unit,
          stock_qty: i.stock_qty,
        })),
    ].map((row) => {
      const min = minimums.get(`${row.kind}:${row.id}`) ?? 0;
      return { ...row, min_qty: min, low: min > 0 && row.stock_qty <= min };
    });
    // Low items first, then by the lower-cased name's bytes.
    return rows.sort(
      (a, b) =>
        Number(b.low) - Number(a.low) ||
        byteOrder(a.name.toLocaleLowerCase("und"), b.name.toLocaleLowerCase("und")),
    );
  }

  function recipeOf(productId: number) {
    return (data.recipes.get(productId) ?? [])
      .map((part) => {
        const ingredient = data.ingredients.find((i) => i.id === part.ingredient_id);
        return {
          ingredient_id: part.ingredient_id,
          name: ingredient?.name ?? "",
          unit: ingredient?.unit ?? "",
          qty: part.qty,
        };
      })
      .sort((a, b) => byteOrder(a.name, b.name) || a.ingredient_id - b.ingredient_id);
  }

  // The groups of the administration with their bound categories and every option.
  function adminGroup(group: (typeof data.groups)[number]) {
    return {
      id: group.id,
      name: group.name,
      is_multiple_choice: group.is_multiple_choice,
      is_required: group.is_required,
      category_ids: [...group.category_ids].sort((a, b) => a - b),
      modifiers: data.modifiers.filter((m) => m.group_id === group.id).sort((a, b) => a.id - b.id),
    };
  }
  function cashStatus() {
    const session = sessions.find((s) => s.status === "OPEN") ?? null;
    // The preview has no LAN server, so no budget of PIN guesses that could close logins.
    return copy({
      session,
      expected_cash_kurus: session ? expectedCash(session) : null,
      new_device_login_closed: false,
    });
  }

  function floorTable(table: PreviewTable) {
    const order = openOrderOfTable(table.id);
    const b = order ? balance(order) : null;
    return {
      ...table,
      open_order_id: order?.id ?? null,
      open_total_kurus: b?.total ?? null,
      open_paid_kurus: b?.paid ?? null,
      open_remaining_kurus: b?.remaining ?? null,
      opened_at: order?.created_at ?? null,
      open_duration_secs: order ? Math.max(0, now() - order.created_at) : null,
    };
  }

  function menu(all: boolean) {
    return copy(
      [...data.categories]
        .sort((a, b) => a.sort_order - b.sort_order || a.id - b.id)
        .map((category) => ({
          ...category,
          products: data.products
            .filter((p) => p.category_id === category.id && (all || p.is_active))
            .sort((a, b) => a.name.localeCompare(b.name, "tr")),
        })),
    );
  }

  function groupsFor(categoryId: number) {
    return copy(
      data.groups
        .filter((g) => g.category_ids.includes(categoryId))
        .map(({ category_ids: _unused, ...group }) => ({
          ...group,
          modifiers: data.modifiers
            .filter((m) => m.group_id === group.id && m.is_active)
            .map(({ is_active: _active, ...m }) => m),
        })),
    );
  }

  // The module actions the preview answers itself, each typed by the reply the core declares.
  const previewActions: { [N in ActionName]?: (payload: CommandArgs) => ActionReplyMap[N] } = {
    shift_status: () => null,
    menu_source: () => null,
    kitchen_board: (payload) => {
      const target = optText(payload.target);
      return copy(
        tickets
          .filter((t) => t.status === "OPEN" && (target === null || t.printer_target === target))
          .map((t) => {
            const order = orders.find((o) => o.id === t.order_id);
            return {
              ...t,
              course: 0,
              call_no: null,
              order_type: "DINE_IN",
              staff_name: "",
              items: t.items.map((line) => ({ ...line, is_ready: false })),
              table_id: order?.table_id ?? null,
            };
          }),
      );
    },
  };

  function moduleAction(args: CommandArgs): unknown {
    const action = String(args.action ?? "");
    const payload = (
      typeof args.payload === "object" && args.payload !== null ? args.payload : {}
    ) as CommandArgs;
    if (EMPTY_LIST_ACTIONS.has(action)) return [];
    const answer = previewActions[action as ActionName];
    if (answer) return answer(payload);
    return fail(MODULES_NOT_IN_PREVIEW_TEXT);
  }

  const handlers: Record<string, (args: CommandArgs) => unknown> = {
    verify_pin: (args) => {
      const found = checkPin(args.pin_code);
      const defaults =
        found.role === "ADMIN" &&
        data.staff.some((s) => s.is_active && (SEEDED_PINS as readonly string[]).includes(s.pin));
      return { id: found.id, name: found.name, role: found.role, default_pins: defaults };
    },
    get_lan_status: () => ({ running: false, port: 8788, urls: [], message: null }),
    get_zones_with_tables: () =>
      copy(
        [...data.zones]
          .sort((a, b) => a.sort_order - b.sort_order)
          .map((zone) => ({
            ...zone,
            tables: data.tables.filter((t) => t.zone_id === zone.id).map(floorTable),
          })),
      ),
    get_menu: () => menu(false),
    get_catalog: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      return menu(true);
    },
    get_modifiers_for_category: (args) => {
      const id = num(args.category_id);
      if (!data.categories.some((c) => c.id === id)) fail("kategori bulunamadı");
      return groupsFor(id);
    },
    get_modifier_groups: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      return copy([...data.groups].sort((a, b) => a.id - b.id).map(adminGroup));
    },
    get_open_takeaway_orders: () =>
      orders.filter((o) => o.order_type === "TAKEAWAY" && o.status === "OPEN").map(details),
    get_open_kitchen_tickets: (args) => {
      const target = optText(args.printer_target);
      return copy(
        tickets.filter(
          (t) => t.status === "OPEN" && (target === null || t.printer_target === target),
        ),
      );
    },
    get_cash_status: () => cashStatus(),
    get_order: (args) => details(findOrder(num(args.order_id))),
    open_or_get_order: (args) => {
      const staffId = optId(args.staff_id);
      member(staffId);
      const table = findTable(num(args.table_id));
      const existing = openOrderOfTable(table.id);
      if (existing) {
        if (existing.staff_id === null) existing.staff_id = staffId;
        return details(existing);
      }
      const order = newOrder(table.id, "DINE_IN", null, staffId);
      table.status = "OCCUPIED";
      audit("ORDER_OPENED", { table_label: placeLabel(order), staffId });
      return details(order);
    },
    create_takeaway_order: (args) => {
      const staffId = optId(args.staff_id);
      member(staffId);
      let label = optText(args.customer_label);
      if (label !== null && [...label].length > 40) fail("müşteri etiketi çok uzun");
      if (label === null) {
        const today = dayOf(now());
        const count = orders.filter(
          (o) => o.order_type === "TAKEAWAY" && dayOf(o.created_at) === today,
        ).length;
        label = `Gel-Al #${count + 1}`;
      }
      const order = newOrder(null, "TAKEAWAY", label, staffId);
      audit("ORDER_OPENED", { table_label: label, staffId });
      return details(order);
    },
    add_order_item: addItem,
    set_pending_quantity: (args) => {
      const quantity = num(args.quantity);
      if (quantity < 1) fail("adet en az 1 olmalı");
      if (quantity > 99) fail("adet en fazla 99 olabilir");
      const { order, line } = pendingLine(num(args.item_id), "gönderilmiş satırın adedi değişmez");
      if (line.is_comp && quantity > line.quantity) fail("ikram satırın adedi artırılamaz");
      drawStock(productOf(line.product_id), quantity - line.quantity);
      line.quantity = quantity;
      return details(order);
    },
    set_pending_note: (args) => {
      const { order, line } = pendingLine(num(args.item_id), "gönderilmiş satırın notu değişmez");
      line.note = optText(args.note);
      return details(order);
    },
    set_pending_modifiers: (args) => {
      const { order, line } = pendingLine(
        num(args.item_id),
        "gönderilmiş satırın varyantı değişmez",
      );
      if (line.is_comp) fail("ikram satırın varyantı değişmez");
      const modifiers = checkModifiers(productOf(line.product_id), ids(args.modifier_ids));
      line.modifiers = modifiers.map((m) => ({
        id: ++counters.mod,
        order_item_id: line.id,
        modifier_id: m.id,
        modifier_name: m.name,
        price_delta_kurus: m.price_delta_kurus,
      }));
      return details(order);
    },
    void_order_item: voidItem,
    send_to_kitchen: (args) => {
      const order = openOrder(num(args.order_id));
      sendPending(order);
      return details(order);
    },
    mark_ticket_done: (args) => {
      const ticket = tickets.find((t) => t.id === num(args.ticket_id)) ?? fail("fiş bulunamadı");
      if (ticket.status !== "OPEN") fail("fiş zaten kapalı");
      ticket.status = "DONE";
      ticket.done_at = now();
      return copy(ticket);
    },
    request_bill: (args) => {
      const order = openOrder(num(args.order_id));
      if (order.table_id !== null) findTable(order.table_id).status = "BILL_REQUESTED";
      audit("BILL_REQUESTED", { table_label: placeLabel(order) });
      return details(order);
    },
    add_payment: pay,
    cancel_empty_order: (args) => {
      const staffId = optId(args.staff_id);
      member(staffId);
      const order = openOrder(num(args.order_id));
      if (order.payments.length > 0) fail("adisyonda tahsilat var, boşaltılamaz");
      if (order.items.some((l) => l.status !== "VOID")) fail("adisyonda ürün var, önce iptal et");
      order.status = "CANCELLED";
      if (order.table_id !== null) findTable(order.table_id).status = "EMPTY";
      audit("ORDER_CANCELLED", { table_label: placeLabel(order), staffId });
      return details(order);
    },
    transfer_table: (args) => {
      const staffId = optId(args.staff_id);
      member(staffId);
      const from = findTable(num(args.from_table_id));
      const to = findTable(num(args.to_table_id));
      if (from.id === to.id) fail("masa kendisine taşınamaz");
      const order = openOrderOfTable(from.id) ?? fail("kaynak masada açık sipariş yok");
      if (to.status !== "EMPTY" || openOrderOfTable(to.id)) fail("hedef masa boş değil");
      order.table_id = to.id;
      to.status = from.status;
      from.status = "EMPTY";
      audit("TABLE_TRANSFERRED", { table_label: `${from.name} → ${to.name}`, staffId });
      return details(order);
    },
    merge_tables: (args) => {
      const staffId = optId(args.staff_id);
      member(staffId);
      const source = findTable(num(args.source_table_id));
      const target = findTable(num(args.target_table_id));
      if (source.id === target.id) fail("masa kendisine birleştirilemez");
      const from = openOrderOfTable(source.id) ?? fail("kaynak masada açık sipariş yok");
      const into = openOrderOfTable(target.id) ?? fail("hedef masada açık sipariş yok");
      if (from.order_type !== "DINE_IN" || into.order_type !== "DINE_IN")
        fail("yalnızca salon adisyonları birleştirilebilir");
      for (const line of from.items) line.order_id = into.id;
      for (const payment of from.payments) payment.order_id = into.id;
      into.items.push(...from.items);
      into.payments.push(...from.payments);
      into.discount_kurus += from.discount_kurus;
      from.items = [];
      from.payments = [];
      from.discount_kurus = 0;
      from.status = "CANCELLED";
      source.status = "EMPTY";
      for (const ticket of tickets.filter((t) => t.order_id === from.id)) {
        ticket.order_id = into.id;
        ticket.place_label = placeLabel(into);
      }
      audit("TABLE_MERGE", { table_label: `${source.name} → ${target.name}`, staffId });
      return details(into);
    },
    comp_order_item: (args) => {
      const staffId = optId(args.staff_id);
      const { order, line } = findLine(num(args.item_id));
      if (order.status !== "OPEN") fail("sipariş açık değil");
      if (line.status === "VOID") fail("iptal satır ikram edilemez");
      if (line.is_comp) fail("satır zaten ikram");
      const approver = approve(
        staffId,
        args.manager_pin,
        "indirim veya ikram için yönetici PIN'i gerekli",
      );
      const b = balance(order);
      if (b.total - lineTotal(line) - b.discount < b.paid) fail("ikram tahsilatı aşamaz");
      line.is_comp = true;
      audit("ITEM_COMPED", {
        table_label: placeLabel(order),
        product_name: line.product_name,
        reason: optText(args.reason),
        staffId,
        approved_by_name: approver?.name ?? null,
      });
      closeIfSettled(order, staffId);
      return details(order);
    },
    apply_discount: (args) => {
      const staffId = optId(args.staff_id);
      const amount = num(args.discount_kurus);
      if (amount < 0) fail("indirim negatif olamaz");
      const order = openOrder(num(args.order_id));
      const approver = approve(
        staffId,
        args.manager_pin,
        "indirim veya ikram için yönetici PIN'i gerekli",
      );
      const b = balance(order);
      if (amount > b.total) fail("indirim adisyon tutarını aşamaz");
      if (b.total - amount < b.paid) fail("indirim tahsilatı aşamaz");
      order.discount_kurus = amount;
      audit("DISCOUNT_APPLIED", {
        table_label: placeLabel(order),
        amount_kurus: amount,
        reason: optText(args.reason),
        staffId,
        approved_by_name: approver?.name ?? null,
      });
      closeIfSettled(order, staffId);
      return details(order);
    },
    open_cash_session: (args) => {
      const staffId = optId(args.staff_id);
      requireManager(staffId, "kasa için yetkin yok");
      const float = num(args.opening_float_kurus);
      if (float < 0) fail("açılış tutarı negatif olamaz");
      if (sessions.some((s) => s.status === "OPEN")) fail("kasa zaten açık");
      sessions.push({
        id: ++counter2.session,
        status: "OPEN",
        opened_at: now(),
        closed_at: null,
        opening_float_kurus: float,
        counted_cash_kurus: null,
        expected_cash_kurus: null,
        difference_kurus: null,
        opened_by_staff_id: staffId,
        closed_by_staff_id: null,
      });
      audit("CASH_OPENED", { amount_kurus: float, staffId });
      return cashStatus();
    },
    close_cash_session: (args) => {
      const staffId = optId(args.staff_id);
      requireManager(staffId, "kasa için yetkin yok");
      const counted = num(args.counted_cash_kurus);
      if (counted < 0) fail("sayılan nakit negatif olamaz");
      const session = sessions.find((s) => s.status === "OPEN") ?? fail("açık kasa yok");
      const expected = expectedCash(session);
      Object.assign(session, {
        status: "CLOSED",
        closed_at: now(),
        counted_cash_kurus: counted,
        expected_cash_kurus: expected,
        difference_kurus: counted - expected,
        closed_by_staff_id: staffId,
      });
      audit("CASH_CLOSED", { amount_kurus: counted, staffId });
      return copy(session);
    },
    record_cash_move: (args) => {
      const staffId = optId(args.staff_id);
      requireManager(staffId, "kasa için yetkin yok");
      const session = sessions.find((s) => s.status === "OPEN") ?? fail("açık kasa yok");
      const kind = String(args.kind ?? "");
      if (kind !== "IN" && kind !== "OUT") fail(`bilinmeyen değer: ${kind}`);
      const amount = num(args.amount_kurus);
      if (amount < 1) fail("tutar en az 1 kuruş olmalı");
      if (kind === "OUT" && amount > expectedCash(session)) fail("çıkış beklenen nakdi aşamaz");
      cashMoves.push({
        id: ++counter2.move,
        session_id: session.id,
        kind,
        amount_kurus: amount,
        reason: optText(args.reason) ?? "",
        staff_id: staffId,
        created_at: now(),
      });
      return cashStatus();
    },
    get_cash_moves: (args) => {
      requireManager(optId(args.staff_id), "kasa için yetkin yok");
      return copy([...cashMoves].reverse().slice(0, Math.max(1, num(args.limit))));
    },
    get_staff_list: (args) => {
      requireAdmin(optId(args.staff_id), "personel kayıtlarına yalnız yönetici erişir");
      return data.staff.map(({ pin: _pin, ...s }) => copy(s));
    },
    get_printers: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      return copy(data.printers);
    },
    test_printer: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const target = String(args.target ?? "");
      return copy(print("TEST", target, `YAZICI DENEME\n${target}`, {}));
    },
    print_receipt: (args) => copy(printReceipt(findOrder(num(args.order_id)))),
    print_kitchen_ticket: (args) =>
      copy(
        printTicket(tickets.find((t) => t.id === num(args.ticket_id)) ?? fail("fiş bulunamadı")),
      ),
    retry_print_job: (args) => {
      const job = jobs.find((j) => j.id === num(args.job_id)) ?? fail("fiş bulunamadı");
      if (job.status === "PRINTED") fail("fiş zaten yazıldı");
      return copy(print(job.kind, job.target, job.preview.replace(/^ZELVORIN\n/, ""), job));
    },
    get_print_jobs: (args) =>
      copy([...jobs].reverse().slice(0, Math.min(40, Math.max(1, num(args.limit))))),
    get_audit_logs: (args) => {
      const limit = num(args.limit);
      if (limit < 1) fail("kayıt limiti en az 1 olmalı");
      requireManager(optId(args.staff_id), "rapor için yetkin yok");
      return copy([...audits].reverse().slice(0, Math.min(limit, 200)));
    },
    get_backup_status: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      return copy(backup);
    },
    backup_database: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      backup.last_path = "onizleme-yedek.db";
      backup.last_at = now();
      return copy(backup);
    },
    list_backups: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      return [];
    },
    set_backup_folder: (args) => {
      requireAdmin(optId(args.staff_id), "yedek konumunu yalnız yönetici değiştirir");
      backup.copy_dir = optText(args.folder);
      return copy(backup);
    },
    restore_backup: () => fail(NOT_IN_PREVIEW_TEXT),
    get_period_csv: () => fail(NOT_IN_PREVIEW_TEXT),
    get_ingredients: (args) => {
      requireStock(optId(args.staff_id));
      return copy([...data.ingredients].sort((a, b) => byteOrder(a.name, b.name) || a.id - b.id));
    },
    get_recipe: (args) => {
      requireStock(optId(args.staff_id));
      return copy(recipeOf(num(args.product_id)));
    },
    get_stock_levels: (args) => {
      requireStock(optId(args.staff_id));
      return copy(stockLevels());
    },
    add_table: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const name = cleanName(args.name, 40, "masa adı");
      const capacity = num(args.capacity);
      if (capacity < 1 || capacity > 99) fail("kapasite 1 ile 99 arasında olmalı");
      const zoneId = num(args.zone_id);
      if (!data.zones.some((z) => z.id === zoneId)) fail("salon bulunamadı");
      const place = data.tables.filter((t) => t.zone_id === zoneId).length;
      const id = ++counter2.table;
      data.tables.push({
        id,
        zone_id: zoneId,
        name,
        capacity,
        status: "EMPTY",
        ...mapPosition(place),
      });
      return id;
    },
    delete_table: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const table = findTable(num(args.table_id));
      if (table.status !== "EMPTY" || openOrderOfTable(table.id))
        fail("yalnızca boş masa silinebilir");
      if (orders.some((o) => o.table_id === table.id)) fail("bu masanın adisyon geçmişi var");
      data.tables.splice(data.tables.indexOf(table), 1);
      return null;
    },
    upsert_category: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const name = cleanName(args.name, 40, "kategori adı");
      const color = cleanColor(args.color_hex);
      const sort = num(args.sort_order);
      if (sort < 0 || sort > 9999) fail("sıra 0 ile 9999 arasında olmalı");
      const target = String(args.printer_target ?? "");
      if (target !== "BAR" && target !== "KITCHEN" && target !== "NONE")
        fail(`bilinmeyen değer: ${target}`);
      const id = optId(args.id);
      const fields = {
        name,
        color_hex: color,
        printer_target: target as "BAR" | "KITCHEN" | "NONE",
        sort_order: sort,
      };
      if (id !== null) {
        const category = data.categories.find((c) => c.id === id) ?? fail("kategori bulunamadı");
        Object.assign(category, fields);
        return copy(category);
      }
      const category = { id: Math.max(0, ...data.categories.map((c) => c.id)) + 1, ...fields };
      data.categories.push(category);
      return copy(category);
    },
    upsert_product: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const name = cleanName(args.name, 80, "ürün adı");
      const price = num(args.price_kurus);
      if (price < 0) fail("fiyat negatif olamaz");
      const vat = num(args.vat_rate);
      if (vat < 0 || vat > 100) fail("kdv oranı 0 ile 100 arasında olmalı");
      const categoryId = num(args.category_id);
      if (!data.categories.some((c) => c.id === categoryId)) fail("kategori bulunamadı");
      const fields = {
        category_id: categoryId,
        name,
        price_kurus: price,
        vat_rate: vat,
        is_active: args.is_active === true,
      };
      const id = optId(args.id);
      if (id !== null) {
        const found = data.products.find((p) => p.id === id) ?? fail("ürün bulunamadı");
        Object.assign(found, fields);
        return copy(found);
      }
      const created = {
        id: Math.max(0, ...data.products.map((p) => p.id)) + 1,
        ...fields,
        track_stock: false,
        stock_qty: 0,
      };
      data.products.push(created);
      return copy(created);
    },
    get_daily_summary: (args) => {
      requireManager(optId(args.staff_id), "raporlar için yetkin yok");
      const day = localDay(args.date_str, now());
      const inDay = (t: number | null) => t !== null && t >= day.start && t < day.end;
      const takings: Record<string, number> = emptyTakings();
      for (const m of movements(day.start, day.end)) addTakings(takings, m.amount, m.method);
      const closed = orders.filter((o) => o.status === "CLOSED" && inDay(o.closed_at));
      const netSum = closed.reduce((sum, o) => sum + Math.max(gross(o) - o.discount_kurus, 0), 0);
      const open = orders.filter((o) => o.status === "OPEN");
      const lines = closed.flatMap(soldLines);
      return {
        date: day.date,
        total_kurus: takings.total_kurus,
        cash_kurus: takings.cash_kurus,
        card_kurus: takings.card_kurus,
        meal_card_kurus: takings.meal_card_kurus,
        account_kurus: takings.account_kurus,
        gift_card_kurus: takings.gift_card_kurus,
        online_kurus: takings.online_kurus,
        closed_order_count: closed.length,
        average_ticket_kurus: closed.length === 0 ? 0 : Math.trunc(netSum / closed.length),
        open_remaining_kurus: open.reduce((sum, o) => sum + balance(o).remaining, 0),
        top_products: productSales(lines).slice(0, 5),
        discount_kurus: closed.reduce((sum, o) => sum + o.discount_kurus, 0),
        comp_kurus: lines
          .filter((l) => l.is_comp && !l.is_void)
          .reduce((sum, l) => sum + l.gross_kurus, 0),
        cash_difference_kurus: sessions
          .filter((x) => inDay(x.closed_at) && x.difference_kurus !== null)
          .reduce((sum, x) => sum + (x.difference_kurus ?? 0), 0),
        vat_lines: vatBetween(day.start, day.end),
        refund_kurus: takings.refund_kurus,
      };
    },
    print_z_report: (args) => {
      const summary = handlers.get_daily_summary(args) as {
        date: string;
        total_kurus: number;
        cash_kurus: number;
        card_kurus: number;
        closed_order_count: number;
      };
      const text = [
        "Z RAPORU",
        summary.date,
        `CİRO ${summary.total_kurus}`,
        `NAKİT ${summary.cash_kurus}`,
        `KART ${summary.card_kurus}`,
        `ADİSYON ${summary.closed_order_count}`,
      ].join("\n");
      return copy(print("Z", "RECEIPT", text, {}));
    },
    get_closed_orders: (args) => {
      requireManager(optId(args.staff_id), "raporlar için yetkin yok");
      const day = localDay(args.date_str, now());
      return orders
        .filter(
          (o) =>
            o.status === "CLOSED" &&
            o.closed_at !== null &&
            o.closed_at >= day.start &&
            o.closed_at < day.end,
        )
        .sort((a, b) => (b.closed_at ?? 0) - (a.closed_at ?? 0) || b.id - a.id)
        .slice(0, 120)
        .map((o) => ({
          id: o.id,
          label: o.customer_label?.trim() ? o.customer_label : placeLabel(o),
          closed_at: o.closed_at,
          paid_kurus: o.payments.reduce((sum, p) => sum + p.amount_kurus, 0),
          discount_kurus: o.discount_kurus,
          refunded_kurus: refunds
            .filter((r) => r.order_id === o.id)
            .reduce((sum, r) => sum + r.amount_kurus, 0),
        }));
    },
    upsert_staff: (args) => {
      requireAdmin(optId(args.staff_id), "personel kayıtlarına yalnız yönetici erişir");
      const name = cleanName(args.name, 40, "personel adı");
      const role = String(args.role ?? "");
      if (role !== "ADMIN" && role !== "CASHIER" && role !== "WAITER")
        fail(`bilinmeyen değer: ${role}`);
      const id = optId(args.id);
      const rawPin = String(args.pin_code ?? "").trim();
      const keepPin = id !== null && rawPin === "";
      if (!keepPin && !/^\d{4}$/.test(rawPin)) fail("PIN 4 haneli sayı olmalı");
      if (!keepPin && data.staff.some((s) => s.pin === rawPin && s.id !== id))
        fail("bu PIN başka personelde kayıtlı");
      const fields = {
        name,
        role: role as PreviewStaff["role"],
        is_active: args.is_active === true,
      };
      let saved: PreviewStaff;
      if (id !== null) {
        const found = data.staff.find((s) => s.id === id) ?? fail("personel bulunamadı");
        const before = { ...found };
        Object.assign(found, fields, keepPin ? {} : { pin: rawPin });
        if (!data.staff.some((s) => s.role === "ADMIN" && s.is_active)) {
          Object.assign(found, before);
          fail("son yönetici pasif yapılamaz veya rolü değişemez");
        }
        saved = found;
      } else {
        saved = { id: Math.max(0, ...data.staff.map((s) => s.id)) + 1, ...fields, pin: rawPin };
        data.staff.push(saved);
      }
      const { pin: _pin, ...shown } = saved;
      return copy(shown);
    },
    upsert_printer: (args) => {
      requireManager(optId(args.staff_id), "yönetim için yetkin yok");
      const target = String(args.target ?? "");
      if (!["BAR", "KITCHEN", "RECEIPT"].includes(target))
        fail("yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı");
      const host = String(args.host ?? "").trim();
      if (host === "") fail("yazıcı adresi boş olamaz");
      const port = num(args.port);
      if (port < 1 || port > 65535) fail("yazıcı portu geçersiz");
      const printer = data.printers.find((p) => p.target === target);
      const fields = { target, host, port, enabled: args.enabled === true };
      if (printer) Object.assign(printer, fields);
      else data.printers.push(fields);
      return copy(fields);
    },
    set_product_stock: (args) => {
      requireStock(optId(args.staff_id));
      const stockQty = num(args.stock_qty);
      if (stockQty < 0) fail("stok negatif olamaz");
      const found = productOf(num(args.product_id));
      found.track_stock = args.track_stock === true;
      found.stock_qty = stockQty;
      return copy(found);
    },
    receive_product_stock: (args) => {
      const staffId = optId(args.staff_id);
      requireStock(staffId);
      const qty = num(args.qty);
      if (qty < 1) fail("mal kabul adedi en az 1 olmalı");
      const found = productOf(num(args.product_id));
      if (!found.track_stock) fail("önce stok takibini aç");
      found.stock_qty += qty;
      stockMoves.push(receiptMove(++counter3.stockMove, found.id, qty, staffId));
      return copy(found);
    },
    reverse_stock_move: (args) => {
      const staffId = optId(args.staff_id);
      requireStock(staffId);
      const reversal = reverseMove(
        stockMoves,
        num(args.move_id),
        staffId,
        "stok hareketi bulunamadı",
        productOf,
        () => ++counter3.stockMove,
      );
      return copy(moveRow(stockMoves, reversal, "PRODUCT"));
    },
    get_stock_moves: (args) => {
      requireStock(optId(args.staff_id));
      return copy(listMoves(stockMoves, args.limit, "PRODUCT"));
    },
    set_min_stock: (args) => {
      requireStock(optId(args.staff_id));
      const minQty = num(args.min_qty);
      if (minQty < 0) fail("kritik sınır negatif olamaz");
      const kind = String(args.kind ?? "");
      const id = num(args.id);
      if (kind === "PRODUCT") {
        const found = data.products.find((p) => p.id === id) ?? fail("stok kalemi bulunamadı");
        if (!found.track_stock) fail("bu üründe stok takibi kapalı");
      } else if (kind === "INGREDIENT") {
        if (!data.ingredients.some((i) => i.id === id)) fail("stok kalemi bulunamadı");
      } else fail("stok türü geçersiz");
      minimums.set(`${kind}:${id}`, minQty);
      return null;
    },
    upsert_ingredient: (args) => {
      requireStock(optId(args.staff_id));
      const name = String(args.name ?? "").trim();
      const unit = String(args.unit ?? "").trim();
      if (name === "") fail("hammadde adı boş olamaz");
      if (unit === "") fail("birim boş olamaz");
      const stockQty = num(args.stock_qty);
      if (stockQty < 0) fail("stok negatif olamaz");
      const id = optId(args.id);
      if (id !== null) {
        const found = findIngredient(id);
        Object.assign(found, { name, unit, stock_qty: stockQty });
        return copy(found);
      }
      const created = {
        id: Math.max(0, ...data.ingredients.map((i) => i.id)) + 1,
        name,
        unit,
        stock_qty: stockQty,
        is_active: true,
      };
      data.ingredients.push(created);
      return copy(created);
    },
    receive_ingredient: (args) => {
      const staffId = optId(args.staff_id);
      requireStock(staffId);
      const qty = num(args.qty);
      if (qty < 1) fail("mal kabul miktarı en az 1 olmalı");
      const found = findIngredient(num(args.ingredient_id));
      found.stock_qty += qty;
      ingredientMoves.push(receiptMove(++counter3.ingredientMove, found.id, qty, staffId));
      return copy(found);
    },
    reverse_ingredient_move: (args) => {
      const staffId = optId(args.staff_id);
      requireStock(staffId);
      const reversal = reverseMove(
        ingredientMoves,
        num(args.move_id),
        staffId,
        "hammadde hareketi bulunamadı",
        findIngredient,
        () => ++counter3.ingredientMove,
      );
      return copy(moveRow(ingredientMoves, reversal, "INGREDIENT"));
    },
    get_ingredient_moves: (args) => {
      requireStock(optId(args.staff_id));
      return copy(listMoves(ingredientMoves, args.limit, "INGREDIENT"));
    },
    set_recipe: (args) => {
      // The lines are read before anything else, as the core does.
      if (!Array.isArray(args.lines)) fail("lines gerekli");
      const whole = (x: unknown) =>
        (typeof x === "number" || typeof x === "string") && x !== "" && Number.isInteger(Number(x));
      const pairs = (args.lines as unknown[]).map((line) => {
        if (!Array.isArray(line) || line.length < 2 || !whole(line[0]) || !whole(line[1]))
          fail("reçete satırı geçersiz");
        return {
          ingredient_id: Number((line as unknown[])[0]),
          qty: Number((line as unknown[])[1]),
        };
      });
      requireStock(optId(args.staff_id));
      const product = productOf(num(args.product_id));
      for (const pair of pairs) {
        if (pair.qty < 1) fail("reçete miktarı en az 1 olmalı");
        if (!findIngredient(pair.ingredient_id).is_active) fail("hammadde pasif");
      }
      data.recipes.set(product.id, pairs);
      return copy(recipeOf(product.id));
    },
    upsert_modifier: (args) => {
      const staffId = optId(args.staff_id);
      requireManager(staffId, "yönetim için yetkin yok");
      const name = cleanName(args.name, 40, "varyant adı");
      const delta = num(args.price_delta_kurus);
      if (Math.abs(delta) > 999_999_999) fail("varyant fiyatı sınırın dışında");
      const groupId = num(args.group_id);
      const group = data.groups.find((g) => g.id === groupId) ?? fail("varyant grubu bulunamadı");
      const id = optId(args.id);
      const fields = { name, price_delta_kurus: delta, is_active: args.is_active === true };
      const existing =
        id === null
          ? null
          : (data.modifiers.find((m) => m.id === id) ?? fail("varyant bulunamadı"));
      if (existing && existing.group_id !== groupId) fail("varyant başka gruba taşınamaz");
      // A required group in use keeps at least one option on sale.
      const activeAfter =
        data.modifiers.filter((m) => m.group_id === groupId && m.id !== existing?.id && m.is_active)
          .length + (fields.is_active ? 1 : 0);
      if (group.is_required && group.category_ids.length > 0 && activeAfter === 0)
        fail("zorunlu grubun son satıştaki seçeneği kapatılamaz");
      let saved;
      if (existing) saved = Object.assign(existing, fields);
      else {
        saved = {
          id: Math.max(0, ...data.modifiers.map((m) => m.id)) + 1,
          group_id: groupId,
          ...fields,
        };
        data.modifiers.push(saved);
      }
      audit("MODIFIER_SAVED", { product_name: name, amount_kurus: delta, staffId });
      return copy(saved);
    },
    upsert_modifier_group: (args) => {
      const staffId = optId(args.staff_id);
      requireManager(staffId, "yönetim için yetkin yok");
      const name = cleanName(args.name, 40, "grup adı");
      const categoryIds = ids(args.category_ids);
      for (const [index, categoryId] of categoryIds.entries()) {
        if (categoryId <= 0) fail("kategori geçersiz");
        if (categoryIds.indexOf(categoryId) !== index) fail("aynı kategori iki kez seçildi");
      }
      for (const categoryId of categoryIds)
        if (!data.categories.some((c) => c.id === categoryId)) fail("kategori bulunamadı");
      const id = optId(args.id);
      const existing =
        id === null
          ? null
          : (data.groups.find((g) => g.id === id) ?? fail("varyant grubu bulunamadı"));
      const isRequired = args.is_required === true;
      const active = existing
        ? data.modifiers.filter((m) => m.group_id === existing.id && m.is_active).length
        : 0;
      if (isRequired && categoryIds.length > 0 && active === 0)
        fail("zorunlu grubun bağlı kategoride satışta seçeneği olmalı");
      const fields = {
        name,
        is_multiple_choice: args.is_multiple_choice === true,
        is_required: isRequired,
        category_ids: [...categoryIds].sort((a, b) => a - b),
      };
      let saved;
      if (existing) saved = Object.assign(existing, fields);
      else {
        saved = { id: Math.max(0, ...data.groups.map((g) => g.id)) + 1, ...fields };
        data.groups.push(saved);
      }
      audit("MODIFIER_GROUP_SAVED", { product_name: name, staffId });
      return copy(adminGroup(saved));
    },
    refund_payment: refundPayment,
    correct_payment: correctPayment,
    get_period_report: periodReport,
    module: moduleAction,
  };

  return (command, args) => {
    const handler = handlers[command];
    if (!handler) {
      if (SURFACE_COMMANDS.has(command)) fail(NOT_IN_PREVIEW_TEXT);
      fail(UNKNOWN_COMMAND_TEXT + command);
    }
    return copy(handler(args ?? {}));
  };
}

// Commands of the command surface that the preview does not carry out: they exist in the program,
// so they fail with the preview's own text rather than as unknown.
const SURFACE_COMMANDS = new Set(["save_period_csv", "save_text_file"]);
