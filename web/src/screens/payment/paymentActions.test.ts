import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPreviewBackend, type CommandArgs } from "../../api/transport";
import type { OrderDetails } from "../../api/types";
import { parseMoney } from "../../format";
import { getState, resetStore, setState } from "../../store/core";
import { addTip, pay } from "./paymentActions";
import { parseTip } from "./paymentLogic";

function details(remaining: number): OrderDetails {
  return {
    order: { id: 7, remaining_kurus: remaining, status: "OPEN" },
    items: [],
    payments: [],
  } as unknown as OrderDetails;
}

let calls: [string, CommandArgs][] = [];
let answer: (command: string, args: CommandArgs) => unknown;

beforeEach(() => {
  resetStore(0);
  calls = [];
  installPreviewBackend((command, args) => {
    calls.push([command, args]);
    const special = answer(command, args);
    if (special !== undefined) return special;
    if (command === "get_lan_status") return { running: false, port: 0, urls: [], message: null };
    if (command === "get_cash_status") return { session: null, expected_cash_kurus: null };
    return [];
  });
  setState({
    staff: { id: 3, name: "Ece", role: "CASHIER", default_pins: false },
    pinLocked: false,
    screen: "order",
    order: details(12_500),
    tableId: 4,
    paymentOpen: true,
    changeNotice: "eski bildirim",
  });
});

afterEach(() => installPreviewBackend(null));

describe("pay", () => {
  it("a closing cash payment returns to the floor with a change notice that stays", async () => {
    answer = (command) =>
      command === "add_payment"
        ? { payment: {}, order: details(0), order_closed: true, change_kurus: 7_500 }
        : undefined;
    expect(await pay(20_000, "CASH", null)).toBe(true);
    expect(calls[0]).toEqual([
      "add_payment",
      { order_id: 7, amount_kurus: 20_000, method: "CASH", paid_item_ids: null, staff_id: 3 },
    ]);
    const s = getState();
    expect(s).toMatchObject({ screen: "floor", order: null, tableId: null, paymentOpen: false });
    expect(s.changeNotice).toBe("Para üstü 75,00 ₺");
    // The floor data is loaded again after the close.
    expect(calls.some(([command]) => command === "get_zones_with_tables")).toBe(true);
  });

  it("a closing payment without change clears an older notice", async () => {
    answer = (command) =>
      command === "add_payment"
        ? { payment: {}, order: details(0), order_closed: true, change_kurus: 0 }
        : undefined;
    expect(await pay(12_500, "CARD", null)).toBe(true);
    expect(getState().changeNotice).toBeNull();
  });

  it("a partial payment replaces the order and keeps the screen open", async () => {
    answer = (command) =>
      command === "add_payment"
        ? { payment: {}, order: details(2_500), order_closed: false, change_kurus: 0 }
        : undefined;
    expect(await pay(10_000, "MEAL_CARD", [1, 2])).toBe(false);
    expect(calls[0][1]).toMatchObject({ paid_item_ids: [1, 2] });
    expect(getState()).toMatchObject({ screen: "order", paymentOpen: true });
    expect(getState().order?.order.remaining_kurus).toBe(2_500);
  });

  it("a refusal shows the core's text and changes nothing else", async () => {
    answer = (command) => {
      if (command === "add_payment") throw new Error("kasa kapalı, önce kasayı aç");
      return undefined;
    };
    expect(await pay(12_500, "CASH", null)).toBeNull();
    expect(getState()).toMatchObject({
      error: "kasa kapalı, önce kasayı aç",
      paymentOpen: true,
      screen: "order",
    });
    expect(getState().order?.order.remaining_kurus).toBe(12_500);
  });
});

describe("tips", () => {
  it.each([
    ["20", 2_000],
    ["20,50", 2_050],
    ["20,505", null],
    ["0", null],
    ["", null],
  ])("a tip typed as %j reads as %j", (text, kurus) => {
    expect(parseTip(text, parseMoney)).toBe(kurus);
  });

  it("books the tip for the order and confirms it with a notice", async () => {
    answer = () => undefined;
    expect(await addTip(7, 2_000, "CARD")).toBe(true);
    expect(calls[0]).toEqual([
      "module",
      {
        action: "add_tip",
        payload: { order_id: 7, amount_kurus: 2_000, method: "CARD" },
        staff_id: 3,
        manager_pin: null,
      },
    ]);
    expect(getState().changeNotice).toBe("20,00 ₺ bahşiş kaydedildi");
  });
});
