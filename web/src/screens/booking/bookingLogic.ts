// Pure rules of the reservations screen: the header line, what a row shows, the order of the
// tables offered for seating, and what the reservation form sends.

import { localDateTimeToUnix, minutesSince } from "../../format";

export type ReservationKind = "BOOKING" | "WAITLIST";

export interface ReservationRow {
  id: number;
  kind: ReservationKind;
  name: string;
  phone: string | null;
  party: number;
  at: number;
  table_id: number | null;
  table_name: string | null;
  note: string | null;
  status: string;
  created_at: number;
}

export const STATUS_LABELS: Record<string, string> = {
  WAITING: "Bekliyor",
  SEATED: "Oturdu",
  CANCELLED: "İptal",
  NO_SHOW: "Gelmedi",
};

export const NO_BOOKINGS_TEXT = "Bu gün için rezervasyon yok.";
export const NO_WAITLIST_TEXT = "Sırada bekleyen yok.";
export const DAY_AND_TIME_TEXT = "Gün ve saat seç";
export const CONFIRM_TEXT = "Emin misin?";
export const DEFAULT_TIME = "19:00";
export const DEFAULT_PARTY = 2;
// A booking still waiting longer than this after its time shows its time in red.
export const LATE_AFTER_MINUTES = 15;

export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

export function bookingHeadline(rows: readonly ReservationRow[]): string {
  const guests = rows
    .filter((row) => row.kind === "BOOKING" && row.status === "WAITING")
    .reduce((sum, row) => sum + row.party, 0);
  return guests === 0 ? "Beklenen misafir yok" : `${guests} misafir bekleniyor`;
}

export function isLate(row: Pick<ReservationRow, "status" | "at">, nowMs: number): boolean {
  return row.status === "WAITING" && nowMs / 1000 - row.at > LATE_AFTER_MINUTES * 60;
}

// The table, the phone with its 0 and the note, those present, as a row's second line.
export function rowDetails(row: Pick<ReservationRow, "table_name" | "phone" | "note">): string {
  return [row.table_name, row.phone ? `0${row.phone}` : null, row.note]
    .filter((part): part is string => part !== null && part !== "")
    .join(" · ");
}

export function waitedMinutes(row: Pick<ReservationRow, "at">, nowMs: number): number {
  return minutesSince(row.at, nowMs);
}

export function noShowLabel(kind: ReservationKind): string {
  return kind === "BOOKING" ? "Gelmedi" : "Vazgeçti";
}

export function noShowStatus(kind: ReservationKind): "NO_SHOW" | "CANCELLED" {
  return kind === "BOOKING" ? "NO_SHOW" : "CANCELLED";
}

export interface TableChoice {
  id: number;
  name: string;
  capacity: number;
  status: string;
  zoneName: string;
}

// The free tables to seat a party at: its own table first, then those big enough before the
// smaller ones, then the smallest first.
export function seatingCandidates<T extends TableChoice>(
  tables: readonly T[],
  party: number,
  ownTableId: number | null,
): T[] {
  const rank = (table: T) => [
    table.id === ownTableId ? 0 : 1,
    table.capacity >= party ? 0 : 1,
    table.capacity,
  ];
  return tables
    .filter((table) => table.status === "EMPTY")
    .map((table, index) => ({ table, index, key: rank(table) }))
    .sort((a, b) => {
      for (let i = 0; i < a.key.length; i += 1) {
        if (a.key[i] !== b.key[i]) return a.key[i] - b.key[i];
      }
      return a.index - b.index;
    })
    .map((entry) => entry.table);
}

export interface ReservationDraft {
  id: number | null;
  kind: ReservationKind;
  name: string;
  phone: string;
  party: string;
  day: string;
  time: string;
  tableId: number | null;
  note: string;
}

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

// The time of day of a Unix time at +03:00, as "HH:MM" for a time field.
export function clockAt(unixSeconds: number): string {
  const shifted = new Date((unixSeconds + 3 * 3600) * 1000);
  return `${pad(shifted.getUTCHours())}:${pad(shifted.getUTCMinutes())}`;
}

export function draftFor(
  kind: ReservationKind,
  row: ReservationRow | null,
  shownDay: string,
): ReservationDraft {
  return {
    id: row?.id ?? null,
    kind,
    name: row?.name ?? "",
    phone: row?.phone ? `0${row.phone}` : "",
    party: String(row?.party ?? DEFAULT_PARTY),
    day: shownDay,
    time: row && kind === "BOOKING" ? clockAt(row.at) : DEFAULT_TIME,
    tableId: row?.table_id ?? null,
    note: row?.note ?? "",
  };
}

export function canSaveDraft(draft: Pick<ReservationDraft, "name">): boolean {
  return draft.name.trim() !== "";
}

// The payload of `save_reservation`, or null when a booking has no valid day and time.
export function reservationPayload(draft: ReservationDraft) {
  let at: number | null = null;
  if (draft.kind === "BOOKING") {
    at = draft.day === "" || draft.time === "" ? NaN : localDateTimeToUnix(draft.day, draft.time);
    if (!Number.isFinite(at)) return null;
  }
  const party = Number(draft.party.trim());
  return {
    id: draft.id,
    kind: draft.kind,
    name: draft.name,
    phone: draft.phone,
    party: draft.party.trim() !== "" && Number.isFinite(party) ? party : 0,
    note: draft.note,
    at,
    table_id: draft.tableId,
  };
}
