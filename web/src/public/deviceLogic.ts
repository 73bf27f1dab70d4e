// What the customer display and the ready board show for the answers they have received.

export const DISPLAY_INTERVAL_MS = 1000;
export const BOARD_INTERVAL_MS = 2000;

export const WELCOME_TEXT = "Hoş geldiniz";
export const DISPLAY_WAITING_TEXT = "Kasa bağlantısı bekleniyor";
export const DISPLAY_IDLE_TEXT = "Siparişiniz burada görünecek";
export const BOARD_TITLE = "Siparişler";
export const BOARD_WAITING_TEXT = "Bağlantı bekleniyor";
export const PREPARING_TEXT = "Hazırlanıyor";
export const READY_TEXT = "Hazır";
export const SOUND_ON_TEXT = "Sesi aç";

export interface DisplayLine {
  name: string;
  quantity: number;
  total_kurus: number;
}

export interface DisplayPayload {
  business_name: string;
  order: {
    items: DisplayLine[];
    discount_kurus: number;
    paid_kurus: number;
    remaining_kurus: number;
  } | null;
}

export type DisplayView =
  | { kind: "greeting"; headline: string; line: string }
  | {
      kind: "order";
      heading: string;
      lines: DisplayLine[];
      discountKurus: number;
      paidKurus: number;
      remainingKurus: number;
    };

function nameOf(payload: { business_name?: unknown } | null): string {
  const name = payload?.business_name;
  return typeof name === "string" ? name : "";
}

export function displayView(payload: DisplayPayload | null, waiting: boolean): DisplayView {
  const order = payload?.order ?? null;
  const lines = Array.isArray(order?.items) ? order.items : [];
  if (waiting || order === null || lines.length === 0) {
    return {
      kind: "greeting",
      headline: nameOf(payload) || WELCOME_TEXT,
      line: waiting ? DISPLAY_WAITING_TEXT : DISPLAY_IDLE_TEXT,
    };
  }
  return {
    kind: "order",
    heading: nameOf(payload),
    lines,
    discountKurus: Number(order.discount_kurus) || 0,
    paidKurus: Number(order.paid_kurus) || 0,
    remainingKurus: Number(order.remaining_kurus) || 0,
  };
}

export interface BoardPayload {
  business_name: string;
  preparing: number[];
  ready: number[];
}

export interface BoardState {
  payload: BoardPayload | null;
  waiting: boolean;
  // The ready numbers of the last successful poll; null before the first.
  previousReady: ReadonlySet<number> | null;
}

export const INITIAL_BOARD: BoardState = { payload: null, waiting: false, previousReady: null };

function numbers(list: unknown): number[] {
  return Array.isArray(list) ? list.map(Number).filter((n) => Number.isFinite(n)) : [];
}

// One poll's outcome on the board: the new state and whether to chime. The first successful poll
// never chimes; later ones chime once when any ready number is new.
export function boardStep(
  state: BoardState,
  answer: { ok: true; value: unknown } | { ok: false },
): { state: BoardState; chime: boolean } {
  if (!answer.ok || typeof answer.value !== "object" || answer.value === null)
    return { state: { ...state, waiting: true }, chime: false };
  const raw = answer.value as Partial<BoardPayload>;
  const payload: BoardPayload = {
    business_name: nameOf(raw),
    preparing: numbers(raw.preparing),
    ready: numbers(raw.ready),
  };
  const before = state.previousReady;
  const chime = before !== null && payload.ready.some((n) => !before.has(n));
  return { state: { payload, waiting: false, previousReady: new Set(payload.ready) }, chime };
}

export function boardTitle(state: BoardState): string {
  return state.payload?.business_name || BOARD_TITLE;
}
