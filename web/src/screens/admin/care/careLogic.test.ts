import { describe, expect, it } from "vitest";
import { averageLine, averageText, birthdayHint, inDaysText, stars } from "./careLogic";

describe("feedback", () => {
  it.each([
    [40, "4"],
    [43, "4,3"],
    [50, "5"],
    [10, "1"],
  ])("an average of %i (×10) reads %s", (x10, text) => {
    expect(averageText(x10)).toBe(text);
  });

  it("shows no average line without ratings", () => {
    expect(averageLine({ count: 0, average_x10: 0, rows: [] })).toBeNull();
    expect(averageLine({ count: 3, average_x10: 43, rows: [] })).toBe(
      "Ortalama 4,3 / 5 · 3 değerlendirme",
    );
  });

  it.each([
    [3, "★★★", "★★"],
    [5, "★★★★★", ""],
    [1, "★", "★★★★"],
  ])("a rating of %i shows %s filled and %s faint", (rating, filled, faint) => {
    expect(stars(rating)).toEqual({ filled, faint });
  });
});

describe("birthdays", () => {
  it.each([
    [0, "Bugün"],
    [3, "3 gün sonra"],
  ])("in %i days reads %s", (days, text) => {
    expect(inDaysText(days)).toBe(text);
  });

  it("names the percentage only when the discount is on", () => {
    expect(birthdayHint(10)).toBe(
      "Doğum gününde müşteri adisyona seçilince %10 indirim kendiliğinden uygulanır.",
    );
    expect(birthdayHint(0)).toBe(
      "Ayarlar'dan doğum günü indirimi açılırsa müşteri adisyona seçilince uygulanır.",
    );
  });
});
