import { describe, expect, it } from "vitest";
import {
  closeConfirmation,
  handlesCash,
  isSessionOpen,
  moveAmount,
  sessionAmount,
  sheetTitle,
  shiftLine,
} from "./cashLogic";

describe("session state and who counts money", () => {
  it("counts a session as open only with status OPEN", () => {
    expect(isSessionOpen({ session: null })).toBe(false);
    expect(isSessionOpen({ session: { status: "CLOSED" } })).toBe(false);
    expect(sheetTitle({ session: { status: "OPEN" } })).toBe("Kasa açık");
    expect(sheetTitle({ session: { status: "CLOSED" } })).toBe("Kasa kapalı");
  });

  it("lets cashiers and administrators handle cash, not waiters or nobody", () => {
    expect(["ADMIN", "CASHIER", "WAITER", null].map(handlesCash)).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

describe("amounts the sheet sends", () => {
  it.each([
    ["0", 0],
    ["250", 25_000],
    ["12,5", 1_250],
    ["12,345", null],
    ["", null],
    ["-5", null],
  ])("session amount %j reads as %j", (text, kurus) => {
    expect(sessionAmount(text)).toBe(kurus);
  });

  it.each([
    ["0,00", "kasa", null],
    ["0,01", "kasa", 1],
    ["50", "   ", null],
    ["50", " bozuk para ", 5_000],
    ["1.000", "avans", null],
  ])("move of %j with reason %j reads as %j", (amount, reason, kurus) => {
    expect(moveAmount(amount, reason)).toBe(kurus);
  });
});

describe("close confirmation", () => {
  it("says there is no difference, or shows a shortage with its minus", () => {
    expect(closeConfirmation(0)).toBe("Kasa kapandı, fark yok");
    expect(closeConfirmation(-5_000)).toBe("Kasa kapandı, fark -50,00 ₺");
    expect(closeConfirmation(1_250)).toBe("Kasa kapandı, fark 12,50 ₺");
  });
});

describe("the shift panel", () => {
  const started = 1_800_000_000;
  it.each([
    [null, 0, "Başlamadı"],
    [{ id: 1, started_at: started }, 65 * 60, "12:00 girişli · 1 sa 5 dk"],
    [{ id: 1, started_at: started }, 30, "12:00 girişli · 0 dk"],
  ])("shift %j after %i s reads %s", (shift, after, line) => {
    expect(shiftLine(shift, (started + after) * 1000, () => "12:00")).toBe(line);
  });
});
