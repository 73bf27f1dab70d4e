// Pure rules of the live strips: what an entry of each list reads, and when a new entry
// chimes (never on the first load of a strip).

import { formatMoney } from "../../format";

// One line of a guest's order as the core works it out when listing: the product's name, the
// names of the chosen options and the line's price (channel price, portion and option deltas).
export interface GuestOrderLine {
  name: string;
  quantity: number;
  options: readonly string[];
  line_total: number;
}

export interface GuestRequest {
  id: number;
  table_id: number;
  table_name: string;
  kind: string;
  note: string | null;
  items: readonly { quantity: number; name: string }[];
  // Beside `items` and in its order, each line with its options and price; the order's total.
  item_details: readonly GuestOrderLine[];
  total: number;
  created_at: number;
}

export interface ReadyTicket {
  ticket_id: number;
  order_id: number;
  place_label: string;
  printer_target: string;
  done_at: number;
  call_no: number | null;
  order_type: string;
  table_id: number | null;
}

export interface IncomingCall {
  id: number;
  phone: string;
  created_at: number;
  customer: { name: string; address: string | null; note: string | null } | null;
  // Present only for a known customer: the last closed order, or null when there is none.
  last_order?: { id: number; closed_at: number; summary: string } | null;
}

export const QR_POLL_MS = 4000;
export const READY_POLL_MS = 4000;
export const CALLS_POLL_MS = 3000;
export const NOT_A_CUSTOMER_TEXT = "Kayıtlı müşteri değil";

// The one line of a strip folded on a phone: its name and how many entries it holds.
export function stripSummary(label: string, count: number): string {
  return `${label} · ${count}`;
}

export function requestVerb(kind: string): string {
  if (kind === "ORDER") return "sipariş verdi";
  if (kind === "BILL") return "hesap istiyor";
  return "garson çağırıyor";
}

// A line of a guest's order: "{quantity}× {name}", its options in brackets when it has any, and
// its price, so that the waiter sees what is confirmed.
export function requestLine(line: GuestOrderLine): string {
  const options = line.options.length > 0 ? ` (${line.options.join(", ")})` : "";
  return `${line.quantity}× ${line.name}${options} · ${formatMoney(line.line_total)}`;
}

export function requestTotal(totalKurus: number): string {
  return `Toplam ${formatMoney(totalKurus)}`;
}

// The answers a request offers: an order is accepted or rejected, a call is attended to.
export function requestAnswers(
  kind: string,
): readonly { label: string; accept: boolean; primary: boolean }[] {
  if (kind === "ORDER") {
    return [
      { label: "Reddet", accept: false, primary: false },
      { label: "Onayla", accept: true, primary: true },
    ];
  }
  return [{ label: "İlgilenildi", accept: true, primary: true }];
}

// "#{call_no} " before the place of a takeaway whose label does not already carry it.
export function readyCallPrefix(
  ticket: Pick<ReadyTicket, "call_no" | "order_type" | "place_label">,
) {
  if (ticket.order_type !== "TAKEAWAY" || ticket.call_no === null) return "";
  const mark = `#${ticket.call_no}`;
  return ticket.place_label.includes(mark) ? "" : `${mark} `;
}

export function readyWhat(printerTarget: string): string {
  return printerTarget === "BAR" ? "içecekleri" : "yemekleri";
}

export function callerLine(phone: string): string {
  return `Arıyor: 0${phone}`;
}

// Whether a load brings an id the previous load did not have, and the ids to compare the next
// load with. Without a previous load (the strip was just built) nothing chimes.
export function newArrivals(
  previous: ReadonlySet<number> | null,
  ids: readonly number[],
): { chime: boolean; seen: Set<number> } {
  const seen = new Set(ids);
  const chime = previous !== null && ids.some((id) => !previous.has(id));
  return { chime, seen };
}

// The refusal of a module action that this program does not know.
export const UNKNOWN_ACTION_TEXT = "bilinmeyen modül işlemi";

export function isUnknownAction(text: string): boolean {
  return text.startsWith(UNKNOWN_ACTION_TEXT);
}

// What a strip does with a failed load: an action this program lacks hides the strip for good;
// the first load shows its text; later polls keep the last list without a word.
export function stripFailure(text: string, firstLoad: boolean): "hide" | "toast" | "quiet" {
  if (isUnknownAction(text)) return "hide";
  return firstLoad ? "toast" : "quiet";
}
