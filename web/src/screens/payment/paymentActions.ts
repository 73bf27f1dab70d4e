// The store's payment actions: taking money for the open order through `add_payment`, and the
// tip that the payment screen books beside it. Called from the page's event loop; each goes
// through the store's runner, so a refusal lands in the error toast and yields nothing.

import { api } from "../../api/commands";
import { runModule } from "../../store/modules";
import type { PaymentMethod } from "../../api/types";
import { formatMoney } from "../../format";
import { CLOSED_OVERLAYS, getState, run, setState } from "../../store/core";
import { load, showNotice } from "../../store/actions";
import { changeText } from "./paymentLogic";

// Pays the open order: true when the payment closed it (the floor is shown, with the change to
// hand back as a notice that stays until tapped), false when it stays open, null on a refusal.
export async function pay(
  amountKurus: number,
  method: PaymentMethod,
  lineIds: number[] | null,
): Promise<boolean | null> {
  const current = getState();
  if (!current.order) return null;
  const outcome = await run(
    api.pay(current.order.order.id, amountKurus, method, lineIds, current.staff?.id ?? null),
  );
  if (!outcome) return null;
  if (outcome.order_closed) {
    setState({
      order: null,
      tableId: null,
      screen: "floor",
      modifierGroups: {},
      ...CLOSED_OVERLAYS,
      changeNotice: outcome.change_kurus > 0 ? changeText(outcome.change_kurus) : null,
    });
    await load();
    return true;
  }
  setState({ order: outcome.order });
  return false;
}

// Books a tip on the order; it does not change what is left to pay. True when it was recorded.
export async function addTip(
  orderId: number,
  amountKurus: number,
  method: "CASH" | "CARD",
): Promise<boolean> {
  const answer = await runModule("add_tip", {
    order_id: orderId,
    amount_kurus: amountKurus,
    method,
  });
  if (answer === undefined) return false;
  showNotice(`${formatMoney(amountKurus)} bahşiş kaydedildi`);
  return true;
}
