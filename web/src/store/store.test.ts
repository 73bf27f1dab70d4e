import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OrderDetails, StaffLogin, ZoneWithTables } from "../api/types";
import {
  getState,
  keptZoneId,
  LOGIN_REQUIRED_TEXT,
  resetStore,
  run,
  setState,
  subscribe,
} from "./core";
import {
  exportModuleFile,
  load,
  lockStaff,
  loginWithPin,
  openOrderScreen,
  printReceipt,
  printTicket,
  refreshFloor,
  refreshLowStock,
  refreshOrder,
  OWN_PIN_CHANGED_TEXT,
  saveProduct,
  saveStaff,
  showAdmin,
  showFloor,
  showReports,
} from "./actions";
import { ADMIN_DENIED_TEXT, REPORTS_DENIED_TEXT } from "./screens";
import { orderDetails as sampleOrder } from "../screens/order/fakeCore";

type Handler = (args: Record<string, unknown>) => unknown;

// The core behind the desktop bridge: each command answers from its handler, or stays pending
// when the test holds it, so that answers can be made to arrive late.
function core(handlers: Record<string, Handler>) {
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  const held = new Map<string, Array<() => void>>();
  const holding = new Set<string>();
  vi.stubGlobal("__ZELVORIN_IPC__", {
    invoke(command: string, args: Record<string, unknown>) {
      calls.push({ command, args });
      const answer = () => {
        const handler = handlers[command];
        if (!handler) return Promise.reject(`bilinmeyen komut: ${command}`);
        try {
          return Promise.resolve(handler(args));
        } catch (failure) {
          return Promise.reject(failure);
        }
      };
      if (!holding.has(command)) return answer();
      return new Promise((resolve, reject) => {
        const queue = held.get(command) ?? [];
        queue.push(() => answer().then(resolve, reject));
        held.set(command, queue);
      });
    },
  });
  return {
    calls,
    hold(command: string) {
      holding.add(command);
    },
    async release(command: string) {
      holding.delete(command);
      for (const go of held.get(command) ?? []) go();
      held.delete(command);
      await flush();
    },
    count(command: string) {
      return calls.filter((c) => c.command === command).length;
    },
  };
}

async function flush() {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const admin: StaffLogin = { id: 1, name: "Yönetici", role: "ADMIN", default_pins: true };
const waiter: StaffLogin = { id: 3, name: "Garson Ali", role: "WAITER", default_pins: false };

function zone(id: number, tableCount = 1): ZoneWithTables {
  return {
    id,
    name: `Bölge ${id}`,
    sort_order: id,
    tables: Array.from({ length: tableCount }, (_, n) => ({
      id: id * 100 + n,
      zone_id: id,
      name: `Masa ${n + 1}`,
      capacity: 4,
      status: "EMPTY",
      pos_x: 0,
      pos_y: 0,
      open_order_id: null,
      open_total_kurus: null,
      open_paid_kurus: null,
      open_remaining_kurus: null,
      opened_at: null,
      open_duration_secs: null,
    })),
  };
}

// An empty order on table 100, the first table of zone(1).
function orderDetails(id: number, status: OrderDetails["order"]["status"] = "OPEN"): OrderDetails {
  return sampleOrder(id, [], { status, table_id: 100 });
}

const lan = { running: true, port: 8788, urls: ["http://127.0.0.1:8788"], message: null };

function floorHandlers(zones: () => ZoneWithTables[]): Record<string, Handler> {
  return {
    get_zones_with_tables: () => zones(),
    get_menu: () => [],
    get_open_takeaway_orders: () => [],
    get_open_kitchen_tickets: () => [{ id: 1 }, { id: 2 }],
    get_cash_status: () => ({ session: null, expected_cash_kurus: null }),
    get_lan_status: () => lan,
    get_stock_levels: () => [{ low: true }, { low: false }, { low: true }],
    module: () => ({ qr_menu: true }),
  };
}

function loggedIn(staff: StaffLogin = admin) {
  setState({ staff, pinLocked: false, ready: true });
}

beforeEach(() => resetStore(0));
afterEach(() => vi.unstubAllGlobals());

describe("the runner", () => {
  it("locks without a toast when a command answers with the login text", async () => {
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    setState({ error: "eski hata" });
    expect(await run(Promise.reject(new Error(LOGIN_REQUIRED_TEXT)))).toBeUndefined();
    const s = getState();
    expect([s.pinLocked, s.staff, s.error, s.order, s.tableId, s.screen]).toEqual([
      true,
      null,
      null,
      null,
      null,
      "floor",
    ]);
  });

  it.each([
    ["a text", "masa bulunamadı", "masa bulunamadı"],
    ["an error", new Error("sipariş açık değil"), "sipariş açık değil"],
    ["an empty text", "", "işlem tamamlanamadı"],
    ["an error without a message", new Error(""), "işlem tamamlanamadı"],
    ["something else", 42, "işlem tamamlanamadı"],
  ])("shows %s as its display text and yields nothing", async (_, failure, text) => {
    loggedIn();
    expect(await run(Promise.reject(failure))).toBeUndefined();
    expect(getState().error).toBe(text);
    expect(getState().pinLocked).toBe(false);
  });

  it("clears the error on success and yields a null result as a success", async () => {
    setState({ error: "eski hata" });
    expect(await run(Promise.resolve(null))).toBeNull();
    expect(getState().error).toBeNull();
  });
});

describe("floor poll", () => {
  it("drops an answer that arrives after a lock, even after a new login", async () => {
    let zones = [zone(1)];
    const c = core(floorHandlers(() => zones));
    loggedIn();
    c.hold("get_zones_with_tables");
    const poll = refreshFloor();
    lockStaff();
    loggedIn(waiter);
    zones = [zone(2)];
    await c.release("get_zones_with_tables");
    await poll;
    expect(getState().zones).toEqual([]);
  });

  it("drops a failure that arrives after a lock, so a late login text leaves the new member in", async () => {
    let failing = false;
    const c = core({
      ...floorHandlers(() => [zone(1)]),
      get_zones_with_tables: () => {
        if (failing) throw LOGIN_REQUIRED_TEXT;
        return [zone(1)];
      },
    });
    loggedIn();
    c.hold("get_zones_with_tables");
    const poll = refreshFloor();
    lockStaff();
    loggedIn(waiter);
    failing = true;
    await c.release("get_zones_with_tables");
    await poll;
    expect(getState().pinLocked).toBe(false);
    expect(getState().staff).toEqual(waiter);
    expect(getState().error).toBeNull();
  });

  it("drops an answer that arrives after the floor was left and come back to", async () => {
    const c = core(floorHandlers(() => [zone(1)]));
    loggedIn();
    c.hold("get_zones_with_tables");
    const poll = refreshFloor();
    openOrderScreen(orderDetails(5), 100);
    setState({ screen: "floor", order: null });
    await c.release("get_zones_with_tables");
    await poll;
    expect(getState().zones).toEqual([]);
  });

  it("takes a timely answer and keeps or replaces the selected zone", async () => {
    let zones = [zone(1), zone(2)];
    core(floorHandlers(() => zones));
    loggedIn();
    setState({ zoneId: 2 });
    await refreshFloor();
    expect(getState().zoneId).toBe(2);
    expect(getState().openKitchenCount).toBe(2);
    zones = [zone(3)];
    await refreshFloor();
    expect(getState().zoneId).toBe(3);
  });

  it("leaves the store untouched by an unchanged floor and keeps the unchanged parts of a changed one", async () => {
    let zones = [zone(1, 2), zone(2)];
    core(floorHandlers(() => zones));
    loggedIn();
    await refreshFloor();
    const held = getState().zones;
    let changes = 0;
    const stop = subscribe(() => {
      changes += 1;
    });
    await refreshFloor();
    expect(changes).toBe(0);
    expect(getState().zones).toBe(held);
    zones = [zone(1, 2), zone(2)];
    zones[0].tables[1] = { ...zones[0].tables[1], status: "OCCUPIED" };
    await refreshFloor();
    stop();
    expect(changes).toBe(1);
    expect(getState().zones[0].tables[1].status).toBe("OCCUPIED");
    expect(getState().zones[0].tables[0]).toBe(held[0].tables[0]);
    expect(getState().zones[1]).toBe(held[1]);
  });

  it("does nothing while locked or away from the floor", async () => {
    const c = core(floorHandlers(() => [zone(1)]));
    await refreshFloor();
    loggedIn();
    setState({ screen: "kitchen" });
    await refreshFloor();
    expect(c.count("get_zones_with_tables")).toBe(0);
  });

  it("never replaces an error already showing, and locks on the login text", async () => {
    let failure = "veritabanı hatası: disk I/O error";
    core({
      ...floorHandlers(() => []),
      get_cash_status: () => {
        throw failure;
      },
    });
    loggedIn();
    setState({ error: "ödeme kalan tutarı aşıyor" });
    await refreshFloor();
    expect(getState().error).toBe("ödeme kalan tutarı aşıyor");
    setState({ error: null });
    await refreshFloor();
    expect(getState().error).toBe(failure);
    failure = LOGIN_REQUIRED_TEXT;
    setState({ error: null });
    await refreshFloor();
    expect(getState().pinLocked).toBe(true);
    expect(getState().error).toBeNull();
  });
});

describe("order poll", () => {
  it("drops an answer after another order was opened", async () => {
    const c = core({
      ...floorHandlers(() => []),
      get_order: (a) => ({ ...orderDetails(Number(a.order_id)), items: [{ id: 9 }] }),
    });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    c.hold("get_order");
    const poll = refreshOrder();
    openOrderScreen(orderDetails(6), 101);
    await c.release("get_order");
    await poll;
    expect(getState().order).toEqual(orderDetails(6));
  });

  it("drops a failure about an order that was left meanwhile", async () => {
    const c = core({
      ...floorHandlers(() => []),
      get_order: () => {
        throw "sipariş bulunamadı";
      },
    });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    c.hold("get_order");
    const poll = refreshOrder();
    openOrderScreen(orderDetails(6), 101);
    await c.release("get_order");
    await poll;
    expect(getState().error).toBeNull();
  });

  it("takes the order and the menu and empties the modifier cache", async () => {
    core({
      ...floorHandlers(() => []),
      get_order: () => ({ ...orderDetails(5), items: [], payments: [] }),
      get_menu: () => [{ id: 1, name: "Sıcak Kahveler", products: [] }],
    });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    setState({ modifierGroups: { 1: [] } });
    await refreshOrder();
    expect(getState().menu).toHaveLength(1);
    expect(getState().modifierGroups).toEqual({});
  });

  it("keeps the held order and menu when the answers are equal, yet counts the menu taken", async () => {
    const menu = [{ id: 1, name: "Sıcak Kahveler", products: [{ id: 4, name: "Latte" }] }];
    core({
      ...floorHandlers(() => []),
      get_order: () => ({ ...orderDetails(5), items: [{ id: 9, quantity: 1 }] }),
      get_menu: () => JSON.parse(JSON.stringify(menu)),
    });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    await refreshOrder();
    const { order, menu: heldMenu, menuLoads } = getState();
    await refreshOrder();
    expect(getState().order).toBe(order);
    expect(getState().menu).toBe(heldMenu);
    expect(getState().menuLoads).toBe(menuLoads + 1);
  });

  it("goes back to the floor when the order was closed elsewhere", async () => {
    core({ ...floorHandlers(() => [zone(1)]), get_order: () => orderDetails(5, "CLOSED") });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    await refreshOrder();
    expect(getState().screen).toBe("floor");
    expect(getState().order).toBeNull();
  });

  it.each([
    ["the payment screen", { paymentOpen: true }],
    ["the modifier drawer", { modifierDrawer: { productId: 1, categoryId: 1, itemId: null } }],
    ["the move-table picker", { transferOpen: true }],
  ])("stands back while %s is open", async (_, overlay) => {
    const c = core({ ...floorHandlers(() => []), get_order: () => orderDetails(5) });
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    setState(overlay);
    await refreshOrder();
    expect(c.count("get_order")).toBe(0);
  });
});

describe("login and lock", () => {
  it("shows a refused PIN under the dots, not as a toast", async () => {
    core({
      verify_pin: () => {
        throw "PIN hatalı";
      },
    });
    expect(await loginWithPin("1111")).toBe(false);
    expect(getState().pinError).toBe("PIN hatalı");
    expect(getState().error).toBeNull();
    expect(getState().pinLocked).toBe(true);
  });

  it("starts a new member on the floor with every overlay closed and loads everything", async () => {
    const c = core({ ...floorHandlers(() => [zone(1)]), verify_pin: () => waiter });
    setState({
      staff: admin,
      pinLocked: false,
      screen: "order",
      order: orderDetails(5),
      paymentOpen: true,
      managerOverride: { itemId: 4, reason: "kasada iptal" },
      modules: { qr_menu: false },
    });
    lockStaff();
    expect(getState().managerOverride).toBeNull();
    expect(getState().modules).toEqual({ qr_menu: false });
    expect(await loginWithPin("9052")).toBe(true);
    await flush();
    const s = getState();
    expect(s.staff).toEqual(waiter);
    expect([s.screen, s.paymentOpen, s.managerOverride, s.ready, s.zoneId]).toEqual([
      "floor",
      false,
      null,
      true,
      1,
    ]);
    expect(s.modules).toEqual({ qr_menu: true });
    const settings = c.calls.find((call) => call.command === "module");
    expect(settings?.args).toEqual({
      action: "settings",
      payload: {},
      staff_id: 3,
      manager_pin: null,
    });
    // A waiter has no low-stock badge to fetch.
    expect(c.count("get_stock_levels")).toBe(0);
  });

  it("fetches only the LAN status while locked", async () => {
    const c = core(floorHandlers(() => [zone(1)]));
    await load();
    expect(c.calls.map((call) => call.command)).toEqual(["get_lan_status"]);
    expect(getState().ready).toBe(true);
    expect(getState().lan).toEqual(lan);
  });

  it("leaves the placeholders when the first load after login fails", async () => {
    core({
      ...floorHandlers(() => []),
      get_menu: () => {
        throw "veritabanı kilidi bozuk";
      },
    });
    loggedIn();
    setState({ ready: false });
    await load();
    expect(getState().ready).toBe(false);
    expect(getState().error).toBe("veritabanı kilidi bozuk");
  });

  it("counts low stock for managers and forgets a count that arrives after a lock", async () => {
    const c = core(floorHandlers(() => []));
    loggedIn();
    await refreshLowStock();
    expect(getState().lowStockCount).toBe(2);
    c.hold("get_stock_levels");
    setState({ lowStockCount: 0 });
    const late = refreshLowStock();
    lockStaff();
    await c.release("get_stock_levels");
    await late;
    expect(getState().lowStockCount).toBe(0);
  });
});

describe("saving a member", () => {
  const saved = { id: 1, name: "Yönetici", role: "ADMIN", is_active: true };
  it.each([
    ["one's own new PIN", { id: 1, pinCode: "4826" }, true],
    ["one's own new PIN with blanks around it", { id: 1, pinCode: " 4826 " }, true],
    ["one's own name, the PIN left empty", { id: 1, name: "Ayşe", pinCode: "" }, false],
    ["one's own role, no PIN given", { id: 1, role: "ADMIN" as const }, false],
    ["another member's new PIN", { id: 3, pinCode: "4826" }, false],
    ["a new member", { id: null, name: "Deniz", pinCode: "4826" }, false],
  ])("after %s locks: %s", async (_, record, locks) => {
    core({ upsert_staff: () => saved });
    loggedIn(admin);
    expect(await saveStaff(record)).toBe(true);
    const s = getState();
    expect([s.pinLocked, s.lockNotice, s.staff?.id ?? null]).toEqual(
      locks ? [true, OWN_PIN_CHANGED_TEXT, null] : [false, null, 1],
    );
  });

  it("keeps the member logged in when the core refuses the new PIN", async () => {
    core({
      upsert_staff: () => {
        throw "bu PIN başka personelde kullanılıyor";
      },
    });
    loggedIn(admin);
    expect(await saveStaff({ id: 1, pinCode: "8096" })).toBe(false);
    expect([getState().pinLocked, getState().lockNotice]).toEqual([false, null]);
    expect(getState().error).toBe("bu PIN başka personelde kullanılıyor");
  });

  it("shows the reason until the next login, and a plain lock shows none", async () => {
    core({ ...floorHandlers(() => [zone(1)]), upsert_staff: () => saved, verify_pin: () => admin });
    loggedIn(admin);
    await saveStaff({ id: 1, pinCode: "4826" });
    core({
      verify_pin: () => {
        throw "PIN hatalı";
      },
    });
    expect(await loginWithPin("6071")).toBe(false);
    expect(getState().lockNotice).toBe(OWN_PIN_CHANGED_TEXT);
    core({ ...floorHandlers(() => [zone(1)]), verify_pin: () => admin });
    expect(await loginWithPin("4826")).toBe(true);
    expect(getState().lockNotice).toBeNull();
    lockStaff();
    expect([getState().pinLocked, getState().lockNotice]).toEqual([true, null]);
  });
});

describe("a print job's answer", () => {
  const SPOOL_NOTE = "dosyaya yazıldı, gerçek yazıcı tanımlı değil";
  const job = (status: string, error: string | null) => ({
    id: 7,
    kind: "RECEIPT",
    target: "RECEIPT",
    order_id: 5,
    ticket_id: null,
    status,
    preview: "",
    error,
    created_at: 0,
  });
  it.each([
    ["written to the spool", "PRINTED", SPOOL_NOTE, { notice: SPOOL_NOTE, error: null }],
    ["printed without a note", "PRINTED", null, { notice: null, error: null }],
    ["failed", "FAILED", "yazıcıya ulaşılamadı", { notice: null, error: "yazıcıya ulaşılamadı" }],
    ["skipped", "SKIPPED", "yazıcı kapalı", { notice: null, error: "yazıcı kapalı" }],
  ])("%s shows as %j", async (_, status, error, shown) => {
    core({
      print_receipt: () => job(status, error),
      print_kitchen_ticket: () => ({ ...job(status, error), kind: "KITCHEN" }),
    });
    loggedIn();
    setState({ order: orderDetails(5) });
    for (const print of [() => printReceipt(), () => printTicket(3)]) {
      setState({ changeNotice: null, error: null });
      await print();
      expect({ notice: getState().changeNotice, error: getState().error }).toEqual(shown);
    }
  });
});

describe("role-guarded screens and saves", () => {
  it.each([
    [showReports, REPORTS_DENIED_TEXT],
    [showAdmin, ADMIN_DENIED_TEXT],
  ])("refuses a waiter and keeps the screen", (show, text) => {
    loggedIn(waiter);
    show();
    expect(getState().error).toBe(text);
    expect(getState().screen).toBe("floor");
  });

  it("shows reports to a cashier with every overlay closed", () => {
    loggedIn({ ...admin, role: "CASHIER" });
    setState({ searchOpen: true, transferOpen: true });
    showReports();
    expect([getState().screen, getState().searchOpen, getState().transferOpen]).toEqual([
      "reports",
      false,
      false,
    ]);
  });

  it("shows the core's refusal of a product save and does not reload", async () => {
    const c = core({
      ...floorHandlers(() => []),
      upsert_product: () => {
        throw "yönetim için yetkin yok";
      },
    });
    loggedIn(waiter);
    expect(
      await saveProduct({
        categoryId: 1,
        name: "Latte",
        priceKurus: 1,
        vatRate: 10,
        isActive: true,
      }),
    ).toBe(false);
    expect(getState().error).toBe("yönetim için yetkin yok");
    expect(c.count("get_zones_with_tables")).toBe(0);
    expect(c.calls[0].args.staff_id).toBe(3);
  });

  it("returns to the floor from an order and reloads", async () => {
    const c = core(floorHandlers(() => [zone(1)]));
    loggedIn();
    openOrderScreen(orderDetails(5), 100);
    setState({ modifierGroups: { 1: [] } });
    await showFloor();
    expect([getState().screen, getState().order, getState().tableId]).toEqual([
      "floor",
      null,
      null,
    ]);
    expect(getState().modifierGroups).toEqual({});
    expect(c.count("get_zones_with_tables")).toBe(1);
  });
});

describe("module file export", () => {
  it("saves the file and tells where", async () => {
    core({
      module: () => ({ name: "belgeler", ext: "csv", text: "a;b" }),
      save_text_file: (a) => `/home/k/İndirilenler/${String(a.name)}.${String(a.ext)}`,
    });
    loggedIn();
    await exportModuleFile("documents_export", {});
    expect(getState().changeNotice).toBe("Kaydedildi: /home/k/İndirilenler/belgeler.csv");
  });

  it("shows the fixed text when the window's save fails with a bare text", async () => {
    core({
      module: () => ({ name: "belgeler", ext: "csv", text: "a;b" }),
      save_text_file: () => {
        throw "İndirilenler klasörü bulunamadı";
      },
    });
    loggedIn();
    await exportModuleFile("documents_export", {});
    expect(getState().error).toBe("dosya yazılamadı");
    expect(getState().changeNotice).toBeNull();
  });
});

describe("keptZoneId", () => {
  it.each([
    [[zone(1), zone(2)], 2, 2],
    [[zone(1), zone(2)], 9, 1],
    [[zone(1)], null, 1],
    [[], 4, null],
  ])("zones %# keep %j as %j", (zones, selected, kept) => {
    expect(keptZoneId(zones, selected)).toBe(kept);
  });
});

describe("login after a lock on the LAN", () => {
  it("sends the new login only after the last logout was answered", async () => {
    const order: string[] = [];
    let answerLogout: () => void = () => {};
    vi.stubGlobal(
      "fetch",
      vi.fn(async (path: string, init?: RequestInit) => {
        if (path === "/api/health")
          return new Response(JSON.stringify({ ok: true, service: "zelvorin" }));
        if (path === "/api/logout") {
          order.push("logout sent");
          await new Promise<void>((resolve) => (answerLogout = resolve));
          order.push("logout answered");
          return new Response("{}");
        }
        const { cmd } = JSON.parse(String(init?.body)) as { cmd: string };
        order.push(cmd);
        if (cmd === "verify_pin") return new Response(JSON.stringify(waiter));
        if (cmd === "get_lan_status") return new Response(JSON.stringify(lan));
        return new Response(
          JSON.stringify(
            cmd === "get_cash_status" ? { session: null, expected_cash_kurus: null } : [],
          ),
        );
      }),
    );
    const { forgetLanDecision } = await import("../api/transport");
    forgetLanDecision();
    loggedIn();
    lockStaff();
    const login = loginWithPin("9052");
    await flush();
    expect(order).toEqual(["logout sent"]);
    answerLogout();
    expect(await login).toBe(true);
    expect(order.slice(0, 3)).toEqual(["logout sent", "logout answered", "verify_pin"]);
    forgetLanDecision();
  });
});
