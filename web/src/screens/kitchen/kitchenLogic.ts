// Pure rules of the kitchen board: the rows it receives, how old a ticket looks, what each card
// says, which lines "Hepsi hazır" still has to mark and when a load should chime.

import { minutesSince } from "../../format";

export interface BoardLine {
  id: number;
  product_name: string;
  quantity: number;
  note: string | null;
  modifiers_text: string | null;
  status: string;
  is_ready: boolean;
}

// One open ticket as the module action `kitchen_board` sends it.
export interface BoardRow {
  id: number;
  order_id: number;
  printer_target: string;
  place_label: string;
  created_at: number;
  course: number;
  call_no: number | null;
  order_type: string;
  staff_name: string;
  items: BoardLine[];
}

export type Station = "" | "BAR" | "KITCHEN";

export const BAR_LABEL = "Bar";
// The kitchen station's name is also the board's title.
export const KITCHEN_LABEL = "Mutfak";

export const STATION_CHIPS: readonly { value: Station; label: string }[] = [
  { value: "", label: "Hepsi" },
  { value: "BAR", label: BAR_LABEL },
  { value: "KITCHEN", label: KITCHEN_LABEL },
];

export function parseStation(text: string): Station {
  return text === "BAR" || text === "KITCHEN" ? text : "";
}

// Whole minutes since the ticket was made: a card turns amber at DUE and red at LATE.
export const DUE_MINUTES = 8;
export const LATE_MINUTES = 15;

export type AgeTone = "late" | "due" | "calm";

export function ageTone(minutes: number): AgeTone {
  if (minutes >= LATE_MINUTES) return "late";
  if (minutes >= DUE_MINUTES) return "due";
  return "calm";
}

export const NO_TICKETS_TEXT =
  "Bekleyen fiş yok. Yeni sipariş gönderilince burada görünür ve ses çıkar.";
export const BOARD_HINT_TEXT =
  "Satıra dokununca o ürün hazır olur; bütün satırlar hazır olunca fiş kapanır ve garsona bildirim gider.";

export interface BoardHeader {
  openText: string;
  lateText: string | null;
}

export function boardHeader(rows: readonly BoardRow[], nowMs: number): BoardHeader {
  const late = rows.filter((row) => ageTone(minutesSince(row.created_at, nowMs)) === "late").length;
  return {
    openText: `${rows.length} açık fiş`,
    lateText: late > 0 ? `· ${late} fiş ${LATE_MINUTES} dakikayı geçti` : null,
  };
}

// The course names the board shows; course 0 ("Hemen") has no label here.
const BOARD_COURSE_LABELS: Record<number, string> = {
  1: "Başlangıç",
  2: "Ana yemek",
  3: "Tatlı",
};

export function boardCourseLabel(course: number): string | null {
  return BOARD_COURSE_LABELS[course] ?? null;
}

// A takeaway's call number goes in a badge before the label, unless the label already names it.
export function callBadge(row: BoardRow): string | null {
  if (row.order_type !== "TAKEAWAY" || row.call_no === null || row.call_no === undefined) {
    return null;
  }
  const badge = `#${row.call_no}`;
  return row.place_label.includes(badge) ? null : badge;
}

export function openLines(row: BoardRow): BoardLine[] {
  return row.items.filter((line) => line.status === "OPEN");
}

// The joiner of the place label's parts, as the core writes it ("Masa 4 · Ana yemek").
const LABEL_JOINER = " · ";

// The card's second line: station, course, waiter and, with several open lines, the progress.
// The course is left out when the place label in the head already ends in it, as the label of a
// ticket sent by course does, so that the card names it once.
export function cardSubline(row: BoardRow): string {
  const parts = [row.printer_target === "BAR" ? BAR_LABEL : KITCHEN_LABEL];
  const course = row.course > 0 ? boardCourseLabel(row.course) : null;
  if (course && !row.place_label.endsWith(LABEL_JOINER + course)) parts.push(course);
  if (row.staff_name) parts.push(row.staff_name);
  const open = openLines(row);
  if (open.length > 1) {
    parts.push(`${open.filter((line) => line.is_ready).length}/${open.length} hazır`);
  }
  return parts.join(" · ");
}

// The lines "Hepsi hazır" marks, in order: open and not yet ready. Marking a ready line again
// would take its mark back, so those are left alone.
export function linesToMark(row: BoardRow): number[] {
  return openLines(row)
    .filter((line) => !line.is_ready)
    .map((line) => line.id);
}

// Decides whether a fresh load brings a ticket the board has not seen. The first load after the
// board is built or the station changed has no previous set and never chimes.
export function hasNewTicket(
  previousIds: ReadonlySet<number> | null,
  rows: readonly BoardRow[],
): boolean {
  if (previousIds === null) return false;
  return rows.some((row) => !previousIds.has(row.id));
}

export function ticketIds(rows: readonly BoardRow[]): Set<number> {
  return new Set(rows.map((row) => row.id));
}
