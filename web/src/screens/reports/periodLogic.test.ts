import { describe, expect, it } from "vitest";
import {
  hourLabel,
  initialPeriod,
  PERIOD_PRESETS,
  periodDayLabel,
  periodPresetPressed,
  shiftDay,
  spanComplete,
} from "./periodLogic";

const [last7, thisMonth, lastMonth] = PERIOD_PRESETS;

describe("the period presets", () => {
  it.each([
    ["2026-03-01", last7, "2026-02-23", "2026-03-01"],
    ["2026-03-01", thisMonth, "2026-03-01", "2026-03-01"],
    ["2026-03-01", lastMonth, "2026-02-01", "2026-02-28"],
    ["2028-03-10", lastMonth, "2028-02-01", "2028-02-29"],
    ["2026-01-15", lastMonth, "2025-12-01", "2025-12-31"],
    ["2026-05-31", lastMonth, "2026-04-01", "2026-04-30"],
  ])("on %s %s reads …", (today, preset, start, end) => {
    expect(preset.range(today)).toEqual({ start, end });
  });

  it("starts at the last seven days of UTC+3 and marks that chip", () => {
    const now = Date.parse("2026-01-15T22:30:00Z");
    expect(initialPeriod(now)).toEqual({ start: "2026-01-10", end: "2026-01-16" });
    expect(periodPresetPressed(initialPeriod(now), last7, now)).toBe(true);
    expect(periodPresetPressed(initialPeriod(now), thisMonth, now)).toBe(false);
  });

  it("moves across month ends and loads only a complete span", () => {
    expect(shiftDay("2026-03-01", -1)).toBe("2026-02-28");
    expect(spanComplete({ start: "2026-01-01", end: "" })).toBe(false);
    expect(spanComplete({ start: "2026-01-01", end: "2026-01-02" })).toBe(true);
  });
});

describe("the tables", () => {
  it("writes a day with its full month and short weekday, whatever the device zone", () => {
    expect(periodDayLabel("2026-01-15")).toBe("15 Ocak Per");
    expect(periodDayLabel("2026-03-01")).toBe("1 Mart Paz");
  });

  it("shows a text that is no date as it came instead of failing", () => {
    expect(periodDayLabel("bozuk")).toBe("bozuk");
  });

  it("writes hours with two digits", () => {
    expect(hourLabel(9)).toBe("09:00");
    expect(hourLabel(23)).toBe("23:00");
  });
});
