// The idle relock of the staff application: after 90 s without a pointer press, key press or
// touch, the lock returns, unless something is under way that must not be interrupted. The
// kitchen board never locks by itself: a wall-mounted kitchen display has nobody touching it,
// and its tickets and chime must stay in view. Leaving the board after a quiet spell locks at
// the next check, as leaving a text field does.

import type { StoreState } from "../store/core";

export const IDLE_LOCK_MS = 90_000;

export function shouldIdleLock(
  state: Pick<
    StoreState,
    "pinLocked" | "staff" | "paymentOpen" | "managerOverride" | "cashOpen" | "screen"
  >,
  lastInputMs: number,
  nowMs: number,
  textFieldFocused: boolean,
): boolean {
  if (state.pinLocked || state.staff === null) return false;
  if (state.paymentOpen || state.managerOverride !== null || state.cashOpen) return false;
  if (state.screen === "kitchen") return false;
  if (textFieldFocused) return false;
  return nowMs - lastInputMs >= IDLE_LOCK_MS;
}
