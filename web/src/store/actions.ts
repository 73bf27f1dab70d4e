// The store's actions of the frame and of navigation: login and lock, the loads and polls, the
// screen switches (read from the registry of screens), the message slots and the simple catalogue
// saves. Screens add their own actions beside them, built on `run`, `getState` and `setState` of
// the core.

import { api } from "../api/commands";
import { logoutLan } from "../api/transport";
import type {
  CashStatus,
  Category,
  ExportedFile,
  KitchenTicket,
  LanStatus,
  ModifierGroup,
  ModuleSettings,
  OrderDetails,
  PrintJob,
  ZoneWithTables,
} from "../api/types";
import type { CategoryRecord, ProductRecord, StaffRecord } from "../api/commands";
import {
  CLOSED_OVERLAYS,
  type Patch,
  failureText,
  getState,
  isManagerRole,
  keptZoneId,
  moment,
  movedOn,
  pollFailed,
  run,
  setState,
  type StoreState,
} from "./core";
import { isTextFieldFocused } from "./dom";
import type { ActionName, ActionPayloadMap } from "../api/generated/actions";
import { callModule, runModule } from "./modules";
import { reuseEqual } from "./reuse";
import {
  isOverlay,
  mayOpen,
  OVERLAYS,
  type Overlay,
  type OverlayFetch,
  type Screen,
  type ScreenLoad,
  SCREENS,
  type View,
} from "./screens";

export const SAVED_PREFIX = "Kaydedildi: ";
export const FILE_NOT_WRITTEN_TEXT = "dosya yazılamadı";
export const OWN_PIN_CHANGED_TEXT = "PIN'in değişti, yeni PIN ile gir";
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
  setState((s) => {
    const kept = reuseEqual(s.zones, zones);
    return {
      ready: true,
      zones: kept,
      ...menuTaken(s, menu),
      takeaways: reuseEqual(s.takeaways, takeaways),
      openKitchenCount: tickets.length,
      cash: reuseEqual(s.cash, cash),
      lan: reuseEqual(s.lan, lan),
      zoneId: keptZoneId(kept, s.zoneId),
    };
  });
}

// The fields that taking a menu from the core changes: the menu, kept as it was when the answer
// is equal, and the count of menus taken.
export function menuTaken(s: StoreState, menu: Category[]): Pick<StoreState, "menu" | "menuLoads"> {
  return { menu: reuseEqual(s.menu, menu), menuLoads: s.menuLoads + 1 };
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
    // An unchanged floor leaves the store untouched, so nothing on screen renders again.
    const current = getState();
    const patch = changedFields(current, {
      zones: reuseEqual(current.zones, zones),
      takeaways: reuseEqual(current.takeaways, takeaways),
      openKitchenCount: tickets.length,
      cash: reuseEqual(current.cash, cash),
    });
    const zoneId = keptZoneId(patch.zones ?? current.zones, current.zoneId);
    if (zoneId !== current.zoneId) patch.zoneId = zoneId;
    if (Object.keys(patch).length > 0) setState(patch);
  } catch (failure) {
    // A failure is an answer like any other: after a lock or a change of screen it is stale,
    // and a late login text must not lock a member who has logged in since.
    if (!movedOn(asked)) pollFailed(failure);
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
    // The poll empties the cache of modifier groups so that option changes made elsewhere show
    // within a round. Refilling it afterwards would take the options buttons off the screen for
    // a moment and render it twice, so the groups of the categories on screen are fetched beside
    // the menu and put in place of the old cache in the same change; other categories are
    // fetched again only when they come on screen.
    const polled = [...watchedCategories.keys()];
    const [menu, groups] = await Promise.all([
      api.menu(),
      // A category whose groups could not be fetched is left out of the cache; the screen then
      // asks for it on its own and reports the failure.
      Promise.all(polled.map((categoryId) => fetchModifierGroups(categoryId).catch(() => null))),
    ]);
    if (movedOn(asked)) return;
    setState((current) => ({
      ...changedFields(current, { order: reuseEqual(current.order, order) }),
      ...menuTaken(current, menu),
      ...changedFields(current, {
        modifierGroups: refilledModifierCache(current.modifierGroups, polled, groups),
      }),
    }));
  } catch (failure) {
    // A failure is an answer like any other: after a lock or a change of screen it is stale,
    // and a late login text must not lock a member who has logged in since.
    if (!movedOn(asked)) pollFailed(failure);
  }
}

// The cache after a poll: the fresh groups of the polled categories, and the entries of
// categories that came on screen while the poll was under way. Lists equal to the cached ones
// keep the cached objects, and an unchanged cache is the cached object itself.
function refilledModifierCache(
  cached: Record<number, ModifierGroup[]>,
  polled: readonly number[],
  groups: readonly (ModifierGroup[] | null)[],
): Record<number, ModifierGroup[]> {
  const refilled: Record<number, ModifierGroup[]> = {};
  polled.forEach((categoryId, index) => {
    const fresh = groups[index];
    if (fresh !== null) refilled[categoryId] = fresh;
  });
  for (const categoryId of watchedCategories.keys()) {
    if (!polled.includes(categoryId) && cached[categoryId] !== undefined)
      refilled[categoryId] = cached[categoryId];
  }
  return reuseEqual(cached, refilled);
}

// The fields of a patch whose values differ from the store's.
function changedFields(current: StoreState, patch: Patch): Patch {
  const changed: Patch = {};
  for (const key of Object.keys(patch) as (keyof StoreState)[]) {
    if (!Object.is(patch[key], current[key]))
      (changed as Record<string, unknown>)[key] = patch[key];
  }
  return changed;
}

// The categories whose modifier groups something on screen shows (the chosen category's product
// cards, an open line editor), with the number of parts showing each.
const watchedCategories = new Map<number, number>();

// Marks a category's modifier groups as shown until the returned function is called.
export function watchModifierGroups(categoryId: number): () => void {
  watchedCategories.set(categoryId, (watchedCategories.get(categoryId) ?? 0) + 1);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const left = (watchedCategories.get(categoryId) ?? 1) - 1;
    if (left > 0) watchedCategories.set(categoryId, left);
    else watchedCategories.delete(categoryId);
  };
}

// Fetches of modifier groups under way, by category, so that the poll and a screen asking at
// the same moment share one call.
const modifierFetches = new Map<number, Promise<ModifierGroup[]>>();

export function fetchModifierGroups(categoryId: number): Promise<ModifierGroup[]> {
  const running = modifierFetches.get(categoryId);
  if (running) return running;
  const fetch = api.modifiers(categoryId).finally(() => modifierFetches.delete(categoryId));
  modifierFetches.set(categoryId, fetch);
  return fetch;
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

// The screen switches, all read from the registry of screens.

// The order a screen that needs one is entered with.
export interface OrderSelection {
  order: OrderDetails;
  tableId: number | null;
}

// Puts a screen in place by its entry and answers whether it did. A member whose role may not
// open it gets the entry's refusal and stays where they are; a screen that works on an order is
// entered only with one. Every overlay closes, and what the entry drops goes.
function enterScreen(name: Screen, selection: OrderSelection | null = null): boolean {
  const entry = SCREENS[name];
  if (!mayOpen(entry.access, getState().staff)) {
    setState({ error: entry.access?.deniedText ?? null });
    return false;
  }
  if (entry.needsOrder && selection === null) return false;
  setState({
    screen: name,
    ...(entry.dropsOrder ? { order: null, tableId: null } : {}),
    ...(entry.needsOrder ? selection : {}),
    ...(entry.dropsModifierCache ? { modifierGroups: {} } : {}),
    ...CLOSED_OVERLAYS,
  });
  return true;
}

// What a screen loads once it is shown.
const SCREEN_LOADS: Record<ScreenLoad, () => Promise<void>> = {
  shared: load,
  kitchen: refreshKitchen,
};

// Shows a screen by its entry, then loads what it loads.
export async function showScreen(name: Screen): Promise<void> {
  const loads = SCREENS[name].loads;
  if (enterScreen(name) && loads !== null) await SCREEN_LOADS[loads]();
}

// What an overlay fetches before it opens: the fields it puts into the store, or undefined
// when the fetch failed and the overlay stays closed.
const OVERLAY_FETCHES: Record<OverlayFetch, () => Promise<Patch | undefined>> = {
  cashStatus: async () => {
    const cash = await run(api.cashStatus());
    return cash && { cash };
  },
};

// Opens an overlay as its navigation item does: after what it fetches first, as the only open
// overlay of the screen. The manager approval opens only with an approval to ask for.
export async function openOverlay(name: Overlay): Promise<void> {
  const entry = OVERLAYS[name];
  const flag = entry.openWhen;
  if (flag === "managerOverride") return;
  const fetched = entry.fetchesFirst === null ? {} : await OVERLAY_FETCHES[entry.fetchesFirst]();
  if (fetched === undefined) return;
  setState({ ...CLOSED_OVERLAYS, ...fetched, [flag]: true });
}

// The press of a navigation item: its screen or its overlay.
export function navigate(name: View): Promise<void> {
  return isOverlay(name) ? openOverlay(name) : showScreen(name);
}

// The back action of the screen shown: to where its entry leads, when it has a way back.
export async function leaveScreen(): Promise<void> {
  const back = SCREENS[getState().screen].back;
  if (back !== null) await showScreen(back);
}

export function showReports(): Promise<void> {
  return showScreen("reports");
}

export function showAdmin(): Promise<void> {
  return showScreen("admin");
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
    lockNotice: null,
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
  lockWithNotice(null);
}

function lockWithNotice(notice: string | null): void {
  pendingLogout = logoutLan().catch(() => undefined);
  setState({
    staff: null,
    pinLocked: true,
    pinError: null,
    lockNotice: notice,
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

export function showFloor(): Promise<void> {
  return showScreen("floor");
}

// Every way into the order screen: the order and its table together, every overlay closed.
export function openOrderScreen(order: OrderDetails, tableId: number | null): void {
  enterScreen("order", { order, tableId });
}

export const leaveOrder = leaveScreen;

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

export function showKitchen(): Promise<void> {
  return showScreen("kitchen");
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
  setState(
    all ? { kitchenTickets: shown, openKitchenCount: all.length } : { kitchenTickets: shown },
  );
}

export async function setKitchenTarget(target: string | null): Promise<void> {
  setState({ kitchenTarget: target });
  await refreshKitchen();
}

export async function markTicketDone(ticketId: number): Promise<void> {
  if (await run(api.markTicketDone(ticketId))) await refreshKitchen();
}

// What a print job's answer tells the member: a job that was written (printed, or written to the
// spool folder when no real printer is set up, whose note says so) is a notice; a job that failed
// or was skipped is an error. The job's status decides, never its text.
export function showPrintOutcome(job: Pick<PrintJob, "status" | "error"> | undefined): void {
  if (!job?.error) return;
  if (job.status === "PRINTED") showNotice(job.error);
  else setState({ error: job.error });
}

export async function printReceipt(): Promise<void> {
  const order = getState().order;
  if (!order) return;
  showPrintOutcome(await run(api.printReceipt(order.order.id)));
}

export async function printTicket(ticketId: number): Promise<void> {
  showPrintOutcome(await run(api.printTicket(ticketId)));
}

export function showCash(): Promise<void> {
  return openOverlay("cash");
}

export function closeCashSheet(): void {
  setState({ cashOpen: false });
}

export function showDelivery(): Promise<void> {
  return showScreen("delivery");
}

export function showBooking(): Promise<void> {
  return showScreen("booking");
}

// Saves a member. A member who gave themselves a new PIN is locked out at once, with the lock
// screen saying why: the LAN session held the old PIN and would refuse the next call anyway, and
// the next login proves the new PIN.
export async function saveStaff(record: StaffRecord): Promise<boolean> {
  const member = staffId();
  const saved = await run(api.upsertStaff({ ...record, staffId: member }));
  if (saved === undefined) return false;
  const ownPin = member !== null && record.id === member && (record.pinCode ?? "").trim() !== "";
  if (ownPin && getState().staff?.id === member) lockWithNotice(OWN_PIN_CHANGED_TEXT);
  return true;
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

export async function createTable(
  zoneId: number,
  name: string,
  capacity: number,
): Promise<boolean> {
  if ((await run(api.addTable(zoneId, name, capacity, staffId()))) === undefined) return false;
  await load();
  return true;
}

export async function removeTable(tableId: number): Promise<boolean> {
  if ((await run(api.deleteTable(tableId, staffId()))) === undefined) return false;
  await load();
  return true;
}

export async function exportModuleFile(
  action: ActionName,
  payload: ActionPayloadMap[ActionName] = {},
): Promise<void> {
  const file = await runModule<ExportedFile>(action, payload);
  if (!file) return;
  try {
    const saved = await api.saveText(file.name, file.ext, file.text);
    showNotice(SAVED_PREFIX + saved);
  } catch (failure) {
    setState({
      error:
        failure instanceof Error
          ? failureText(failure, FILE_NOT_WRITTEN_TEXT)
          : FILE_NOT_WRITTEN_TEXT,
    });
  }
}
