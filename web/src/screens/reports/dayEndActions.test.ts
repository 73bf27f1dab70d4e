import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DailySummary } from "../../api/types";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, refuse, uninstallFakeCore, type Handler } from "../order/fakeCore";
import {
  loadDayEnd,
  openClosedOrder,
  printZReport,
  reprintReceipt,
  submitPanel,
} from "./dayEndActions";
import type { PanelForm } from "./paymentPanelLogic";

const summary = { date: "2026-01-16", total_kurus: 1_000 } as DailySummary;

function loginAs(role: "ADMIN" | "CASHIER") {
  setState({ staff: { id: 2, name: "Can", role, default_pins: false }, pinLocked: false });
}

beforeEach(() => {
  resetStore(0);
  loginAs("CASHIER");
});
afterEach(uninstallFakeCore);

describe("loading the day end", () => {
  it("asks for the summary, the newest 200 records and the closed orders of the day", async () => {
    const core = installFakeCore({
      get_daily_summary: () => summary,
      get_audit_logs: () => [{ id: 1 }],
      get_closed_orders: () => [{ id: 9 }],
    });
    setState({ error: "eski hata" });
    const data = await loadDayEnd("2026-01-16");
    expect(core.calls).toEqual([
      ["get_daily_summary", { date_str: "2026-01-16", staff_id: 2 }],
      ["get_audit_logs", { limit: 200, staff_id: 2 }],
      ["get_closed_orders", { date_str: "2026-01-16", staff_id: 2 }],
    ]);
    // Figures an older core leaves out count as 0 or empty.
    expect(data?.summary).toMatchObject({
      discount_kurus: 0,
      comp_kurus: 0,
      cash_difference_kurus: 0,
      vat_lines: [],
    });
    expect(data?.logs).toEqual([{ id: 1 }]);
    expect(getState().error).toBeNull();
  });

  it.each<[string, Handler, string]>([
    ["the core's text", () => refuse("rapor için yetkin yok"), "rapor için yetkin yok"],
    ["the fallback for a failure without text", () => refuse(""), "rapor alınamadı"],
  ])("a failure shows %s in the toast and yields nothing", async (_, failing, shown) => {
    installFakeCore({ get_daily_summary: () => summary, get_closed_orders: failing });
    expect(await loadDayEnd("2026-01-16")).toBeUndefined();
    expect(getState().error).toBe(shown);
  });

  it("locks on the login text instead of showing it", async () => {
    installFakeCore({ get_audit_logs: () => refuse("önce PIN ile giriş yap") });
    expect(await loadDayEnd("2026-01-16")).toBeUndefined();
    expect(getState().pinLocked).toBe(true);
    expect(getState().error).toBeNull();
  });

  it("opens a closed order, or says why not", async () => {
    installFakeCore({ get_order: (args) => ({ order: { id: args.order_id } }) });
    expect(await openClosedOrder(9)).toEqual({ order: { id: 9 } });
    installFakeCore({ get_order: () => refuse("") });
    expect(await openClosedOrder(9)).toBeUndefined();
    expect(getState().error).toBe("adisyon alınamadı");
  });
});

describe("printing from the day end", () => {
  it.each<[string, Handler, string]>([
    ["a printed Z report", () => ({ error: null }), "Z fişi yazıldı"],
    ["a job that did not print", () => ({ error: "yazıcıya ulaşılamadı" }), "yazıcıya ulaşılamadı"],
    ["a refusal", () => refuse("yazıcı kapalı"), "yazıcı kapalı"],
    ["a refusal without text", () => refuse(""), "Z fişi yazdırılamadı"],
  ])("%s gives the message line its text, never the toast", async (_, handler, message) => {
    const core = installFakeCore({ print_z_report: handler });
    expect(await printZReport("2026-01-16")).toBe(message);
    expect(core.calls[0]).toEqual(["print_z_report", { date_str: "2026-01-16", staff_id: 2 }]);
    expect(getState().error).toBeNull();
  });

  it("reprints a receipt", async () => {
    installFakeCore({ print_receipt: () => ({ error: null }) });
    expect(await reprintReceipt(9)).toBe("Adisyon yazıldı");
    installFakeCore({ print_receipt: () => refuse("") });
    expect(await reprintReceipt(9)).toBe("fiş yazdırılamadı");
  });
});

describe("sending the payment panel's form", () => {
  const refund: PanelForm = {
    mode: "refund",
    target: null,
    amountText: "1,50",
    reason: "eksik ürün",
    pin: "6071",
    busy: false,
  };

  it("refunds with the manager PIN of a cashier", async () => {
    const answer = { order: { id: 9 }, items: [], payments: [] };
    const core = installFakeCore({ refund_payment: () => answer });
    expect(await submitPanel(4, refund, 150)).toEqual({ details: answer });
    expect(core.calls[0]).toEqual([
      "refund_payment",
      { payment_id: 4, amount_kurus: 150, reason: "eksik ürün", staff_id: 2, manager_pin: "6071" },
    ]);
  });

  it("corrects a method with a null PIN for an administrator", async () => {
    loginAs("ADMIN");
    const core = installFakeCore({ correct_payment: () => ({ order: { id: 9 } }) });
    await submitPanel(4, { ...refund, mode: "fix", target: "CASH" }, null);
    expect(core.calls[0]).toEqual([
      "correct_payment",
      { payment_id: 4, method: "CASH", reason: "eksik ürün", staff_id: 2, manager_pin: null },
    ]);
  });

  it("keeps a refusal in the form, away from the toast", async () => {
    installFakeCore({ refund_payment: () => refuse("iade için yönetici PIN'i gerekli") });
    expect(await submitPanel(4, refund, 150)).toEqual({
      error: "iade için yönetici PIN'i gerekli",
    });
    installFakeCore({ refund_payment: () => refuse("") });
    expect(await submitPanel(4, refund, 150)).toEqual({ error: "işlem tamamlanamadı" });
    expect(getState().error).toBeNull();
  });
});
