import { describe, expect, it } from "vitest";
import {
  boxDisabled,
  commissionNumber,
  grantsOf,
  leavePayload,
  leaveText,
  payAmount,
  paySummary,
  toggleGrant,
  type PermissionRow,
} from "./peopleLogic";

const rows: PermissionRow[] = [
  { key: "discount", label: "İndirim ve ikram (PIN'siz)", roles: ["WAITER"] },
  { key: "refund", label: "İade ve ödeme düzeltme (PIN'siz, yalnız kasiyer)", roles: [] },
  { key: "reports", label: "Raporları görme", roles: ["CASHIER", "WAITER"] },
];

describe("the permission table", () => {
  it("sends every ticked box as {r, p}", () => {
    expect(grantsOf(rows)).toEqual([
      { r: "WAITER", p: "discount" },
      { r: "CASHIER", p: "reports" },
      { r: "WAITER", p: "reports" },
    ]);
  });

  it("toggles one role of one row", () => {
    const changed = toggleGrant(toggleGrant(rows, "refund", "CASHIER"), "reports", "WAITER");
    expect(grantsOf(changed)).toEqual([
      { r: "WAITER", p: "discount" },
      { r: "CASHIER", p: "refund" },
      { r: "CASHIER", p: "reports" },
    ]);
    expect(rows[1].roles).toEqual([]);
  });

  it("sends nothing with no box ticked", () => {
    expect(grantsOf(rows.map((row) => ({ ...row, roles: [] })))).toEqual([]);
  });

  it.each([
    ["discount", "CASHIER", true, false],
    ["discount", "WAITER", true, false],
    ["refund", "CASHIER", true, false],
    ["refund", "WAITER", true, true],
    ["discount", "CASHIER", false, true],
  ] as const)("box %s · %s for an admin (%s) is disabled: %s", (key, role, admin, disabled) => {
    expect(boxDisabled(key, role, admin)).toBe(disabled);
  });
});

describe("the pay forms", () => {
  it.each([
    [{ hourly_kurus: 12550, monthly_kurus: 0, commission_pct: 0 }, "Saat 125,50 ₺"],
    [
      { hourly_kurus: 10000, monthly_kurus: 2500000, commission_pct: 3 },
      "Saat 100,00 ₺ · Ay 25.000,00 ₺ · Prim %3",
    ],
    [{ hourly_kurus: 0, monthly_kurus: 0, commission_pct: 0 }, "Ücret girilmedi"],
  ])("summarise %j as %j", (pay, text) => {
    expect(paySummary({ staff_id: 1, name: "Ada", ...pay })).toBe(text);
  });

  it.each([
    ["", 0],
    ["125.5", 12550],
    ["125,50", 12550],
    ["1.250,00", null],
    ["abc", null],
  ])("read the amount %j as %j", (text, kurus) => {
    expect(payAmount(text)).toBe(kurus);
  });

  it.each([
    ["", 0],
    ["5", 5],
    ["x", 0],
  ])("read the commission %j as %d", (text, value) => {
    expect(commissionNumber(text)).toBe(value);
  });
});

describe("the leaves", () => {
  const leave = {
    id: 1,
    staff_id: 2,
    name: "Ada",
    kind: "UNPAID",
    start_date: "2026-03-01",
    end_date: "2026-03-02",
    note: "",
  };
  it.each([
    [leave, "Ücretsiz izin · 2026-03-01 – 2026-03-02"],
    [{ ...leave, kind: "SICK", note: "grip" }, "Rapor · 2026-03-01 – 2026-03-02 · grip"],
  ])("read %j as %j", (row, text) => {
    expect(leaveText(row)).toBe(text);
  });

  it.each([
    ["", "2026-03-01"],
    ["2026-03-04", "2026-03-04"],
  ])("end %j is sent as %j", (end, sent) => {
    const payload = leavePayload({
      staffId: 2,
      kind: "ANNUAL",
      start: "2026-03-01",
      end,
      note: "",
    });
    expect(payload).toEqual({
      staff_id: 2,
      kind: "ANNUAL",
      start_date: "2026-03-01",
      end_date: sent,
      note: "",
    });
  });
});
