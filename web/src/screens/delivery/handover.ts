// The phone handed from the incoming-call strip to the deliveries screen: one text held outside
// the store, taken (and emptied) by the screen when it is built.

import { getState } from "../../store/core";
import { showDelivery, showFloor } from "../../store/actions";

let handedPhone = "";

export function takeHandedPhone(): string {
  const phone = handedPhone;
  handedPhone = "";
  return phone;
}

// Opens the deliveries screen with a phone. When the screen is already shown it goes to the
// floor first and comes back in the next turn of the event loop, so that it is built afresh and
// takes the phone.
export function openDeliveriesWithPhone(phone: string): void {
  handedPhone = phone;
  if (getState().screen === "delivery") {
    void showFloor();
    setTimeout(() => void showDelivery(), 0);
  } else {
    void showDelivery();
  }
}
