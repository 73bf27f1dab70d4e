// Date ranges of the report screens: today, the last 7 days and the last 30 days.

import { dayString } from "../format/time";

export interface DateRange {
  start: string;
  end: string;
}

export interface DatePreset {
  label: string;
  daysBack: number;
}

export const DATE_PRESETS: readonly DatePreset[] = [
  { label: "Bugün", daysBack: 0 },
  { label: "7 gün", daysBack: 6 },
  { label: "30 gün", daysBack: 29 },
];

export function rangeDaysBack(daysBack: number, nowMs: number = Date.now()): DateRange {
  return { start: dayString(-daysBack, nowMs), end: dayString(0, nowMs) };
}

export function presetMatches(
  range: DateRange,
  preset: DatePreset,
  nowMs: number = Date.now(),
): boolean {
  const expected = rangeDaysBack(preset.daysBack, nowMs);
  return range.start === expected.start && range.end === expected.end;
}
