// The store actions of the order's discount and customer dialogs. The discount runs through the
// store's runner; the customer and points actions through `runModule`. An answer replaces the
// order only while the store still shows that order.

import { api } from "../../api/commands";
import type { OrderDetails, OrderResult } from "../../api/types";
import { getState, run, setState } from "../../store/core";
import { load, openOrderScreen, showFloor } from "../../store/actions";
import { callModule, runModule } from "../../store/modules";
import { DISCOUNT_REASON } from "./discountLogic";
import { replaceOrder } from "./orderActions";

// A discount on the order shown: an amount, or a percent when one is given. True when the core
// took it; a discount that settles the order returns to the floor.
export async function applyDiscount(
  amountKurus: number,
  managerPin: string | null,
  percent: number | null,
): Promise<boolean> {
  const { order: shown, staff, tableId } = getState();
  if (shown === null || staff === null) return false;
  const orderId = shown.order.id;
  let answer: OrderDetails | undefined;
  if (percent === null) {
    answer = await run(
      api.applyDiscount(orderId, amountKurus, DISCOUNT_REASON, staff.id, managerPin),
    );
  } else {
    const result = await run(
      callModule<OrderResult>("discount_percent", { order_id: orderId, percent }, managerPin),
    );
    answer = result?.order;
  }
  if (answer === undefined) return false;
  if (answer.order.status !== "OPEN") {
    await showFloor();
    return true;
  }
  setState({ order: answer });
  await load();
  openOrderScreen(answer, tableId);
  return true;
}

// Attaches a customer to the order shown, or detaches it with null. True when the core did.
export async function setOrderCustomer(customerId: number | null): Promise<boolean> {
  const shown = getState().order;
  if (shown === null) return false;
  const answer = await runModule<OrderResult>("set_order_customer", {
    order_id: shown.order.id,
    customer_id: customerId,
  });
  if (answer === undefined) return false;
  replaceOrder(answer.order);
  return true;
}

// Spends points on the order shown (0 gives them back). True when the core did; an order the
// points settled returns to the floor.
export async function redeemPoints(amountKurus: number): Promise<boolean> {
  const shown = getState().order;
  if (shown === null) return false;
  const answer = await runModule<OrderResult>("redeem_points", {
    order_id: shown.order.id,
    amount_kurus: amountKurus,
  });
  if (answer === undefined) return false;
  if (answer.is_closed) await showFloor();
  else replaceOrder(answer.order);
  return true;
}
