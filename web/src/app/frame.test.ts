import { describe, expect, it } from "vitest";
import { pageForPath } from "./route";
import { IDLE_LOCK_MS, shouldIdleLock } from "./idle";

describe("the page of an address", () => {
  it.each([
    ["/", { kind: "staff" }],
    ["/index.html", { kind: "staff" }],
    ["/qr", { kind: "staff" }],
    ["/qr/", { kind: "staff" }],
    ["/qr/abc123", { kind: "qr", key: "abc123" }],
    ["/qr/abc123/extra", { kind: "qr", key: "abc123" }],
    ["/kiosk/k1", { kind: "kiosk", key: "k1" }],
    ["/ekran/e1", { kind: "ekran", key: "e1" }],
    ["/hazir/h1", { kind: "hazir", key: "h1" }],
    ["/QR/abc", { kind: "staff" }],
    ["/menu/abc", { kind: "staff" }],
  ])("%s opens %j", (path, page) => {
    expect(pageForPath(path)).toEqual(page);
  });
});

describe("idle relock", () => {
  const member = { id: 1, name: "Yönetici", role: "ADMIN" as const, default_pins: false };
  const working = {
    pinLocked: false,
    staff: member,
    paymentOpen: false,
    managerOverride: null,
    cashOpen: false,
    screen: "floor" as const,
  };
  const quiet = IDLE_LOCK_MS;

  it("locks after 90 s without input and not before", () => {
    expect(shouldIdleLock(working, 0, quiet - 1, false)).toBe(false);
    expect(shouldIdleLock(working, 0, quiet, false)).toBe(true);
  });

  it.each([
    ["the lock is shown", { pinLocked: true }],
    ["nobody is logged in", { staff: null }],
    ["the payment screen is open", { paymentOpen: true }],
    ["a manager approval is pending", { managerOverride: { itemId: 1, reason: "kasada iptal" } }],
    ["the cash sheet is open", { cashOpen: true }],
    ["the kitchen board is shown", { screen: "kitchen" as const }],
  ])("never locks while %s", (_, change) => {
    expect(shouldIdleLock({ ...working, ...change }, 0, 10 * quiet, false)).toBe(false);
  });

  it.each([["floor"], ["order"], ["delivery"], ["booking"]] as const)(
    "leaving the kitchen board for the %s after a quiet spell locks at the next check",
    (screen) => {
      expect(shouldIdleLock({ ...working, screen: "kitchen" }, 0, 2 * quiet, false)).toBe(false);
      expect(shouldIdleLock({ ...working, screen }, 0, 2 * quiet, false)).toBe(true);
    },
  );

  it("waits while a text field has the focus and locks at once when it is left", () => {
    expect(shouldIdleLock(working, 0, 5 * quiet, true)).toBe(false);
    expect(shouldIdleLock(working, 0, 5 * quiet, false)).toBe(true);
  });
});
