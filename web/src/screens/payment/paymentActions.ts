// The store's payment actions: taking money for the open order through `add_payment` or, from a
// gift card, through the module action `pay`; the card's balance; and the tip that the payment
// screen books beside them. Called from the page's event loop; each goes
// through the store's runner, so a refusal lands in the error toast and yields nothing.

import { api } from "../../api/commands";
import { callModule, runModule } from "../../store/modules";
import type { PaymentMethod } from "../../api/types";
import { formatMoney } from "../../format";
import { CLOSED_OVERLAYS, getState, run, setState } from "../../store/core";
import { load, showFloor, showNotice } from "../../store/actions";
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

// Pays the open order from a gift card, the code sent as typed (the core reads it loosely):
// true when the payment closed the order (the floor is shown; a card gives no change), false when
// it stays open, null on a refusal, which changes nothing but the error toast.
export async function payGift(amountKurus: number, code: string): Promise<boolean | null> {
  const current = getState();
  if (!current.order) return null;
  const answer = await run(
    callModule("pay", {
      order_id: current.order.order.id,
      amount_kurus: amountKurus,
      method: "GIFT_CARD",
      gift_code: code,
    }),
  );
  if (!answer) return null;
  if (answer.is_closed) {
    await showFloor();
    return true;
  }
  setState({ order: answer.order });
  return false;
}

// The balance left on a gift card, or null when the core refused (the text is in the toast).
export async function giftBalance(code: string): Promise<number | null> {
  const answer = await runModule("gift_balance", { code });
  return answer === undefined ? null : answer.balance_kurus;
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
