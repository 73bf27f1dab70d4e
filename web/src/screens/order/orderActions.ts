// The store actions of the order screen's ticket pane: quantities, notes, courses, voids with the
// manager approval, comps, closing an empty order and sending to the kitchen. Calls go through
// the store's runner; an answer replaces the order only while the store still shows that order,
// so a late answer can never put one order's lines on another order's screen.

import { api } from "../../api/commands";
import { runModule } from "../../store/modules";
import type { OrderDetails, OrderItem, OrderResult } from "../../api/types";
import { getState, lockAfterLoginText, run, setState } from "../../store/core";
import { menuTaken, showFloor } from "../../store/actions";
import { planBump, voidNeedsApproval } from "./lines";

export const VOID_REASON = "kasada iptal";
export const COMP_REASON = "ikram";

function staffId(): number | null {
  return getState().staff?.id ?? null;
}

// Takes an answer for the order on screen; an answer for an order that was left meanwhile is
// dropped. Yields whether it was taken.
export function replaceOrder(answer: OrderDetails): boolean {
  const shown = getState().order;
  if (shown === null || shown.order.id !== answer.order.id) return false;
  setState({ order: answer });
  return true;
}

// Stock counts on the product cards follow every line change.
export async function reloadMenu(): Promise<void> {
  const menu = await run(api.menu());
  if (menu) setState((s) => menuTaken(s, menu));
}

async function applyLineChange(call: Promise<OrderDetails>): Promise<boolean> {
  const answer = await run(call);
  if (!answer) return false;
  if (replaceOrder(answer)) await reloadMenu();
  return true;
}

export async function bumpQuantity(item: OrderItem, delta: 1 | -1): Promise<void> {
  const plan = planBump(item, delta);
  switch (plan.kind) {
    case "none":
      return;
    case "setQuantity":
      await applyLineChange(api.setQuantity(item.id, plan.quantity));
      return;
    case "addCopy":
      await applyLineChange(
        api.addItem(item.order_id, plan.productId, 1, plan.note, plan.modifierIds),
      );
      return;
    case "void":
      await voidItem(item);
      return;
  }
}

export async function saveNote(item: OrderItem, typed: string): Promise<void> {
  await applyLineChange(api.setNote(item.id, typed));
}

export async function voidItem(item: OrderItem): Promise<void> {
  if (item.status === "VOID") return;
  const staff = getState().staff;
  if (staff === null) {
    lockAfterLoginText();
    return;
  }
  if (voidNeedsApproval(item, staff.role)) {
    setState({ managerOverride: { itemId: item.id, reason: VOID_REASON }, error: null });
    return;
  }
  await applyLineChange(api.voidItem(item.id, VOID_REASON, staff.id, null));
}

// Yields true when the manager's PIN was accepted and the line voided; on a refusal the text is
// in the store's error, which the approval dialog shows under its dots.
export async function confirmManagerOverride(pin: string): Promise<boolean> {
  const pending = getState().managerOverride;
  if (pending === null) return false;
  const answer = await run(api.voidItem(pending.itemId, pending.reason, staffId(), pin));
  if (!answer) return false;
  replaceOrder(answer);
  setState({ managerOverride: null });
  return true;
}

export async function compItem(item: OrderItem, pin: string | null): Promise<boolean> {
  const staff = getState().staff;
  if (staff === null || item.status === "VOID" || item.is_comp) return false;
  const answer = await run(api.compItem(item.id, COMP_REASON, staff.id, pin));
  if (!answer) return false;
  if (answer.order.status !== "OPEN") {
    if (getState().order?.order.id === answer.order.id) await showFloor();
  } else {
    replaceOrder(answer);
  }
  return true;
}

export async function cancelOrder(): Promise<void> {
  const shown = getState().order;
  if (shown === null) return;
  const answer = await run(api.cancelOrder(shown.order.id, staffId()));
  if (answer && getState().order?.order.id === shown.order.id) await showFloor();
}

export async function setCourse(item: OrderItem, course: number): Promise<void> {
  const answer = await runModule<OrderResult>("set_course", { item_id: item.id, course });
  if (answer) replaceOrder(answer.order);
}

export async function sendCourse(course: number): Promise<void> {
  const shown = getState().order;
  if (shown === null) return;
  const answer = await runModule<OrderResult>("send_course", { order_id: shown.order.id, course });
  if (answer) replaceOrder(answer.order);
}

export async function sendKitchen(): Promise<void> {
  const shown = getState().order;
  if (shown === null || !shown.items.some((i) => i.status === "PENDING")) return;
  const answer = await run(api.sendKitchen(shown.order.id));
  if (!answer) return;
  replaceOrder(answer);
  const tickets = await run(api.openKitchenTickets(null));
  if (tickets) setState({ openKitchenCount: tickets.length });
  // The command prints the new tickets itself; a failed print is only visible in the job log.
  const jobs = await run(api.printJobs(4));
  const failed = jobs?.find((job) => job.kind === "KITCHEN" && job.status === "FAILED");
  if (failed?.error) setState({ error: failed.error });
}
