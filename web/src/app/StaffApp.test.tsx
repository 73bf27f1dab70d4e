import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { CashStatus, StaffLogin } from "../api/types";
import { getState, resetStore, setState } from "../store/core";
import { refreshFloor } from "../store/actions";
import { DEFAULT_PIN_WARNING, LOGIN_CLOSED_WARNING, StaffApp } from "./StaffApp";

const admin: StaffLogin = { id: 1, name: "Yönetici", role: "ADMIN", default_pins: false };

function cash(closed: boolean): CashStatus {
  return { session: null, expected_cash_kurus: null, new_device_login_closed: closed };
}

// The banners of the content column, in document order, as [own class, text] (each also
// carries the folding banner's class).
function banners(): Array<[string, string]> {
  const html = renderToStaticMarkup(<StaffApp />);
  const content = /<main class="app-content">(.*?)<div class="app-screen">/s.exec(html)?.[1];
  expect(content).toBeDefined();
  return [...(content ?? "").matchAll(/<p class="([^"]*)" role="status">(.*?)<\/p>/g)].map(
    ([, classes, text]) => [
      classes.replace(/^folding-banner /, ""),
      text.replaceAll("&#x27;", "'").replaceAll("&amp;", "&"),
    ],
  );
}

// The floor poll's answers, with the drawer's status as the test sets it.
function floorCore(status: () => CashStatus) {
  const handlers: Record<string, () => unknown> = {
    get_zones_with_tables: () => [],
    get_open_takeaway_orders: () => [],
    get_open_kitchen_tickets: () => [],
    get_cash_status: () => status(),
  };
  vi.stubGlobal("__ZELVORIN_IPC__", {
    invoke(command: string) {
      const handler = handlers[command];
      return handler ? Promise.resolve(handler()) : Promise.reject(`bilinmeyen komut: ${command}`);
    },
  });
}

beforeEach(() => resetStore(0));
afterEach(() => vi.unstubAllGlobals());

describe("the banners of the staff frame", () => {
  const defaultPinBanner: [string, string] = ["default-pin-banner", DEFAULT_PIN_WARNING];
  const closedBanner: [string, string] = ["login-closed-banner", LOGIN_CLOSED_WARNING];

  it.each([
    [false, false, []],
    [true, false, [defaultPinBanner]],
    [false, true, [closedBanner]],
    [true, true, [defaultPinBanner, closedBanner]],
  ])("default PINs %s, logins from new devices closed %s", (defaultPins, closed, shown) => {
    setState({
      staff: { ...admin, default_pins: defaultPins },
      pinLocked: false,
      ready: true,
      cash: cash(closed),
    });
    expect(banners()).toEqual(shown);
  });

  it("follows the server's flag on the polled cash status", async () => {
    let closed = true;
    floorCore(() => cash(closed));
    setState({ staff: admin, pinLocked: false, ready: true, screen: "floor" });
    expect(banners()).toEqual([]);

    await refreshFloor();
    expect(getState().cash.new_device_login_closed).toBe(true);
    expect(banners()).toEqual([["login-closed-banner", LOGIN_CLOSED_WARNING]]);

    closed = false;
    await refreshFloor();
    expect(banners()).toEqual([]);
  });

  it("spells the warning as the server's operators read it", () => {
    expect(LOGIN_CLOSED_WARNING).toBe(
      "Ağda çok sayıda yanlış PIN denendi; yeni cihazlardan giriş bir süre kapalı",
    );
  });
});
