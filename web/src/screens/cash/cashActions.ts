// The store's cash-session actions of the cash sheet. Called from the page's event loop; both go
// through the store's runner, so a refusal lands in the error toast.

import { api } from "../../api/commands";
import { getState, run, setState } from "../../store/core";

// Opens the drawer session with its float; true when the core opened it.
export async function openCash(amountKurus: number): Promise<boolean> {
  const cash = await run(api.openCash(amountKurus, getState().staff?.id ?? null));
  if (!cash) return false;
  setState({ cash });
  return true;
}

// Closes the session with the counted cash and hands back the difference (counted minus
// expected), or null when the core refused. The status is read again so the navigation and the
// sheet show the closed drawer at once.
export async function closeCash(countedKurus: number): Promise<number | null> {
  const session = await run(api.closeCash(countedKurus, getState().staff?.id ?? null));
  if (!session) return null;
  const cash = await run(api.cashStatus());
  if (cash) setState({ cash });
  return session.difference_kurus ?? 0;
}
