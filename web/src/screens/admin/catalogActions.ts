// The catalogue pages' saves: the product editor (its stock first, then the product), the
// on-sale switch of the product list, categories, modifier groups and modifiers.

import { api } from "../../api/commands";
import type { Category, ModifierGroupAdmin, Product } from "../../api/types";
import { failureText, getState, setState } from "../../store/core";
import { saveCategory, saveProduct, showError, showNotice } from "../../store/actions";
import { PRICE_INVALID_TEXT, DELTA_INVALID_TEXT, parseDelta, stockNumber } from "./catalogLogic";
import { formatMoneyPlain, parseMoney } from "../../format";

export const SAVE_INCOMPLETE_TEXT = "Kayıt tamamlanamadı";
export const STOCK_FAILED_TEXT = "stok kaydedilemedi";
export const CATEGORY_NAME_NEEDED_TEXT = "Kategori adını yaz";
export const CATEGORY_SAVED_TEXT = "Kategori kaydedildi";
export const GROUPS_FAILED_TEXT = "varyantlar alınamadı";
export const GROUP_SAVED_TEXT = "Grup kaydedildi";
export const GROUP_FAILED_TEXT = "grup kaydedilemedi";
export const MODIFIER_SAVED_TEXT = "Seçenek kaydedildi";
export const MODIFIER_FAILED_TEXT = "seçenek kaydedilemedi";

function staffId(): number | null {
  return getState().staff?.id ?? null;
}

export interface ProductForm {
  name: string;
  priceText: string;
  vatRate: number;
  categoryId: number;
  isActive: boolean;
  trackStock: boolean;
  stockText: string;
}

export function productForm(product: Product | null, categoryId: number): ProductForm {
  return {
    name: product?.name ?? "",
    priceText: product ? formatMoneyPlain(product.price_kurus) : "",
    vatRate: product?.vat_rate ?? 10,
    categoryId: product?.category_id ?? categoryId,
    isActive: product?.is_active ?? true,
    trackStock: product?.track_stock ?? false,
    stockText: product ? String(product.stock_qty) : "0",
  };
}

// Saves the editor's product: the text for the panel's red line, or null once saved (the store
// action has then loaded the store again).
export async function submitProduct(
  product: Product | null,
  form: ProductForm,
): Promise<string | null> {
  const price = parseMoney(form.priceText);
  if (price === null) return PRICE_INVALID_TEXT;
  if (product !== null) {
    try {
      await api.setStock(product.id, form.trackStock, stockNumber(form.stockText), staffId());
    } catch (failure) {
      return failureText(failure, STOCK_FAILED_TEXT);
    }
  }
  const saved = await saveProduct({
    id: product?.id ?? null,
    categoryId: form.categoryId,
    name: form.name,
    priceKurus: price,
    vatRate: form.vatRate,
    isActive: form.isActive,
  });
  return saved ? null : SAVE_INCOMPLETE_TEXT;
}

// The list's on-sale switch: the product saved with every field as it is and the flag turned.
export function toggleOnSale(product: Product): Promise<boolean> {
  return saveProduct({
    id: product.id,
    categoryId: product.category_id,
    name: product.name,
    priceKurus: product.price_kurus,
    vatRate: product.vat_rate,
    isActive: !product.is_active,
  });
}

export interface CategoryForm {
  name: string;
  colorHex: string;
  printerTarget: "BAR" | "KITCHEN" | "NONE";
  sortText: string;
}

// Saves a category; true when saved. The notice names a new category.
export async function submitCategory(
  category: Category | null,
  form: CategoryForm,
): Promise<boolean> {
  const name = form.name.trim();
  if (name === "") {
    showError(CATEGORY_NAME_NEEDED_TEXT);
    return false;
  }
  const sortOrder = form.sortText.trim() === "" ? 0 : Number(form.sortText);
  const saved = await saveCategory({
    id: category?.id ?? null,
    name,
    colorHex: form.colorHex,
    printerTarget: form.printerTarget,
    sortOrder,
  });
  if (saved) showNotice(category === null ? `“${name}” eklendi` : CATEGORY_SAVED_TEXT);
  return saved;
}

// The outcome of a call of the modifier page: the value, or the text for its message line.
export type PageOutcome<T> = { ok: true; value: T } | { ok: false; text: string };

async function outcome<T>(call: () => Promise<T>, fallback: string): Promise<PageOutcome<T>> {
  try {
    return { ok: true, value: await call() };
  } catch (failure) {
    return { ok: false, text: failureText(failure, fallback) };
  }
}

// Loads the modifier groups; the order screen's cached groups are dropped after every load.
export async function loadModifierGroups(): Promise<PageOutcome<ModifierGroupAdmin[]>> {
  const result = await outcome(() => api.modifierGroups(staffId()), GROUPS_FAILED_TEXT);
  setState({ modifierGroups: {} });
  return result;
}

export interface GroupForm {
  name: string;
  multiple: boolean;
  required: boolean;
  categoryIds: number[];
}

export function saveGroup(
  id: number | null,
  form: GroupForm,
): Promise<PageOutcome<ModifierGroupAdmin>> {
  return outcome(
    () =>
      api.saveModifierGroup({
        id,
        name: form.name,
        multiple: form.multiple,
        required: form.required,
        categoryIds: form.categoryIds,
        staffId: staffId(),
      }),
    GROUP_FAILED_TEXT,
  );
}

export interface ModifierForm {
  name: string;
  deltaText: string;
  isActive: boolean;
}

export async function saveModifier(
  id: number | null,
  groupId: number,
  form: ModifierForm,
): Promise<PageOutcome<unknown>> {
  const delta = parseDelta(form.deltaText);
  if (delta === null) return { ok: false, text: DELTA_INVALID_TEXT };
  return outcome(
    () =>
      api.saveModifier({
        id,
        groupId,
        name: form.name,
        priceDeltaKurus: delta,
        isActive: form.isActive,
        staffId: staffId(),
      }),
    MODIFIER_FAILED_TEXT,
  );
}
