import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { StaffLogin, StaffRole } from "../api/types";
import {
  installFakeCore,
  orderDetails,
  refuse,
  uninstallFakeCore,
} from "../screens/order/fakeCore";
import { getState, resetStore, setState, type Patch } from "./core";
import { leaveOrder, leaveScreen, navigate, openOrderScreen, showScreen } from "./actions";
import {
  ADMIN_DENIED_TEXT,
  navigationItems,
  navItemActive,
  navLabel,
  OVERLAY_NAMES,
  REPORTS_DENIED_TEXT,
  SCREEN_NAMES,
  shownOverlays,
  type Screen,
  type View,
} from "./screens";

const EVERY_VIEW: ReadonlySet<View> = new Set<View>([...SCREEN_NAMES, ...OVERLAY_NAMES]);

function member(role: StaffRole): StaffLogin {
  return { id: 4, name: "Deniz", role, default_pins: false };
}

function loggedIn(role: StaffRole) {
  setState({ staff: member(role), pinLocked: false, ready: true });
}

function labels(staff: StaffLogin | null, available: ReadonlySet<View>) {
  return navigationItems(staff, available).map((item) => navLabel(item.nav, getState()));
}

const EVERY_OVERLAY_OPEN: Patch = {
  paymentOpen: true,
  searchOpen: true,
  transferOpen: true,
  mergeOpen: true,
  transferSourceId: 100,
  mergeSourceId: 101,
  modifierDrawer: { productId: 1, categoryId: 2, itemId: null },
};

beforeEach(() => resetStore(0));
afterEach(() => uninstallFakeCore());

describe("the navigation's items", () => {
  const everything = ["Salon", "Paket", "Rezervasyon", "Mutfak", "Kasa kapalı"];
  it.each([
    ["ADMIN", [...everything, "Raporlar", "Yönetim"]],
    ["CASHIER", [...everything, "Raporlar", "Yönetim"]],
    ["WAITER", everything],
    [null, everything],
  ] as const)("for %s, in order", (role, expected) => {
    expect(labels(role === null ? null : member(role), EVERY_VIEW)).toEqual(expected);
  });

  it("leave out what this build does not hold", () => {
    const built = new Set<View>(["floor", "order", "kitchen", "reports", "cash"]);
    expect(labels(member("ADMIN"), built)).toEqual(["Salon", "Mutfak", "Kasa kapalı", "Raporlar"]);
    expect(labels(member("WAITER"), built)).toEqual(["Salon", "Mutfak", "Kasa kapalı"]);
  });

  it.each([
    ["floor", "floor", true],
    ["order", "floor", true],
    ["kitchen", "floor", false],
    ["floor", "kitchen", false],
    ["kitchen", "kitchen", true],
    ["admin", "admin", true],
    ["order", "delivery", false],
  ] as const)("on the %s screen the %s item is marked: %s", (screen, item, marked) => {
    setState({ screen });
    expect(navItemActive(item, getState())).toBe(marked);
  });

  it("mark the cash item while its sheet is open, whatever the screen", () => {
    setState({ screen: "kitchen" });
    expect(navItemActive("cash", getState())).toBe(false);
    setState({ cashOpen: true });
    expect([navItemActive("cash", getState()), navItemActive("kitchen", getState())]).toEqual([
      true,
      true,
    ]);
  });

  it("read their label, badge and dot from the store", () => {
    const item = (name: View) =>
      navigationItems(member("ADMIN"), EVERY_VIEW).find((i) => i.name === name)!.nav;
    setState({ openKitchenCount: 3, lowStockCount: 2 });
    expect(item("kitchen").badge?.(getState())).toBe(3);
    expect(item("admin").badge?.(getState())).toBe(2);
    expect(item("admin").badgeTitle?.(2)).toBe("2 kalem azaldı");
    expect([navLabel(item("cash"), getState()), item("cash").dot?.(getState())]).toEqual([
      "Kasa kapalı",
      true,
    ]);
    setState({
      cash: {
        session: { status: "OPEN" } as never,
        expected_cash_kurus: 0,
        new_device_login_closed: false,
      },
    });
    expect([navLabel(item("cash"), getState()), item("cash").dot?.(getState())]).toEqual([
      "Kasa açık",
      false,
    ]);
  });
});

describe("the screen switches", () => {
  // Who may open which screen; the order screen opens only with an order.
  const refusals: Record<StaffRole, Partial<Record<Screen, string>>> = {
    ADMIN: {},
    CASHIER: {},
    WAITER: { reports: REPORTS_DENIED_TEXT, admin: ADMIN_DENIED_TEXT },
  };
  const cases = (["ADMIN", "CASHIER", "WAITER"] as const).flatMap((role) =>
    (["floor", "delivery", "booking", "kitchen", "reports", "admin"] as const).map(
      (screen) => [role, screen, refusals[role][screen] ?? null] as const,
    ),
  );

  it("cover every screen of the registry", () => {
    expect(new Set([...cases.map(([, screen]) => screen), "order"])).toEqual(new Set(SCREEN_NAMES));
  });

  it.each(cases)("%s opening %s: refused with %s", async (role, screen, refusal) => {
    installFakeCore({});
    loggedIn(role);
    setState({ screen: "floor", ...EVERY_OVERLAY_OPEN });
    await showScreen(screen);
    const s = getState();
    if (refusal === null) {
      expect([s.screen, s.error, s.paymentOpen, s.searchOpen, s.modifierDrawer]).toEqual([
        screen,
        null,
        false,
        false,
        null,
      ]);
    } else {
      expect([s.screen, s.error, s.paymentOpen]).toEqual(["floor", refusal, true]);
    }
  });

  it("refuse the restricted screens when nobody is logged in", async () => {
    await showScreen("admin");
    expect([getState().screen, getState().error]).toEqual(["floor", ADMIN_DENIED_TEXT]);
  });

  // Each screen entered from an open order: whether the order and the modifier cache stay, and
  // what it loads once shown.
  it.each([
    ["floor", false, false, ["get_zones_with_tables", "get_open_kitchen_tickets"]],
    ["delivery", false, true, []],
    ["booking", false, true, []],
    ["kitchen", true, true, ["get_open_kitchen_tickets"]],
    ["reports", true, true, []],
    ["admin", true, false, []],
  ] as const)(
    "%s from an order: keeps the order %s, keeps the modifier cache %s, loads %j",
    async (screen, keepsOrder, keepsCache, loads) => {
      const core = installFakeCore({});
      loggedIn("ADMIN");
      openOrderScreen(orderDetails(5), 100);
      const shown = getState().order;
      setState({ modifierGroups: { 1: [] } });
      await showScreen(screen);
      const s = getState();
      expect(s.screen).toBe(screen);
      expect([s.order, s.tableId]).toEqual(keepsOrder ? [shown, 100] : [null, null]);
      expect(s.modifierGroups).toEqual(keepsCache ? { 1: [] } : {});
      for (const command of loads) expect(core.names()).toContain(command);
      if (loads.length === 0) expect(core.names()).toEqual([]);
    },
  );

  it("enter the order screen only with its order, every overlay closed", async () => {
    loggedIn("WAITER");
    await showScreen("order");
    expect(getState().screen).toBe("floor");
    setState(EVERY_OVERLAY_OPEN);
    const order = orderDetails(7);
    openOrderScreen(order, null);
    const s = getState();
    expect([s.screen, s.order, s.tableId, s.searchOpen, s.transferSourceId]).toEqual([
      "order",
      order,
      null,
      false,
      null,
    ]);
  });

  it("lead back from the order to the floor and nowhere from the floor", async () => {
    const core = installFakeCore({});
    loggedIn("WAITER");
    openOrderScreen(orderDetails(5), 100);
    await leaveOrder();
    expect([getState().screen, getState().order]).toEqual(["floor", null]);
    expect(core.names()).toContain("get_zones_with_tables");
    const calls = core.calls.length;
    setState({ searchOpen: true });
    await leaveScreen();
    expect([getState().screen, getState().searchOpen, core.calls.length]).toEqual([
      "floor",
      true,
      calls,
    ]);
  });
});

describe("the overlays", () => {
  it.each([
    ["nothing open", {}, []],
    ["the payment", { paymentOpen: true }, ["payment"]],
    ["the search", { searchOpen: true }, ["search"]],
    ["the move mode of the floor", { transferOpen: true }, []],
    ["the move picker of an order", { screen: "order", transferOpen: true }, ["moveTable"]],
    ["an approval", { managerOverride: { itemId: 1, reason: "iptal" } }, ["managerApproval"]],
    ["the cash sheet", { cashOpen: true }, ["cash"]],
    ["the cash sheet under the lock", { cashOpen: true, pinLocked: true }, []],
    [
      "everything over an order",
      {
        screen: "order",
        paymentOpen: true,
        searchOpen: true,
        transferOpen: true,
        managerOverride: { itemId: 1, reason: "iptal" },
        cashOpen: true,
      },
      ["payment", "search", "moveTable", "managerApproval", "cash"],
    ],
  ] as const)("shown with %s", (_, patch, shown) => {
    loggedIn("CASHIER");
    setState(patch as Patch);
    expect(shownOverlays(getState())).toEqual(shown);
  });

  it("open the cash sheet from the navigation with the fetched status, others closed", async () => {
    const session = { id: 9, status: "OPEN" };
    installFakeCore({ get_cash_status: () => ({ session, expected_cash_kurus: 500 }) });
    loggedIn("WAITER");
    setState({ searchOpen: true, transferOpen: true });
    await navigate("cash");
    const s = getState();
    expect([s.cashOpen, s.cash.session, s.cash.expected_cash_kurus, s.searchOpen]).toEqual([
      true,
      session,
      500,
      false,
    ]);
    expect(s.transferOpen).toBe(false);
  });

  it("keep the cash sheet closed when its status cannot be fetched", async () => {
    installFakeCore({ get_cash_status: () => refuse("kasa okunamadı") });
    loggedIn("WAITER");
    setState({ searchOpen: true });
    await navigate("cash");
    expect([getState().cashOpen, getState().searchOpen, getState().error]).toEqual([
      false,
      true,
      "kasa okunamadı",
    ]);
  });

  it("leave the screen as it is when the navigation opens an overlay", async () => {
    installFakeCore({});
    loggedIn("ADMIN");
    openOrderScreen(orderDetails(5), 100);
    await navigate("cash");
    expect([getState().screen, getState().order?.order.id, getState().cashOpen]).toEqual([
      "order",
      5,
      true,
    ]);
  });
});
