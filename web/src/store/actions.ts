// The store's actions of the frame and of navigation: login and lock, the loads and polls, the
// screen switches, the message slots and the simple catalogue saves. Screen Parts add their own
// actions beside their screens, built on `run`, `getState` and `setState` of the core.

import { api } from "../api/commands";
import { callModule, runModule } from "../api/modules";
import { logoutLan } from "../api/transport";
import type {
  CashStatus,
  Category,
  ExportedFile,
  KitchenTicket,
  LanStatus,
  ModuleSettings,
  OrderDetails,
  ZoneWithTables,
} from "../api/types";
import type { CategoryRecord, ProductRecord, StaffRecord } from "../api/commands";
import {
  CLOSED_OVERLAYS,
  failureText,
  getState,
  isManagerRole,
  keptZoneId,
  moment,
  movedOn,
  pollFailed,
  run,
  setState,
} from "./core";
import { isTextFieldFocused } from "./dom";

export const REPORTS_DENIED_TEXT = "raporlar için yetkin yok";
export const ADMIN_DENIED_TEXT = "yönetim için yetkin yok";
export const SAVED_PREFIX = "Kaydedildi: ";
export const FILE_NOT_WRITTEN_TEXT = "dosya yazılamadı";
const NOTICE_MS = 5000;

function staffId(): number | null {
  return getState().staff?.id ?? null;
}

export async function load(): Promise<void> {
  if (getState().pinLocked) {
    const lan = await run(api.lanStatus());
    setState((s) => ({ ready: true, lan: lan ?? s.lan }));
    return;
  }
  const loaded = await run(
    Promise.all([
      api.zones(),
      api.menu(),
      api.openTakeaways(),
      api.openKitchenTickets(null),
      api.cashStatus(),
      api.lanStatus(),
    ]),
  );
  if (!loaded) return;
  const [zones, menu, takeaways, tickets, cash, lan] = loaded as [
    ZoneWithTables[],
    Category[],
    OrderDetails[],
    KitchenTicket[],
    CashStatus,
    LanStatus,
  ];
  setState((s) => ({
    ready: true,
    zones,
    menu,
    takeaways,
    openKitchenCount: tickets.length,
    cash,
    lan,
    zoneId: keptZoneId(zones, s.zoneId),
  }));
}

export function tick(): void {
  setState({ now: Date.now() });
}

export async function refreshLowStock(): Promise<void> {
  const s = getState();
  if (s.pinLocked || !isManagerRole(s.staff)) return;
  // Only a lock makes the count stale: it belongs to the member, not to a screen.
  const lockAsked = moment().lock;
  try {
    const levels = await api.stockLevels(s.staff?.id);
    if (getState().pinLocked || moment().lock !== lockAsked) return;
    setState({ lowStockCount: levels.filter((row) => row.low).length });
  } catch {
    // The badge simply keeps its last count.
  }
}

export async function refreshFloor(): Promise<void> {
  const s = getState();
  if (s.pinLocked || s.screen !== "floor") return;
  const asked = moment();
  try {
    const [zones, takeaways, tickets, cash] = await Promise.all([
      api.zones(),
      api.openTakeaways(),
      api.openKitchenTickets(null),
      api.cashStatus(),
    ]);
    if (movedOn(asked) || getState().screen !== "floor") return;
    setState((current) => ({
      zones,
      takeaways,
      openKitchenCount: tickets.length,
      cash,
      zoneId: keptZoneId(zones, current.zoneId),
    }));
  } catch (failure) {
    pollFailed(failure);
  }
}

export async function refreshOrder(): Promise<void> {
  const s = getState();
  if (
    s.pinLocked ||
    s.screen !== "order" ||
    s.order === null ||
    s.paymentOpen ||
    s.modifierDrawer !== null ||
    s.transferOpen ||
    isTextFieldFocused()
  ) {
    return;
  }
  const asked = moment();
  try {
    const order = await api.order(s.order.order.id);
    if (movedOn(asked)) return;
    if (order.order.status !== "OPEN") {
      await showFloor();
      return;
    }
    const menu = await api.menu();
    if (movedOn(asked)) return;
    setState({ order, menu, modifierGroups: {} });
  } catch (failure) {
    pollFailed(failure);
  }
}

export function dismissError(): void {
  setState({ error: null });
}

export function showError(text: string): void {
  setState({ error: text });
}

export function showNotice(text: string, sticky: boolean = false): void {
  setState({ changeNotice: text });
  if (sticky) return;
  setTimeout(() => {
    if (getState().changeNotice === text) setState({ changeNotice: null });
  }, NOTICE_MS);
}

export function clearNotice(): void {
  setState({ changeNotice: null });
}

export function showReports(): void {
  if (!isManagerRole(getState().staff)) {
    setState({ error: REPORTS_DENIED_TEXT });
    return;
  }
  setState({ screen: "reports", ...CLOSED_OVERLAYS });
}

export function showAdmin(): void {
  if (!isManagerRole(getState().staff)) {
    setState({ error: ADMIN_DENIED_TEXT });
    return;
  }
  setState({ screen: "admin", modifierGroups: {}, ...CLOSED_OVERLAYS });
}

// The logout of the last lock, still on its way. Locking never waits for it, but a login does:
// a logout that reached the LAN server after the next login would end the new session at once.
let pendingLogout: Promise<void> = Promise.resolve();

export async function loginWithPin(pin: string): Promise<boolean> {
  await pendingLogout;
  let staff;
  try {
    staff = await api.verifyPin(pin);
  } catch (failure) {
    setState({ pinError: failureText(failure) });
    return false;
  }
  setState({
    staff,
    pinLocked: false,
    pinError: null,
    error: null,
    managerOverride: null,
    screen: "floor",
    ...CLOSED_OVERLAYS,
  });
  await load();
  void refreshLowStock();
  const member = staff.id;
  callModule<ModuleSettings>("settings", {}).then(
    (settings) => {
      if (getState().staff?.id === member) setState({ modules: settings });
    },
    () => {
      // Without settings the screens that depend on them stay hidden.
    },
  );
  return true;
}

export function lockStaff(): void {
  pendingLogout = logoutLan().catch(() => undefined);
  setState({
    staff: null,
    pinLocked: true,
    pinError: null,
    lowStockCount: 0,
    managerOverride: null,
    order: null,
    tableId: null,
    screen: "floor",
    ...CLOSED_OVERLAYS,
  });
}

export function clearPinError(): void {
  setState({ pinError: null });
}

export function closeManagerOverride(): void {
  setState({ managerOverride: null });
}

export async function showFloor(): Promise<void> {
  setState({ screen: "floor", order: null, tableId: null, modifierGroups: {}, ...CLOSED_OVERLAYS });
  await load();
}

// Every way into the order screen: the order and its table together, every overlay closed.
export function openOrderScreen(order: OrderDetails, tableId: number | null): void {
  setState({ screen: "order", order, tableId, ...CLOSED_OVERLAYS });
}

export const leaveOrder = showFloor;

// Asks for the bill of the open order and then shows the payment screen over the order.
export async function startPayment(): Promise<void> {
  const order = getState().order;
  if (!order || order.order.status !== "OPEN") return;
  const answer = await run(api.requestBill(order.order.id));
  if (answer) setState({ order: answer, paymentOpen: true });
}

export function closePayment(): void {
  setState({ paymentOpen: false });
}

export async function showKitchen(): Promise<void> {
  setState({ screen: "kitchen", ...CLOSED_OVERLAYS });
  await refreshKitchen();
}

export async function refreshKitchen(): Promise<void> {
  const target = getState().kitchenTarget;
  const shown = await run(api.openKitchenTickets(target));
  if (!shown) return;
  if (target === null) {
    setState({ kitchenTickets: shown, openKitchenCount: shown.length });
    return;
  }
  const all = await run(api.openKitchenTickets(null));
  setState(all ? { kitchenTickets: shown, openKitchenCount: all.length } : { kitchenTickets: shown });
}

export async function setKitchenTarget(target: string | null): Promise<void> {
  setState({ kitchenTarget: target });
  await refreshKitchen();
}

export async function markTicketDone(ticketId: number): Promise<void> {
  if (await run(api.markTicketDone(ticketId))) await refreshKitchen();
}

export async function printReceipt(): Promise<void> {
  const order = getState().order;
  if (!order) return;
  const job = await run(api.printReceipt(order.order.id));
  if (job?.error) setState({ error: job.error });
}

export async function printTicket(ticketId: number): Promise<void> {
  const job = await run(api.printTicket(ticketId));
  if (job?.error) setState({ error: job.error });
}

export async function showCash(): Promise<void> {
  const cash = await run(api.cashStatus());
  if (cash) setState({ cash, cashOpen: true, ...CLOSED_OVERLAYS });
}

export function closeCashSheet(): void {
  setState({ cashOpen: false });
}

export function showDelivery(): void {
  setState({ screen: "delivery", order: null, tableId: null, ...CLOSED_OVERLAYS });
}

export function showBooking(): void {
  setState({ screen: "booking", order: null, tableId: null, ...CLOSED_OVERLAYS });
}

export async function saveStaff(record: StaffRecord): Promise<boolean> {
  const saved = await run(api.upsertStaff({ ...record, staffId: staffId() }));
  return saved !== undefined;
}

export async function saveProduct(record: ProductRecord): Promise<boolean> {
  if ((await run(api.upsertProduct({ ...record, staffId: staffId() }))) === undefined) return false;
  await load();
  return true;
}

export async function saveCategory(record: CategoryRecord): Promise<boolean> {
  if ((await run(api.upsertCategory({ ...record, staffId: staffId() }))) === undefined) {
    return false;
  }
  await load();
  return true;
}

export async function createTable(zoneId: number, name: string, capacity: number): Promise<boolean> {
  if ((await run(api.addTable(zoneId, name, capacity, staffId()))) === undefined) return false;
  await load();
  return true;
}

export async function removeTable(tableId: number): Promise<boolean> {
  if ((await run(api.deleteTable(tableId, staffId()))) === undefined) return false;
  await load();
  return true;
}

export async function exportModuleFile(action: string, payload: unknown = {}): Promise<void> {
  const file = await runModule<ExportedFile>(action, payload);
  if (!file) return;
  try {
    const saved = await api.saveText(file.name, file.ext, file.text);
    showNotice(SAVED_PREFIX + saved);
  } catch (failure) {
    setState({
      error: failure instanceof Error ? failureText(failure, FILE_NOT_WRITTEN_TEXT) : FILE_NOT_WRITTEN_TEXT,
    });
  }
}
