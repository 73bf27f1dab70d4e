// Pure rules of the floor screen: the header's counts, the amounts a table shows, the mode banner
// and the geometry of the map board.

export interface TableLike {
  id: number;
  name: string;
  capacity: number;
  status: string;
  pos_x: number;
  pos_y: number;
  open_total_kurus?: number | null;
  open_remaining_kurus?: number | null;
  opened_at?: number | null;
}

export interface ZoneLike<T extends TableLike = TableLike> {
  id: number;
  name: string;
  tables: readonly T[];
}

export interface TakeawayLike {
  order: {
    id: number;
    customer_label?: string | null;
    remaining_kurus: number;
    created_at: number;
  };
  items: readonly { status: string; quantity: number }[];
}

export interface ZoneCounts {
  occupied: number;
  total: number;
}

export function zoneCounts(tables: readonly TableLike[]): ZoneCounts {
  return { occupied: tables.filter((t) => t.status !== "EMPTY").length, total: tables.length };
}

export interface FloorSummary extends ZoneCounts {
  waitingBills: number;
  openAmountKurus: number;
}

export function floorSummary(
  zones: readonly ZoneLike[],
  takeaways: readonly TakeawayLike[],
): FloorSummary {
  const tables = zones.flatMap((z) => z.tables);
  const counts = zoneCounts(tables);
  const tableAmount = tables.reduce((sum, t) => sum + (t.open_remaining_kurus ?? 0), 0);
  const takeawayAmount = takeaways.reduce((sum, o) => sum + o.order.remaining_kurus, 0);
  return {
    ...counts,
    waitingBills: tables.filter((t) => t.status === "BILL_REQUESTED").length,
    openAmountKurus: tableAmount + takeawayAmount,
  };
}

// The amount on a grid card: what is still to pay, else the order's total.
export function gridAmount(table: TableLike): number {
  return table.open_remaining_kurus ?? table.open_total_kurus ?? 0;
}

// The colour family of a table by its state, as a class of the floor's style sheet.
export function tableTone(table: { status: string }): string {
  if (table.status === "BILL_REQUESTED") return "tone-info";
  if (table.status === "EMPTY") return "tone-empty";
  return "tone-warn";
}

export function shownZone<Z extends ZoneLike>(
  zones: readonly Z[],
  zoneId: number | null,
): Z | null {
  return zones.find((z) => z.id === zoneId) ?? zones[0] ?? null;
}

export function takeawayItemsText(items: readonly { status: string; quantity: number }[]): string {
  const count = items.reduce((sum, i) => (i.status === "VOID" ? sum : sum + i.quantity), 0);
  return count === 0 ? "Boş" : `${count} ürün`;
}

export function modeBanner(
  transferOpen: boolean,
  transferSourceId: number | null,
  mergeOpen: boolean,
  mergeSourceId: number | null,
): string | null {
  if (transferOpen) {
    return transferSourceId === null
      ? "Taşınacak dolu masaya dokun"
      : "Şimdi hedef boş masaya dokun";
  }
  if (mergeOpen) {
    return mergeSourceId === null
      ? "Birleştirilecek dolu masaya dokun"
      : "Şimdi hedef dolu masaya dokun, hesaplar birleşir";
  }
  return null;
}

// Map board: positions are thousandths of a tile's free travel on each axis.
export const TILE_WIDTH = 112;
export const TILE_HEIGHT = 80;
export const BOARD_HEIGHT = 760;
export const BOARD_MIN_WIDTH = 780;
export const POSITION_MAX = 1000;
export const ARROW_STEP = 20;

export function clampPosition(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.round(Math.min(POSITION_MAX, Math.max(0, value)));
}

export function tileOffset(boardSize: number, tileSize: number, position: number): number {
  return ((boardSize - tileSize) * position) / POSITION_MAX;
}

// The position of a dragged tile along one axis, from the pointer, the board's edge and the
// pointer's offset inside the tile.
export function dragPosition(
  pointer: number,
  boardStart: number,
  grabOffset: number,
  boardSize: number,
  tileSize: number,
): number {
  const travel = boardSize - tileSize;
  if (travel <= 0) return 0;
  return clampPosition((POSITION_MAX * (pointer - boardStart - grabOffset)) / travel);
}

export interface Position {
  x: number;
  y: number;
}

export function arrowMove(key: string, at: Position): Position | null {
  switch (key) {
    case "ArrowLeft":
      return { x: clampPosition(at.x - ARROW_STEP), y: at.y };
    case "ArrowRight":
      return { x: clampPosition(at.x + ARROW_STEP), y: at.y };
    case "ArrowUp":
      return { x: at.x, y: clampPosition(at.y - ARROW_STEP) };
    case "ArrowDown":
      return { x: at.x, y: clampPosition(at.y + ARROW_STEP) };
    default:
      return null;
  }
}

export function storedPosition(table: TableLike): Position {
  return { x: clampPosition(table.pos_x), y: clampPosition(table.pos_y) };
}

export type FloorLayout = "grid" | "map";
export const FLOOR_LAYOUT_KEY = "zelvorin-floor";

export function readLayout(stored: string | null): FloorLayout {
  return stored === "map" ? "map" : "grid";
}

// The address a tablet can open: the first one that is not the machine's own loopback.
export function lanHintUrl(
  lan: { running: boolean; urls: readonly string[] } | null,
): string | null {
  if (!lan || !lan.running) return null;
  return lan.urls.find((url) => !url.includes("127.0.0.1")) ?? null;
}

// Reservation badges: a booking still awaited on a table, from three hours before its time
// until thirty minutes after it, shown as "{time} {name}" on that table while it is empty.
export const BADGE_LEAD_SECONDS = 3 * 3600;
export const BADGE_LATE_MINUTES = 30;

export interface BadgeReservation {
  kind: string;
  status: string;
  table_id: number | null;
  at: number;
  name: string;
}

export function reservationBadges(
  rows: readonly BadgeReservation[] | undefined,
  nowMs: number,
  formatClock: (unixSeconds: number) => string,
): Map<number, string> {
  const badges = new Map<number, string>();
  const nowS = nowMs / 1000;
  for (const row of rows ?? []) {
    if (row.kind !== "BOOKING" || row.status !== "WAITING" || row.table_id === null) continue;
    if (row.at - nowS >= BADGE_LEAD_SECONDS) continue;
    const lateness = Math.max(0, Math.floor((nowS - row.at) / 60));
    if (lateness > BADGE_LATE_MINUTES) continue;
    if (!badges.has(row.table_id)) badges.set(row.table_id, `${formatClock(row.at)} ${row.name}`);
  }
  return badges;
}
