import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StaffLogin } from "../../api/types";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, orderDetails, refuse, uninstallFakeCore } from "../order/fakeCore";
import { answerRequest, deliveryForCall, dismissCall, pickReady } from "./stripActions";
import { takeHandedPhone } from "../delivery/handover";

const waiter: StaffLogin = { id: 5, name: "Can", role: "WAITER", default_pins: false };
const request = { id: 31, table_id: 4 };

beforeEach(() => {
  resetStore(0);
  setState({ staff: waiter, pinLocked: false, screen: "kitchen" });
});
afterEach(() => uninstallFakeCore());

function counting() {
  let reloads = 0;
  return {
    reload: async () => {
      reloads += 1;
    },
    reloads: () => reloads,
  };
}

describe("answering a guest request", () => {
  it.each([
    ["lines that went to the kitchen stay where the staff is", true, "kitchen", null],
    ["lines still to send open the table's order", false, "order", 4],
  ])("an accepted order with %s", async (_, isSent, screen, tableId) => {
    const core = installFakeCore({
      "module:answer_qr": () => ({
        print_order: null,
        is_closed: false,
        is_sent: isSent,
        order: orderDetails(12),
      }),
    });
    const strip = counting();
    await answerRequest(request, true, strip.reload);
    expect(core.calls[0]).toEqual(["module:answer_qr", { id: 31, accept: true }]);
    expect(strip.reloads()).toBe(1);
    expect(getState().screen).toBe(screen);
    expect(getState().tableId).toBe(tableId);
    if (screen === "order") expect(getState().order?.order.id).toBe(12);
  });

  it("a rejected order or an answered call only reloads the strip", async () => {
    const core = installFakeCore({ "module:answer_qr": () => null });
    const strip = counting();
    await answerRequest(request, false, strip.reload);
    expect(strip.reloads()).toBe(1);
    expect(getState().screen).toBe("kitchen");
    expect(core.names()).toEqual(["module:answer_qr"]);
  });

  it("a refusal shows its text and changes nothing", async () => {
    installFakeCore({ "module:answer_qr": () => refuse("istek zaten yanıtlanmış") });
    const strip = counting();
    await answerRequest(request, true, strip.reload);
    expect(strip.reloads()).toBe(0);
    expect(getState().error).toBe("istek zaten yanıtlanmış");
  });
});

describe("picking up a ready ticket", () => {
  it.each([
    ["taken", () => null, null],
    ["refused", () => refuse("fiş açık veya bulunamadı"), "fiş açık veya bulunamadı"],
  ])("reloads the strip when %s", async (_, handler, error) => {
    const core = installFakeCore({ "module:pick_ready": handler });
    const strip = counting();
    await pickReady(8, strip.reload);
    expect(core.calls[0]).toEqual(["module:pick_ready", { ticket_id: 8 }]);
    expect(strip.reloads()).toBe(1);
    expect(getState().error).toBe(error);
  });
});

describe("answering an incoming call", () => {
  it("closes it: seen, then the strip reloads", async () => {
    const core = installFakeCore({ "module:seen_call": () => null });
    const strip = counting();
    await dismissCall(5, strip.reload);
    expect(core.calls).toEqual([["module:seen_call", { id: 5 }]]);
    expect(strip.reloads()).toBe(1);
  });

  it("opens a delivery for the caller's number with its 0", async () => {
    const core = installFakeCore({ "module:seen_call": () => null });
    deliveryForCall({ id: 5, phone: "5321112233" });
    // The screen opens without waiting for the call to be marked seen.
    expect(getState().screen).toBe("delivery");
    await vi.waitFor(() => expect(core.calls[0]).toEqual(["module:seen_call", { id: 5 }]));
    expect(takeHandedPhone()).toBe("05321112233");
  });
});
