import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Category, ModifierGroup, OrderItem, StaffLogin } from "../../api/types";
import { getState, resetStore, setState, subscribe } from "../../store/core";
import { refreshOrder, watchModifierGroups } from "../../store/actions";
import {
  installFakeCore,
  item,
  orderDetails,
  refuse,
  uninstallFakeCore,
  type Handler,
} from "./fakeCore";
import {
  bumpQuantity,
  compItem,
  confirmManagerOverride,
  saveNote,
  sendKitchen,
  voidItem,
} from "./orderActions";
import { addProduct, ensureModifiers, scanCode } from "./pickingActions";

const cashier: StaffLogin = { id: 3, name: "Ece", role: "CASHIER", default_pins: false };
const admin: StaffLogin = { id: 1, name: "Ayşe", role: "ADMIN", default_pins: false };

function onOrder(items: OrderItem[], staff: StaffLogin = cashier) {
  setState({ staff, pinLocked: false, screen: "order", order: orderDetails(7, items), tableId: 4 });
}

beforeEach(() => resetStore(0));
afterEach(() => uninstallFakeCore());

describe("quantity buttons", () => {
  it("raise a pending line in place and then reload the menu", async () => {
    const core = installFakeCore({
      set_pending_quantity: () => orderDetails(7, [item({ quantity: 3 })]),
    });
    onOrder([item({ quantity: 2 })]);
    await bumpQuantity(getState().order!.items[0], 1);
    expect(core.calls[0]).toEqual(["set_pending_quantity", { item_id: 1, quantity: 3 }]);
    expect(core.names()).toContain("get_menu");
    expect(getState().order!.items[0].quantity).toBe(3);
  });

  it("add a fresh line with the note and options of a line the kitchen has", async () => {
    const sent = item({
      status: "SENT_TO_KITCHEN",
      quantity: 4,
      note: "buzsuz",
      modifiers: [
        {
          id: 9,
          order_item_id: 1,
          modifier_id: 12,
          modifier_name: "Yulaf",
          price_delta_kurus: 1500,
        },
      ],
    });
    const core = installFakeCore({
      add_order_item: () => orderDetails(7, [sent, item({ id: 2 })]),
    });
    onOrder([sent]);
    await bumpQuantity(sent, 1);
    expect(core.calls[0]).toEqual([
      "add_order_item",
      { order_id: 7, product_id: 30, quantity: 1, note: "buzsuz", modifier_ids: [12] },
    ]);
  });

  it("ask a manager before a cashier's minus takes away a sent line, and send nothing", async () => {
    const core = installFakeCore({});
    setState({ error: "eski hata" });
    onOrder([item({ status: "SENT_TO_KITCHEN", quantity: 3 })]);
    await bumpQuantity(getState().order!.items[0], -1);
    expect(core.calls).toEqual([]);
    expect(getState().managerOverride).toEqual({ itemId: 1, reason: "kasada iptal" });
    expect(getState().error).toBeNull();
  });

  it("void an administrator's last pending unit straight away, without a PIN", async () => {
    const core = installFakeCore({
      void_order_item: () => orderDetails(7, [item({ status: "VOID" })]),
    });
    onOrder([item({ quantity: 1 })], admin);
    await bumpQuantity(getState().order!.items[0], -1);
    expect(core.calls[0]).toEqual([
      "void_order_item",
      { item_id: 1, reason: "kasada iptal", staff_id: 1, manager_pin: null },
    ]);
    expect(getState().managerOverride).toBeNull();
  });

  it("lock instead of voiding when nobody is logged in", async () => {
    const core = installFakeCore({});
    onOrder([item({})]);
    setState({ staff: null });
    await voidItem(getState().order!.items[0]);
    expect(core.calls).toEqual([]);
    expect(getState()).toMatchObject({ pinLocked: true, screen: "floor", order: null });
  });

  it("never put a late answer for the order that was left onto the order shown now", async () => {
    installFakeCore({
      set_pending_quantity: () => {
        // The member leaves for another order while the change is on its way.
        setState({ order: orderDetails(8, [item({ id: 50, order_id: 8 })]) });
        return orderDetails(7, [item({ quantity: 2 })]);
      },
    });
    onOrder([item({ quantity: 1 })]);
    await bumpQuantity(getState().order!.items[0], 1);
    expect(getState().order!.order.id).toBe(8);
    expect(getState().order!.items.map((i) => i.id)).toEqual([50]);
  });
});

describe("manager approval", () => {
  it("keeps the dialog with the core's text after a wrong PIN, and closes it after a right one", async () => {
    let accept = false;
    const core = installFakeCore({
      void_order_item: () =>
        accept
          ? orderDetails(7, [item({ status: "VOID" })])
          : refuse("mutfağa giden ürün için yönetici PIN'i gerekli"),
    });
    onOrder([item({ status: "SENT_TO_KITCHEN" })]);
    setState({ managerOverride: { itemId: 1, reason: "kasada iptal" } });

    expect(await confirmManagerOverride("1111")).toBe(false);
    expect(getState().managerOverride).not.toBeNull();
    expect(getState().error).toBe("mutfağa giden ürün için yönetici PIN'i gerekli");

    accept = true;
    expect(await confirmManagerOverride("4321")).toBe(true);
    expect(core.calls.at(-1)).toEqual([
      "void_order_item",
      { item_id: 1, reason: "kasada iptal", staff_id: 3, manager_pin: "4321" },
    ]);
    expect(getState().managerOverride).toBeNull();
    expect(getState().order!.items[0].status).toBe("VOID");
  });

  it("is dropped when the session has ended, so the next PIN typed at the lock voids nothing", async () => {
    const core = installFakeCore({ void_order_item: () => refuse("önce PIN ile giriş yap") });
    onOrder([item({ status: "SENT_TO_KITCHEN" })]);
    setState({ managerOverride: { itemId: 1, reason: "kasada iptal" } });

    expect(await confirmManagerOverride("4321")).toBe(false);
    expect(getState().pinLocked).toBe(true);
    expect(getState().managerOverride).toBeNull();
    // A PIN that still reached the approval would be sent for a line of the dropped order.
    expect(await confirmManagerOverride("1234")).toBe(false);
    expect(core.names().filter((name) => name === "void_order_item")).toHaveLength(1);
  });
});

describe("comp", () => {
  it("sends nothing for a comp line or a void line", async () => {
    const core = installFakeCore({});
    onOrder([]);
    expect(await compItem(item({ is_comp: true }), "1234")).toBe(false);
    expect(await compItem(item({ status: "VOID" }), "1234")).toBe(false);
    expect(core.calls).toEqual([]);
  });

  it("returns to the floor when the comp settles the order", async () => {
    const core = installFakeCore({
      comp_order_item: () => orderDetails(7, [], { status: "CLOSED" }),
    });
    onOrder([item({})]);
    expect(await compItem(getState().order!.items[0], "1234")).toBe(true);
    expect(core.calls[0]).toEqual([
      "comp_order_item",
      { item_id: 1, reason: "ikram", staff_id: 3, manager_pin: "1234" },
    ]);
    expect(getState()).toMatchObject({ screen: "floor", order: null });
  });
});

describe("note", () => {
  it("sends the note as typed", async () => {
    const core = installFakeCore({
      set_pending_note: () => orderDetails(7, [item({ note: "az buzlu " })]),
    });
    onOrder([item({})]);
    await saveNote(getState().order!.items[0], "az buzlu ");
    expect(core.calls[0]).toEqual(["set_pending_note", { item_id: 1, note: "az buzlu " }]);
  });
});

describe("sending to the kitchen", () => {
  it("shows the error of the newest failed kitchen job, not that of a receipt", async () => {
    installFakeCore({
      send_to_kitchen: () => orderDetails(7, [item({ status: "SENT_TO_KITCHEN" })]),
      get_open_kitchen_tickets: () => [{ id: 1 }, { id: 2 }],
      get_print_jobs: (args) => {
        expect(args).toEqual({ limit: 4 });
        return [
          { id: 9, kind: "RECEIPT", status: "FAILED", error: "fiş yazıcısı yanıt vermedi" },
          { id: 8, kind: "KITCHEN", status: "FAILED", error: "mutfak yazıcısına bağlanılamadı" },
          { id: 7, kind: "KITCHEN", status: "FAILED", error: "eski hata" },
        ];
      },
    });
    onOrder([item({})]);
    await sendKitchen();
    expect(getState().openKitchenCount).toBe(2);
    expect(getState().error).toBe("mutfak yazıcısına bağlanılamadı");
    expect(getState().order!.items[0].status).toBe("SENT_TO_KITCHEN");
  });

  it("sends nothing without a pending line", async () => {
    const core = installFakeCore({});
    onOrder([item({ status: "SENT_TO_KITCHEN" })]);
    await sendKitchen();
    expect(core.calls).toEqual([]);
  });
});

const milkGroup: ModifierGroup = {
  id: 5,
  name: "Süt",
  is_multiple_choice: false,
  is_required: true,
  modifiers: [{ id: 12, group_id: 5, name: "Yulaf", price_delta_kurus: 1500 }],
};

function menu(stockQty: number, trackStock: boolean): Category[] {
  return [
    {
      id: 2,
      name: "Kahve",
      color_hex: "#333333",
      printer_target: "BAR",
      sort_order: 0,
      products: [
        {
          id: 30,
          category_id: 2,
          name: "Latte",
          price_kurus: 9000,
          vat_rate: 10,
          is_active: true,
          track_stock: trackStock,
          stock_qty: stockQty,
        },
      ],
    },
  ];
}

describe("adding a product", () => {
  it("refuses a sold-out product in the page", async () => {
    const core = installFakeCore({});
    onOrder([]);
    setState({ menu: menu(0, true) });
    await addProduct(30, []);
    expect(core.calls).toEqual([]);
    expect(getState().error).toBe("stok yetersiz");
  });

  it("opens the drawer instead of adding when the category has a required group", async () => {
    const core = installFakeCore({ get_modifiers_for_category: () => [milkGroup] });
    onOrder([]);
    setState({ menu: menu(0, false) });
    await addProduct(30);
    expect(core.names()).toEqual(["get_modifiers_for_category"]);
    expect(getState().modifierDrawer).toEqual({ productId: 30, categoryId: 2, itemId: null });
  });

  it("adds with the drawer's choice, closes the drawer and reloads the menu", async () => {
    const core = installFakeCore({ add_order_item: () => orderDetails(7, [item({})]) });
    onOrder([]);
    setState({
      menu: menu(3, true),
      modifierGroups: { 2: [milkGroup] },
      modifierDrawer: { productId: 30, categoryId: 2, itemId: null },
    });
    await addProduct(30, [12]);
    expect(core.calls[0]).toEqual([
      "add_order_item",
      { order_id: 7, product_id: 30, quantity: 1, note: null, modifier_ids: [12] },
    ]);
    expect(core.names()).toContain("get_menu");
    expect(getState().modifierDrawer).toBeNull();
  });

  it("sends no modifier list for a product without options", async () => {
    const core = installFakeCore({
      get_modifiers_for_category: () => [],
      add_order_item: () => orderDetails(7, [item({})]),
    });
    onOrder([]);
    setState({ menu: menu(0, false) });
    await addProduct(30);
    expect(core.calls.find(([name]) => name === "add_order_item")?.[1]).toMatchObject({
      modifier_ids: null,
    });
  });

  it("adds nothing to an order that is no longer open", async () => {
    const core = installFakeCore({});
    setState({
      staff: cashier,
      pinLocked: false,
      screen: "order",
      order: orderDetails(7, [], { status: "CLOSED" }),
      menu: menu(5, false),
    });
    await addProduct(30, []);
    await scanCode("2712345012507");
    expect(core.calls).toEqual([]);
  });

  it("sends a scanned code with the order and takes the answer's order", async () => {
    const core = installFakeCore({
      "module:scan": () => ({
        print_order: null,
        is_closed: false,
        order: orderDetails(7, [item({ id: 44 })]),
      }),
    });
    onOrder([]);
    await scanCode("2712345012507");
    expect(core.calls[0]).toEqual(["module:scan", { order_id: 7, code: "2712345012507" }]);
    expect(getState().order!.items.map((i) => i.id)).toEqual([44]);
  });
});

describe("modifier groups cache", () => {
  it("asks once per category and keeps an error that is already showing", async () => {
    const handlers: Record<string, Handler> = { get_modifiers_for_category: () => [milkGroup] };
    const core = installFakeCore(handlers);
    setState({ staff: cashier, pinLocked: false, error: "stok yetersiz" });
    expect(await ensureModifiers(2)).toBe(true);
    expect(await ensureModifiers(2)).toBe(true);
    expect(core.names()).toEqual(["get_modifiers_for_category"]);
    expect(getState().modifierGroups[2]).toEqual([milkGroup]);
    expect(getState().error).toBe("stok yetersiz");
  });

  it("leaves the category out of the cache when the core refuses", async () => {
    installFakeCore({ get_modifiers_for_category: () => refuse("kategori bulunamadı") });
    setState({ staff: cashier, pinLocked: false });
    expect(await ensureModifiers(9)).toBe(false);
    expect(getState().modifierGroups[9]).toBeUndefined();
    expect(getState().error).toBe("kategori bulunamadı");
  });

  describe("on the order poll", () => {
    const syrupGroup: ModifierGroup = { ...milkGroup, id: 6, name: "Şurup" };
    const unwatch: Array<() => void> = [];
    afterEach(() => {
      for (const done of unwatch.splice(0)) done();
    });

    it("refetches only the categories on screen and puts them in place of the cache in one change", async () => {
      const core = installFakeCore({
        get_order: () => orderDetails(7),
        get_modifiers_for_category: (args) => (args.category_id === 2 ? [milkGroup] : [syrupGroup]),
      });
      onOrder([]);
      setState({ modifierGroups: { 2: [milkGroup], 5: [syrupGroup] } });
      const cached = getState().modifierGroups[2];
      unwatch.push(watchModifierGroups(2));
      let changes = 0;
      const stop = subscribe(() => {
        changes += 1;
      });
      await refreshOrder();
      stop();
      expect(core.calls.filter(([name]) => name === "get_modifiers_for_category")).toEqual([
        ["get_modifiers_for_category", { category_id: 2 }],
      ]);
      // The category off screen is dropped; the one on screen never goes missing and keeps its
      // cached list, which came back unchanged.
      expect(Object.keys(getState().modifierGroups)).toEqual(["2"]);
      expect(getState().modifierGroups[2]).toBe(cached);
      expect(changes).toBe(1);
    });

    it("takes changed groups, and leaves out a category whose groups could not be fetched", async () => {
      let groups: () => ModifierGroup[] = () => [milkGroup, syrupGroup];
      installFakeCore({
        get_order: () => orderDetails(7, [item({ id: 3 })]),
        get_modifiers_for_category: (args) =>
          args.category_id === 2 ? groups() : refuse("kategori bulunamadı"),
      });
      onOrder([]);
      setState({ modifierGroups: { 2: [milkGroup], 5: [syrupGroup] } });
      unwatch.push(watchModifierGroups(2), watchModifierGroups(5));
      await refreshOrder();
      expect(getState().modifierGroups).toEqual({ 2: [milkGroup, syrupGroup] });
      expect(getState().order!.items.map((i) => i.id)).toEqual([3]);
      // The poll reports nothing itself: the part that shows the category asks again on its own.
      expect(getState().error).toBeNull();
      groups = () => [milkGroup];
      await refreshOrder();
      expect(getState().modifierGroups).toEqual({ 2: [milkGroup] });
    });

    it("keeps a category that came on screen while the poll was under way", async () => {
      const core = installFakeCore({
        get_order: () => orderDetails(7),
        get_modifiers_for_category: () => [milkGroup],
      });
      onOrder([]);
      const { api } = await import("../../api/commands");
      const realMenu = api.menu;
      let release = () => {};
      let reached = () => {};
      const menuAsked = new Promise<void>((resolve) => (reached = resolve));
      api.menu = () => {
        reached();
        return new Promise((resolve) => (release = () => resolve([])));
      };
      try {
        const poll = refreshOrder();
        await menuAsked;
        unwatch.push(watchModifierGroups(8));
        await ensureModifiers(8);
        release();
        await poll;
      } finally {
        api.menu = realMenu;
      }
      expect(core.names().filter((name) => name === "get_modifiers_for_category")).toHaveLength(1);
      expect(getState().modifierGroups[8]).toEqual([milkGroup]);
    });

    it("shares one call with a part asking for the same category at the same moment", async () => {
      const core = installFakeCore({
        get_order: () => orderDetails(7),
        get_modifiers_for_category: () => [milkGroup],
      });
      onOrder([]);
      unwatch.push(watchModifierGroups(2));
      await Promise.all([refreshOrder(), ensureModifiers(2), ensureModifiers(2)]);
      expect(core.names().filter((name) => name === "get_modifiers_for_category")).toHaveLength(1);
      expect(getState().modifierGroups[2]).toEqual([milkGroup]);
    });
  });
});
