// Pure rules of the deliveries screen: the states and channels with their labels, what a card
// shows and offers, the header line, and the customer lookup of the new-delivery form.

export type DeliveryStatus = "NEW" | "PREPARING" | "ON_WAY" | "DELIVERED" | "CANCELLED";

export interface DeliveryRow {
  order_id: number;
  channel: string;
  external_no: string | null;
  name: string;
  phone: string | null;
  address: string;
  note: string | null;
  courier_id: number | null;
  courier_name: string | null;
  status: string;
  // The core sends its truth values as numbers or booleans; both read the same here.
  is_prepaid: boolean | number;
  created_at: number;
  delivered_at: number | null;
  net_kurus: number;
  is_open: boolean | number;
  summary: string | null;
}

export interface Courier {
  id: number;
  name: string;
}

export interface CustomerRowLike {
  id: number;
  name: string;
  phone: string | null;
  address?: string | null;
  points_kurus?: number;
  debt_kurus?: number;
}

// The board's columns, in their order.
export const DELIVERY_COLUMNS: readonly { status: DeliveryStatus; label: string }[] = [
  { status: "NEW", label: "Yeni" },
  { status: "PREPARING", label: "Hazırlanıyor" },
  { status: "ON_WAY", label: "Yolda" },
  { status: "DELIVERED", label: "Teslim edildi" },
];

export const CHANNELS: readonly (readonly [string, string])[] = [
  ["PHONE", "Telefon"],
  ["YEMEKSEPETI", "Yemeksepeti"],
  ["GETIR", "Getir"],
  ["TRENDYOL", "Trendyol"],
  ["MIGROS", "Migros"],
  ["OTHER", "Diğer"],
];

export const EMPTY_BOARD_TEXT = "Telefonla gelen siparişi “Yeni paket” ile ekle.";
export const NO_LINES_TEXT = "Henüz ürün eklenmedi";
export const PICK_COURIER_TEXT = "Kurye seç";
export const CANCEL_DELIVERY_TEXT = "İptal et";

export function channelLabel(channel: string): string {
  return CHANNELS.find(([code]) => code === channel)?.[1] ?? channel;
}

export interface NextStep {
  status: DeliveryStatus;
  label: string;
}

const NEXT_STEPS: Partial<Record<string, NextStep>> = {
  NEW: { status: "PREPARING", label: "Hazırlamaya başla" },
  PREPARING: { status: "ON_WAY", label: "Yola çıktı" },
  ON_WAY: { status: "DELIVERED", label: "Teslim edildi" },
};

export function nextStep(status: string): NextStep | null {
  return NEXT_STEPS[status] ?? null;
}

// What a card offers to move it on: the next step once the order holds a live line, else
// cancelling it; nothing once it is delivered.
export type CardStep = { kind: "next"; step: NextStep } | { kind: "cancel" } | { kind: "none" };

export function cardStep(row: Pick<DeliveryRow, "status" | "summary">): CardStep {
  const step = nextStep(row.status);
  if (step === null) return { kind: "none" };
  return row.summary ? { kind: "next", step } : { kind: "cancel" };
}

export function boardHeadline(rows: readonly Pick<DeliveryRow, "status">[]): string {
  const busy = rows.filter((row) => row.status !== "DELIVERED").length;
  return busy === 0 ? "Bekleyen paket yok" : `${busy} paket işlemde`;
}

export function columnRows<R extends Pick<DeliveryRow, "status">>(
  rows: readonly R[],
  status: DeliveryStatus,
): R[] {
  return rows.filter((row) => row.status === status);
}

// The channel, the platform's number and the phone, as the card's second line.
export function channelLine(row: Pick<DeliveryRow, "channel" | "external_no" | "phone">): string {
  let line = channelLabel(row.channel);
  if (row.external_no) line += ` · ${row.external_no}`;
  if (row.phone) line += ` · 0${row.phone}`;
  return line;
}

export interface PaymentState {
  text: string;
  warn: boolean;
}

export function paymentState(row: Pick<DeliveryRow, "is_open" | "is_prepaid">): PaymentState {
  if (!row.is_open) return { text: "Ödendi", warn: false };
  if (row.is_prepaid) return { text: "Online ödendi", warn: false };
  return { text: "Kapıda tahsilat", warn: true };
}

// The label of the button that opens the delivery's order, or null once the order is closed.
export function orderButtonLabel(row: Pick<DeliveryRow, "is_open" | "status">): string | null {
  if (!row.is_open) return null;
  return row.status === "DELIVERED" ? "Tahsil et" : "Adisyon";
}

export function courierChoiceLabel(name: string): string {
  return `${name} kuryesi`;
}

// The lookup of the new-delivery form: the phone once it holds 4 digits, else the name.
export function lookupText(phone: string, name: string): string {
  const digits = phone.replace(/\D/g, "");
  return digits.length >= 4 ? phone : name;
}

export const SUGGESTION_MIN_CHARS = 2;
export const SUGGESTION_COUNT = 3;

export function suggestions<R>(searchText: string, rows: readonly R[] | undefined): R[] {
  if (searchText.trim().length < SUGGESTION_MIN_CHARS || rows === undefined) return [];
  return rows.slice(0, SUGGESTION_COUNT);
}

export function suggestionLabel(row: Pick<CustomerRowLike, "name" | "phone">): string {
  return row.phone ? `${row.name} · 0${row.phone}` : row.name;
}

export interface DeliveryDraft {
  phone: string;
  name: string;
  address: string;
  note: string;
  externalNo: string;
  channel: string;
  prepaid: boolean;
  saveCustomer: boolean;
  customerId: number | null;
}

export function emptyDraft(phone: string): DeliveryDraft {
  return {
    phone,
    name: "",
    address: "",
    note: "",
    externalNo: "",
    channel: "PHONE",
    prepaid: false,
    saveCustomer: true,
    customerId: null,
  };
}

// Choosing a suggestion: the customer becomes the chosen one and fills what it knows.
export function chooseCustomer(draft: DeliveryDraft, customer: CustomerRowLike): DeliveryDraft {
  return {
    ...draft,
    customerId: customer.id,
    name: customer.name,
    phone: customer.phone ? `0${customer.phone}` : draft.phone,
    address: customer.address ? customer.address : draft.address,
  };
}

// Editing the phone or the name drops the chosen customer.
export function editContact(
  draft: DeliveryDraft,
  field: "phone" | "name",
  text: string,
): DeliveryDraft {
  return { ...draft, [field]: text, customerId: null };
}

export function canSubmitDraft(draft: DeliveryDraft): boolean {
  return draft.name.trim() !== "" && draft.address.trim() !== "";
}

export function draftPayload(draft: DeliveryDraft) {
  const chosen = draft.customerId !== null;
  return {
    name: draft.name,
    phone: draft.phone,
    address: draft.address,
    note: draft.note,
    external_no: draft.externalNo,
    channel: draft.channel,
    prepaid: draft.prepaid,
    customer_id: draft.customerId,
    save_customer: !chosen && draft.saveCustomer,
  };
}
