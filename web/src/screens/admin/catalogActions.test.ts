import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Product } from "../../api/types";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, refuse, uninstallFakeCore } from "../order/fakeCore";
import {
  loadModifierGroups,
  productForm,
  saveModifier,
  submitCategory,
  submitProduct,
  toggleOnSale,
} from "./catalogActions";

const latte: Product = {
  id: 12,
  category_id: 3,
  name: "Latte",
  price_kurus: 17000,
  vat_rate: 10,
  is_active: true,
  track_stock: false,
  stock_qty: 0,
};

beforeEach(() => {
  resetStore(0);
  setState({ staff: { id: 1, name: "Ada", role: "ADMIN", default_pins: false }, pinLocked: false });
});
afterEach(() => uninstallFakeCore());

const catalogCalls = ["get_zones_with_tables", "get_menu"];

describe("the product editor's save", () => {
  it.each(["1.234,50", "170,505", "12345678", "", "abc"])(
    "refuses the price %j and sends nothing",
    async (priceText) => {
      const core = installFakeCore({});
      const failed = await submitProduct(latte, { ...productForm(latte, 3), priceText });
      expect(failed).toBe("Fiyat 170 veya 170,50 biçiminde olmalı");
      expect(core.calls).toEqual([]);
    },
  );

  it("saves the stock first, then the product with 170,5 as 17050", async () => {
    const core = installFakeCore({ upsert_product: () => latte, set_product_stock: () => latte });
    const form = { ...productForm(latte, 3), priceText: "170,5", trackStock: true, stockText: "7" };
    expect(await submitProduct(latte, form)).toBeNull();
    expect(core.calls[0]).toEqual([
      "set_product_stock",
      { product_id: 12, track_stock: true, stock_qty: 7, staff_id: 1 },
    ]);
    expect(core.calls[1]).toEqual([
      "upsert_product",
      {
        id: 12,
        category_id: 3,
        name: "Latte",
        price_kurus: 17050,
        vat_rate: 10,
        is_active: true,
        staff_id: 1,
      },
    ]);
    expect(core.names()).toEqual(expect.arrayContaining(catalogCalls));
  });

  it("sends a new product without a stock call, with id null", async () => {
    const core = installFakeCore({ upsert_product: () => latte });
    const form = { ...productForm(null, 3), name: "Çay", priceText: "25" };
    expect(form).toMatchObject({ vatRate: 10, isActive: true, categoryId: 3 });
    expect(await submitProduct(null, form)).toBeNull();
    expect(core.names()[0]).toBe("upsert_product");
    expect(core.calls[0][1]).toMatchObject({ id: null, price_kurus: 2500, name: "Çay" });
    expect(core.names()).not.toContain("set_product_stock");
  });

  it("stops at a refused stock setting with its text", async () => {
    const core = installFakeCore({ set_product_stock: () => refuse("stok adedi geçersiz") });
    expect(await submitProduct(latte, productForm(latte, 3))).toBe("stok adedi geçersiz");
    expect(core.names()).toEqual(["set_product_stock"]);
  });

  it("keeps the panel on a refused product with the toast carrying the core's text", async () => {
    installFakeCore({
      set_product_stock: () => latte,
      upsert_product: () => refuse("ürün adı boş olamaz"),
    });
    expect(await submitProduct(latte, { ...productForm(latte, 3), name: "" })).toBe(
      "Kayıt tamamlanamadı",
    );
    expect(getState().error).toBe("ürün adı boş olamaz");
  });

  it("turns the on-sale switch with every other field unchanged", async () => {
    const core = installFakeCore({ upsert_product: () => latte });
    expect(await toggleOnSale({ ...latte, is_active: false })).toBe(true);
    expect(core.calls[0][1]).toMatchObject({ id: 12, price_kurus: 17000, is_active: true });
  });
});

describe("the category and modifier saves", () => {
  it("refuse a blank category name in the toast and send nothing", async () => {
    const core = installFakeCore({});
    const form = { name: "  ", colorHex: "#C4784A", printerTarget: "BAR" as const, sortText: "" };
    expect(await submitCategory(null, form)).toBe(false);
    expect(getState().error).toBe("Kategori adını yaz");
    expect(core.calls).toEqual([]);
  });

  it("send a trimmed name and an empty sort order as 0, and name a new category", async () => {
    const core = installFakeCore({ upsert_category: () => ({}) });
    const form = {
      name: " Tatlı ",
      colorHex: "#6BA3C2",
      printerTarget: "KITCHEN" as const,
      sortText: "",
    };
    expect(await submitCategory(null, form)).toBe(true);
    expect(core.calls[0][1]).toMatchObject({ name: "Tatlı", sort_order: 0, id: null });
    expect(getState().changeNotice).toBe("“Tatlı” eklendi");
  });

  it.each([
    ["-2,50", -250],
    ["\u22122,50", -250],
    ["+3", 300],
  ])("send the price difference %j as %i", async (deltaText, kurus) => {
    const core = installFakeCore({ upsert_modifier: () => ({}) });
    const saved = await saveModifier(null, 4, { name: "Şurup", deltaText, isActive: true });
    expect(saved.ok).toBe(true);
    expect(core.calls[0][1]).toMatchObject({ group_id: 4, price_delta_kurus: kurus });
  });

  it("refuse a price difference that is no amount, sending nothing", async () => {
    const core = installFakeCore({});
    expect(
      await saveModifier(null, 4, { name: "Şurup", deltaText: "2,505", isActive: true }),
    ).toEqual({
      ok: false,
      text: "Fiyat farkı 30 veya 30,50 biçiminde olmalı",
    });
    expect(core.calls).toEqual([]);
  });

  it("drop the order screen's cached groups after a load, also a failed one", async () => {
    setState({ modifierGroups: { 3: [] } });
    installFakeCore({ get_modifier_groups: () => refuse("") });
    expect(await loadModifierGroups()).toEqual({ ok: false, text: "varyantlar alınamadı" });
    expect(getState().modifierGroups).toEqual({});
  });
});
