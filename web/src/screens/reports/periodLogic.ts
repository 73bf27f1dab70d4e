// Rules of the period tab: its three presets of calendar days (UTC+3), the span check before a
// load, and how the tables write days and hours.

import type { DateRange } from "../../ui/dateRange";
import { dayString } from "../../format";

export const PERIOD_FAILED_TEXT = "rapor alınamadı";
export const EXPORT_FAILED_TEXT = "dosya yazılamadı";
export const SAVED_PREFIX = "Kaydedildi: ";

export interface PeriodPreset {
  label: string;
  range: (today: string) => DateRange;
}

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

// The year and month of a YYYY-MM-DD text.
function yearMonth(day: string): [number, number] {
  return [Number(day.slice(0, 4)), Number(day.slice(5, 7))];
}

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

// The day `offset` days before or after a YYYY-MM-DD text.
export function shiftDay(day: string, offset: number): string {
  const start = Date.parse(`${day}T00:00:00Z`);
  return new Date(start + offset * 86_400_000).toISOString().slice(0, 10);
}

export const PERIOD_PRESETS: readonly PeriodPreset[] = [
  { label: "Son 7 gün", range: (today) => ({ start: shiftDay(today, -6), end: today }) },
  {
    label: "Bu ay",
    range: (today) => ({ start: `${today.slice(0, 8)}01`, end: today }),
  },
  {
    label: "Geçen ay",
    range: (today) => {
      const [year, month] = yearMonth(today);
      const [prevYear, prevMonth] = month === 1 ? [year - 1, 12] : [year, month - 1];
      const first = `${prevYear}-${pad(prevMonth)}-01`;
      return { start: first, end: `${first.slice(0, 8)}${pad(daysInMonth(prevYear, prevMonth))}` };
    },
  },
];

export function initialPeriod(nowMs: number = Date.now()): DateRange {
  return PERIOD_PRESETS[0].range(dayString(0, nowMs));
}

export function periodPresetPressed(
  range: PeriodSpan,
  preset: PeriodPreset,
  nowMs: number = Date.now(),
): boolean {
  const expected = preset.range(dayString(0, nowMs));
  return range.start === expected.start && range.end === expected.end;
}

// The period tab lets either date be emptied; a span loads only with both.
export interface PeriodSpan {
  start: string;
  end: string;
}

export function spanComplete(span: PeriodSpan): boolean {
  return span.start !== "" && span.end !== "";
}

const dayFormat = new Intl.DateTimeFormat("tr-TR", {
  timeZone: "UTC",
  day: "numeric",
  month: "long",
  weekday: "short",
});

// A day of the "Günler" table: "15 Ocak Per". A text that is no date is shown as it came.
export function periodDayLabel(date: string): string {
  const at = new Date(`${date}T00:00:00Z`);
  return Number.isFinite(at.getTime()) ? dayFormat.format(at) : date;
}

export function hourLabel(hour: number): string {
  return `${pad(hour)}:00`;
}

// The days of the report newest first (they arrive oldest first).
export function newestFirst<T>(days: readonly T[]): T[] {
  return [...days].reverse();
}
