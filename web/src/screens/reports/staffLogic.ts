// Rules of the staff tab: shift durations and the correction form's date-and-time fields, written
// and read at UTC+3. A field that does not name a real minute reads as nothing, never as NaN.

const OFFSET_SECONDS = 3 * 3600;
const LOCAL_MINUTE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

export const SHIFT_TIMES_MISSING_TEXT = "Giriş ve çıkış saatini seç";

export interface ShiftRow {
  id: number;
  name: string;
  started_at: number;
  ended_at: number | null;
  is_edited: boolean | number;
}

export interface StaffReportRow {
  staff_id: number;
  name: string;
  order_count: number;
  sales_kurus: number;
  average_kurus: number;
  tips_kurus: number;
  worked_minutes: number;
}

export interface UnpaidTips {
  staff_id: number;
  name: string;
  unpaid_kurus: number;
}

// Whole minutes of a finished shift; null while it runs.
export function shiftMinutes(shift: ShiftRow): number | null {
  if (shift.ended_at === null) return null;
  return Math.round((shift.ended_at - shift.started_at) / 60);
}

// A Unix time as the value of a date-and-time field at UTC+3 ("2026-01-16T01:30").
export function toLocalField(unixSeconds: number): string {
  const date = new Date((Math.trunc(unixSeconds) + OFFSET_SECONDS) * 1000);
  return Number.isFinite(date.getTime()) ? date.toISOString().slice(0, 16) : "";
}

// The field's value read at UTC+3 as Unix seconds, or null when it names no real minute
// (empty, partly typed, 30 February, 24:00).
export function fromLocalField(value: string): number | null {
  if (!LOCAL_MINUTE.test(value)) return null;
  const ms = Date.parse(`${value}:00+03:00`);
  if (!Number.isFinite(ms)) return null;
  const seconds = Math.floor(ms / 1000);
  // The parser moves days past the end of a month into the next one; such a day is refused.
  return toLocalField(seconds) === value ? seconds : null;
}

export interface ShiftFix {
  id: number;
  started_at: number;
  ended_at: number;
}

export function shiftFix(id: number, startText: string, endText: string): ShiftFix | null {
  const started = fromLocalField(startText);
  const ended = fromLocalField(endText);
  if (started === null || ended === null) return null;
  return { id, started_at: started, ended_at: ended };
}
