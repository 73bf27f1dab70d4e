// The store actions of the floor screen: zones and the takeaway tab, opening orders, the move and
// merge modes, and the search dialog. They run their calls through the store's runner, so a
// refusal lands in the error toast and the login text locks the application.

import { api } from "../../api/commands";
import type { FloorTable, OrderDetails } from "../../api/types";
import { CLOSED_OVERLAYS, getState, run, setState } from "../../store/core";
import { load, openOrderScreen } from "../../store/actions";

export const MERGE_SOURCE_FIRST_TEXT = "önce dolu kaynak masayı seç";
export const TRANSFER_SOURCE_FIRST_TEXT = "önce dolu masayı seç";

function staffId(): number | null {
  return getState().staff?.id ?? null;
}

export function selectZone(zoneId: number): void {
  setState({ zoneId, takeawayTab: false, transferSourceId: null, mergeSourceId: null });
}

export function showTakeaways(): void {
  setState({ takeawayTab: true, ...CLOSED_OVERLAYS });
}

export function toggleTransfer(): void {
  setState((s) => ({
    transferOpen: !s.transferOpen,
    transferSourceId: null,
    searchOpen: false,
    mergeOpen: false,
    mergeSourceId: null,
  }));
}

export function toggleMerge(): void {
  setState((s) => ({
    mergeOpen: !s.mergeOpen,
    mergeSourceId: null,
    transferOpen: false,
    transferSourceId: null,
    searchOpen: false,
  }));
}

export function toggleSearch(): void {
  setState((s) => ({ searchOpen: !s.searchOpen }));
}

export function closeSearch(): void {
  setState({ searchOpen: false });
}

// Opens the order screen on an order that must survive the reload that follows: the reload may
// itself set fields of the floor, so the order screen is set once more when it ends.
async function openAndReload(order: OrderDetails, tableId: number | null): Promise<void> {
  openOrderScreen(order, tableId);
  await load();
  openOrderScreen(order, tableId);
}

export async function openTable(table: Pick<FloorTable, "id" | "status">): Promise<void> {
  const s = getState();
  const onFloor = s.screen === "floor";
  if (onFloor && s.mergeOpen) {
    if (s.mergeSourceId === null) {
      if (table.status === "EMPTY") setState({ error: MERGE_SOURCE_FIRST_TEXT });
      else setState({ mergeSourceId: table.id, error: null });
      return;
    }
    await pickMerge(table.id);
    return;
  }
  if (onFloor && s.transferOpen) {
    if (s.transferSourceId === null) {
      if (table.status === "EMPTY") setState({ error: TRANSFER_SOURCE_FIRST_TEXT });
      else setState({ transferSourceId: table.id, error: null });
      return;
    }
    await pickTransfer(table.id);
    return;
  }
  const order = await run(api.openOrder(table.id, staffId()));
  if (order) openOrderScreen(order, table.id);
}

export async function pickTransfer(targetTableId: number): Promise<void> {
  const s = getState();
  if (s.screen === "order") {
    // From the order screen the order's own table moves; a takeaway has none.
    const from = s.tableId;
    const shown = s.order;
    if (from === null || shown === null) return;
    const order = await run(api.transfer(from, targetTableId, staffId()));
    if (!order) return;
    if (getState().order?.order.id !== shown.order.id) return;
    setState({ order, tableId: targetTableId, transferOpen: false });
    await load();
    if (getState().order?.order.id === order.order.id) openOrderScreen(order, targetTableId);
    return;
  }
  const from = s.transferSourceId;
  if (from === null) return;
  const order = await run(api.transfer(from, targetTableId, staffId()));
  if (!order) return;
  setState({ transferOpen: false, transferSourceId: null });
  await load();
}

export async function pickMerge(targetTableId: number): Promise<void> {
  const from = getState().mergeSourceId;
  if (from === null) return;
  const order = await run(api.mergeTables(from, targetTableId, staffId()));
  if (!order) return;
  setState({ mergeOpen: false, mergeSourceId: null });
  await openAndReload(order, targetTableId);
}

export async function startTakeaway(): Promise<void> {
  const order = await run(api.createTakeaway(null, staffId()));
  if (order) await openAndReload(order, null);
}

export async function openTakeaway(orderId: number): Promise<void> {
  const order = await run(api.order(orderId));
  if (order) openOrderScreen(order, null);
}
