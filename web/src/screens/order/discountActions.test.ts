import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { StaffLogin } from "../../api/types";
import { installPreviewBackend, type CommandArgs } from "../../api/transport";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, orderDetails, refuse, uninstallFakeCore } from "./fakeCore";
import { applyDiscount, redeemPoints, setOrderCustomer } from "./discountActions";

const cashier: StaffLogin = { id: 3, name: "Ece", role: "CASHIER", default_pins: false };

function onOrder(overrides: Parameters<typeof orderDetails>[2] = {}) {
  setState({
    staff: cashier,
    pinLocked: false,
    screen: "order",
    order: orderDetails(7, [], { remaining_kurus: 5000, ...overrides }),
    tableId: 4,
  });
}

beforeEach(() => resetStore(0));
afterEach(() => uninstallFakeCore());

describe("applyDiscount", () => {
  it("sends an amount with the counter's reason, the member and the PIN", async () => {
    const core = installFakeCore({
      apply_discount: () => orderDetails(7, [], { discount_kurus: 1250 }),
    });
    onOrder();
    expect(await applyDiscount(1250, "1234", null)).toBe(true);
    expect(core.calls[0]).toEqual([
      "apply_discount",
      {
        order_id: 7,
        discount_kurus: 1250,
        reason: "kasa indirimi",
        staff_id: 3,
        manager_pin: "1234",
      },
    ]);
    expect(getState()).toMatchObject({ screen: "order", tableId: 4 });
    expect(getState().order?.order.discount_kurus).toBe(1250);
  });

  it("sends a percent as the module action with the PIN beside the payload", async () => {
    const sent: CommandArgs[] = [];
    installPreviewBackend((command, args) => {
      if (command === "module") {
        sent.push(args);
        return {
          print_order: null,
          is_closed: false,
          order: orderDetails(7, [], { discount_percent: 10 }),
        };
      }
      if (command === "get_cash_status") return { session: null, expected_cash_kurus: null };
      return command === "get_lan_status"
        ? { running: false, port: 0, urls: [], message: null }
        : [];
    });
    onOrder();
    expect(await applyDiscount(0, "1234", 10)).toBe(true);
    expect(sent[0]).toMatchObject({
      action: "discount_percent",
      payload: { order_id: 7, percent: 10 },
      manager_pin: "1234",
      staff_id: 3,
    });
    expect(getState().order?.order.discount_percent).toBe(10);
  });

  it("returns to the floor when the discount settles the order", async () => {
    installFakeCore({ apply_discount: () => orderDetails(7, [], { status: "CLOSED" }) });
    onOrder();
    expect(await applyDiscount(5000, "1234", null)).toBe(true);
    expect(getState()).toMatchObject({ screen: "floor", order: null });
  });

  it("leaves the order as it was and shows the refusal", async () => {
    installFakeCore({
      apply_discount: () => refuse("indirim adisyon tutarını aşamaz"),
    });
    onOrder();
    const before = getState().order;
    expect(await applyDiscount(999_999, "1234", null)).toBe(false);
    expect(getState().order).toBe(before);
    expect(getState().error).toBe("indirim adisyon tutarını aşamaz");
  });

  it("sends nothing without an order or a member", async () => {
    const core = installFakeCore({});
    expect(await applyDiscount(100, null, null)).toBe(false);
    onOrder();
    setState({ staff: null });
    expect(await applyDiscount(100, null, null)).toBe(false);
    expect(core.calls).toEqual([]);
  });
});

describe("customer and points", () => {
  const result = (overrides: Parameters<typeof orderDetails>[2], isClosed = false) => ({
    print_order: null,
    is_closed: isClosed,
    order: orderDetails(7, [], overrides),
  });

  it("attaches and detaches a customer on the order shown", async () => {
    const core = installFakeCore({
      "module:set_order_customer": (payload) =>
        result({ customer_id: payload.customer_id as number | null, customer_name: "Defne" }),
    });
    onOrder();
    expect(await setOrderCustomer(12)).toBe(true);
    expect(getState().order?.order.customer_id).toBe(12);
    expect(await setOrderCustomer(null)).toBe(true);
    expect(getState().order?.order.customer_id).toBeNull();
    expect(core.calls.map(([, payload]) => payload)).toEqual([
      { order_id: 7, customer_id: 12 },
      { order_id: 7, customer_id: null },
    ]);
  });

  it.each([
    ["keeps the order screen", false, "order"],
    ["returns to the floor once the points settle the order", true, "floor"],
  ])("spending points %s", async (_, closed, screen) => {
    installFakeCore({
      "module:redeem_points": () => result({ points_kurus: 1250 }, closed),
    });
    onOrder();
    expect(await redeemPoints(1250)).toBe(true);
    expect(getState().screen).toBe(screen);
  });

  it("keeps the order on a refusal", async () => {
    installFakeCore({ "module:redeem_points": () => refuse("puan yetersiz") });
    onOrder();
    expect(await redeemPoints(1250)).toBe(false);
    expect(getState().error).toBe("puan yetersiz");
    expect(getState().order?.order.points_kurus).toBe(0);
  });
});
