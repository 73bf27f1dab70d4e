import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPreviewBackend, type CommandArgs } from "../../api/transport";
import type { OrderDetails } from "../../api/types";
import { parseMoney } from "../../format";
import { getState, resetStore, setState } from "../../store/core";
import { addTip, giftBalance, pay, payGift } from "./paymentActions";
import { giftBalanceAnswered, giftBalanceLabel, parseTip, typeGiftCode } from "./paymentLogic";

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

describe("payGift", () => {
  const payment = { order_id: 7, amount_kurus: 12_500, method: "GIFT_CARD", gift_code: "AB12" };

  it("a card payment that closes the order shows the floor without a change notice", async () => {
    answer = (command) =>
      command === "module"
        ? { print_order: 7, is_closed: true, order: details(0), change_kurus: 0 }
        : undefined;
    setState({ changeNotice: null });
    expect(await payGift(12_500, "AB12")).toBe(true);
    expect(calls[0]).toEqual([
      "module",
      { action: "pay", payload: payment, staff_id: 3, manager_pin: null },
    ]);
    const s = getState();
    expect(s).toMatchObject({ screen: "floor", order: null, tableId: null, paymentOpen: false });
    expect(s.changeNotice).toBeNull();
    expect(calls.some(([command]) => command === "get_zones_with_tables")).toBe(true);
  });

  it("a part paid from the card replaces the order and keeps the screen open", async () => {
    answer = (command) =>
      command === "module"
        ? { print_order: 7, is_closed: false, order: details(2_500), change_kurus: 0 }
        : undefined;
    expect(await payGift(10_000, "ab-12")).toBe(false);
    // The code goes as typed; the core reads it loosely.
    expect(calls[0][1]).toMatchObject({
      payload: { ...payment, amount_kurus: 10_000, gift_code: "ab-12" },
    });
    expect(getState()).toMatchObject({ screen: "order", paymentOpen: true, tableId: 4 });
    expect(getState().order?.order.remaining_kurus).toBe(2_500);
    expect(calls.map(([command]) => command)).toEqual(["module"]);
  });

  it.each([["hediye kartı bakiyesi yetersiz"], ["hediye kartı bulunamadı"]])(
    "a refusal (%s) yields null and changes nothing but the toast",
    async (text) => {
      answer = (command) => {
        if (command === "module") throw new Error(text);
        return undefined;
      };
      const before = getState();
      expect(await payGift(12_500, "AB12")).toBeNull();
      const after = getState();
      expect(after.error).toBe(text);
      expect({ ...after, error: before.error }).toEqual(before);
      expect(calls).toHaveLength(1);
    },
  );

  it("the login text locks the application instead of showing a toast", async () => {
    answer = (command) => {
      if (command === "module") throw new Error("önce PIN ile giriş yap");
      return undefined;
    };
    expect(await payGift(12_500, "AB12")).toBeNull();
    expect(getState()).toMatchObject({ pinLocked: true, staff: null, order: null, error: null });
  });
});

describe("giftBalance", () => {
  it("asks for the code's balance and shows it in place of the label", async () => {
    answer = (command) => (command === "module" ? { balance_kurus: 4_250 } : undefined);
    let form = typeGiftCode({ code: "", balanceKurus: null }, "ab12");
    const balance = await giftBalance(form.code);
    expect(calls[0]).toEqual([
      "module",
      { action: "gift_balance", payload: { code: "AB12" }, staff_id: 3, manager_pin: null },
    ]);
    expect(balance).toBe(4_250);
    form = giftBalanceAnswered(form, "AB12", balance as number);
    expect(giftBalanceLabel(form)).toBe("42,50 ₺");
  });

  it("a refusal yields nothing, so the button keeps its label", async () => {
    answer = (command) => {
      if (command === "module") throw new Error("hediye kartı bulunamadı");
      return undefined;
    };
    const form = typeGiftCode({ code: "", balanceKurus: null }, "zz");
    expect(await giftBalance(form.code)).toBeNull();
    expect(getState().error).toBe("hediye kartı bulunamadı");
    expect(giftBalanceLabel(form)).toBe("Bakiye sor");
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
