// The store actions through which products reach an order: a plain tap, the modifier drawer,
// portions, weights and scanned codes, plus the cache of modifier groups by category.

import { api } from "../../api/commands";
import { runModule } from "../../store/modules";
import type { ActionPayloadMap } from "../../api/generated/actions";
import type { OrderResult, Product } from "../../api/types";
import {
  failureText,
  getState,
  lockAfterLoginText,
  LOGIN_REQUIRED_TEXT,
  run,
  setState,
} from "../../store/core";
import { fetchModifierGroups } from "../../store/actions";
import { hasRequiredGroup } from "./modifierSelection";
import { reloadMenu, replaceOrder } from "./orderActions";
import { isSoldOut } from "../floor/search";

export const OUT_OF_STOCK_TEXT = "stok yetersiz";

function findProduct(productId: number): Product | null {
  for (const category of getState().menu) {
    const product = category.products.find((p) => p.id === productId);
    if (product) return product;
  }
  return null;
}

function openOrderId(): number | null {
  const order = getState().order;
  return order !== null && order.order.status === "OPEN" ? order.order.id : null;
}

// The order screen refills this cache whenever a category comes on screen, so a success must not
// clear the error toast the way the runner does: an error shown a moment ago would vanish at the
// next tap on a category. A failure is reported like any other.
export async function ensureModifiers(categoryId: number): Promise<boolean> {
  if (getState().modifierGroups[categoryId] !== undefined) return true;
  let groups;
  try {
    groups = await fetchModifierGroups(categoryId);
  } catch (failure) {
    const text = failureText(failure);
    if (text === LOGIN_REQUIRED_TEXT) lockAfterLoginText();
    else setState({ error: text });
    return false;
  }
  setState((s) => ({ modifierGroups: { ...s.modifierGroups, [categoryId]: groups } }));
  return true;
}

export async function openModifierDrawer(
  productId: number,
  categoryId: number,
  itemId: number | null,
): Promise<void> {
  if (!(await ensureModifiers(categoryId))) return;
  if ((getState().modifierGroups[categoryId] ?? []).length === 0) return;
  setState({
    modifierDrawer: { productId, categoryId, itemId },
    searchOpen: false,
    transferOpen: false,
  });
}

export function closeModifierDrawer(): void {
  setState({ modifierDrawer: null });
}

export async function addProduct(productId: number, modifierIds?: number[]): Promise<void> {
  const orderId = openOrderId();
  if (orderId === null) return;
  const product = findProduct(productId);
  if (product !== null && isSoldOut(product)) {
    setState({ error: OUT_OF_STOCK_TEXT });
    return;
  }
  const given = modifierIds !== undefined;
  if (!given && product !== null) {
    if (!(await ensureModifiers(product.category_id))) return;
    if (hasRequiredGroup(getState().modifierGroups[product.category_id] ?? [])) {
      await openModifierDrawer(product.id, product.category_id, null);
      return;
    }
  }
  const answer = await run(api.addItem(orderId, productId, 1, null, given ? modifierIds : null));
  if (!answer) return;
  if (replaceOrder(answer)) {
    setState({ modifierDrawer: null });
    await reloadMenu();
  }
}

export async function setItemModifiers(itemId: number, modifierIds: number[]): Promise<boolean> {
  const answer = await run(api.setModifiers(itemId, modifierIds));
  if (!answer) return false;
  replaceOrder(answer);
  return true;
}

async function addThroughModule<N extends "add_line" | "scan">(
  action: N,
  payload: ActionPayloadMap[N],
): Promise<boolean> {
  const answer = await runModule<OrderResult, N>(action, payload);
  if (!answer) return false;
  if (replaceOrder(answer.order)) await reloadMenu();
  return true;
}

export async function addPortion(productId: number, portionId: number): Promise<boolean> {
  const orderId = openOrderId();
  if (orderId === null) return false;
  return addThroughModule("add_line", {
    order_id: orderId,
    product_id: productId,
    portion_id: portionId,
  });
}

export async function addWeighed(productId: number, grams: number): Promise<boolean> {
  const orderId = openOrderId();
  if (orderId === null) return false;
  return addThroughModule("add_line", { order_id: orderId, product_id: productId, grams });
}

export async function scanCode(code: string): Promise<void> {
  const orderId = openOrderId();
  if (orderId === null) return;
  await addThroughModule("scan", { order_id: orderId, code });
}
