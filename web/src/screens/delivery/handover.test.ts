import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StaffLogin } from "../../api/types";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, uninstallFakeCore } from "../order/fakeCore";
import { openDeliveriesWithPhone, takeHandedPhone } from "./handover";

const waiter: StaffLogin = { id: 5, name: "Can", role: "WAITER", default_pins: false };

beforeEach(() => {
  resetStore(0);
  installFakeCore({});
  setState({ staff: waiter, pinLocked: false });
});
afterEach(() => {
  uninstallFakeCore();
  vi.useRealTimers();
});

describe("the phone handed to the deliveries screen", () => {
  it("opens the screen and is taken once", () => {
    openDeliveriesWithPhone("05321112233");
    expect(getState().screen).toBe("delivery");
    expect(takeHandedPhone()).toBe("05321112233");
    expect(takeHandedPhone()).toBe("");
  });

  it("rebuilds a deliveries screen already shown: the floor first, then the screen again", () => {
    vi.useFakeTimers();
    setState({ screen: "delivery" });
    const screens: string[] = [];
    openDeliveriesWithPhone("05550001122");
    screens.push(getState().screen);
    vi.runAllTimers();
    screens.push(getState().screen);
    expect(screens).toEqual(["floor", "delivery"]);
    expect(takeHandedPhone()).toBe("05550001122");
  });
});
