import { describe, expect, it } from "vitest";
import { campaignSummary, type CampaignLike } from "./campaign";
import {
  clockToMinutes,
  dayString,
  formatDateTime,
  formatMinutes,
  formatTime,
  localDateTimeToUnix,
  minutesSince,
  minutesToClock,
} from "./time";

const at = (iso: string) => Date.parse(iso);

describe("times in the business's zone", () => {
  it("shows hours and minutes at Istanbul time whatever the device's zone", () => {
    expect(formatTime(at("2026-01-15T10:05:00Z") / 1000)).toBe("13:05");
    expect(formatTime(at("2026-01-15T22:30:00Z") / 1000)).toBe("01:30");
  });

  it("shows the day, the short month and the time", () => {
    const shown = formatDateTime(at("2026-01-15T22:30:00Z") / 1000);
    expect(shown).toContain("16");
    expect(shown).toContain("Oca");
    expect(shown).toContain("01:30");
  });
});

describe("dayString", () => {
  it.each([
    ["2026-01-15T20:59:59Z", 0, "2026-01-15"],
    ["2026-01-15T21:00:00Z", 0, "2026-01-16"],
    ["2026-01-15T22:30:00Z", 0, "2026-01-16"],
    ["2026-01-15T22:30:00Z", -6, "2026-01-10"],
    ["2026-03-01T10:00:00Z", -1, "2026-02-28"],
    ["2025-12-31T21:30:00Z", 0, "2026-01-01"],
  ])("at %s moved by %d days is %s", (iso, offset, day) => {
    expect(dayString(offset, at(iso))).toBe(day);
  });
});

describe("minutes", () => {
  it.each([
    [0, "0 dk"],
    [59, "59 dk"],
    [60, "1 sa"],
    [120, "2 sa"],
    [125, "2 sa 5 dk"],
  ])("%d minutes show as %s", (minutes, shown) => {
    expect(formatMinutes(minutes)).toBe(shown);
  });

  it("counts whole minutes since a time and never below zero", () => {
    const now = 1_000_000_000_000;
    expect(minutesSince(now / 1000 - 119, now)).toBe(1);
    expect(minutesSince(now / 1000 - 120, now)).toBe(2);
    expect(minutesSince(now / 1000 + 300, now)).toBe(0);
  });

  it("turns minutes of the day into a clock and back", () => {
    expect(minutesToClock(0)).toBe("00:00");
    expect(minutesToClock(605)).toBe("10:05");
    expect(minutesToClock(1440)).toBe("00:00");
    expect(minutesToClock(1441)).toBe("00:01");
    expect(minutesToClock(-1)).toBe("23:59");
    expect(clockToMinutes("10:05")).toBe(605);
    expect(clockToMinutes("23:59")).toBe(1439);
  });

  it("reads a day and a time at +03:00", () => {
    expect(localDateTimeToUnix("2026-01-16", "01:30")).toBe(at("2026-01-15T22:30:00Z") / 1000);
  });
});

describe("campaignSummary", () => {
  const base: CampaignLike = {
    kind: "PERCENT",
    percent: 10,
    buy_qty: 0,
    get_qty: 0,
    scope: "ALL",
    target_name: null,
    days_mask: 127,
    start_minute: 0,
    end_minute: 1440,
    min_total_kurus: 0,
  };

  it.each<[Partial<CampaignLike>, string]>([
    [{}, "%10 indirim · tüm menü · her gün"],
    [
      {
        kind: "BUY_GET",
        percent: 0,
        buy_qty: 2,
        get_qty: 1,
        scope: "CATEGORY",
        target_name: "Tatlılar",
      },
      "2 alana 1 bedava · Tatlılar · her gün",
    ],
    [{ days_mask: 1 | 4 | 64 }, "%10 indirim · tüm menü · Pzt, Çar, Paz"],
    [{ start_minute: 900, end_minute: 1080 }, "%10 indirim · tüm menü · her gün · 15:00–18:00"],
    [{ min_total_kurus: 50000 }, "%10 indirim · tüm menü · her gün · en az 500,00 ₺"],
    [{ scope: "PRODUCT", target_name: null }, "%10 indirim · her gün"],
  ])("describes %j", (change, line) => {
    expect(campaignSummary({ ...base, ...change })).toBe(line);
  });
});
