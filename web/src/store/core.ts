// The client store: one object that holds everything of the staff application that outlives a
// screen. A change replaces the changed fields and notifies every subscriber once; components
// read fields through `useStore` (useSyncExternalStore underneath). Everything runs on the page's
// single event loop, so there is no locking here.

import { useSyncExternalStore } from "react";
import { FAILED_TEXT } from "../api/transport";
import type {
  CashStatus,
  Category,
  KitchenTicket,
  LanStatus,
  ModifierGroup,
  ModuleSettings,
  OrderDetails,
  StaffLogin,
  ZoneWithTables,
} from "../api/types";
import type { Screen } from "./screens";

export interface ManagerOverride {
  itemId: number;
  reason: string;
}

export interface ModifierDrawer {
  productId: number;
  categoryId: number;
  itemId: number | null;
}

export interface StoreState {
  ready: boolean;
  zones: ZoneWithTables[];
  menu: Category[];
  zoneId: number | null;
  screen: Screen;
  modules: ModuleSettings | null;
  kitchenTickets: KitchenTicket[];
  kitchenTarget: string | null;
  openKitchenCount: number;
  cash: CashStatus;
  cashOpen: boolean;
  changeNotice: string | null;
  lan: LanStatus;
  order: OrderDetails | null;
  tableId: number | null;
  takeaways: OrderDetails[];
  takeawayTab: boolean;
  lowStockCount: number;
  staff: StaffLogin | null;
  pinLocked: boolean;
  pinError: string | null;
  // Why the application locked itself, shown on the lock screen until the next login.
  lockNotice: string | null;
  managerOverride: ManagerOverride | null;
  paymentOpen: boolean;
  searchOpen: boolean;
  transferOpen: boolean;
  mergeOpen: boolean;
  transferSourceId: number | null;
  mergeSourceId: number | null;
  modifierGroups: Record<number, ModifierGroup[]>;
  modifierDrawer: ModifierDrawer | null;
  // Counts the menus taken from the core, equal ones included: lists that follow the menu (the
  // portion list) reload on it even when the menu itself came back unchanged.
  menuLoads: number;
  error: string | null;
  now: number;
}

export type Patch = Partial<StoreState>;

// The text that means the LAN session is gone: it locks the application and is never shown.
export const LOGIN_REQUIRED_TEXT = "önce PIN ile giriş yap";
export { FAILED_TEXT };

// Every overlay and mode of the floor and order screens closed. Its type keeps each field set,
// so that the initial state can take it whole.
export const CLOSED_OVERLAYS = Object.freeze({
  paymentOpen: false,
  searchOpen: false,
  transferOpen: false,
  mergeOpen: false,
  transferSourceId: null,
  mergeSourceId: null,
  modifierDrawer: null,
} satisfies Patch);

export function initialState(now: number): StoreState {
  return {
    ready: false,
    zones: [],
    menu: [],
    zoneId: null,
    screen: "floor",
    modules: null,
    kitchenTickets: [],
    kitchenTarget: null,
    openKitchenCount: 0,
    cash: { session: null, expected_cash_kurus: null, new_device_login_closed: false },
    cashOpen: false,
    changeNotice: null,
    lan: { running: false, port: 8788, urls: [], message: null },
    order: null,
    tableId: null,
    takeaways: [],
    takeawayTab: false,
    lowStockCount: 0,
    staff: null,
    pinLocked: true,
    pinError: null,
    lockNotice: null,
    managerOverride: null,
    ...CLOSED_OVERLAYS,
    modifierGroups: {},
    menuLoads: 0,
    error: null,
    now,
  };
}

let state: StoreState = initialState(Date.now());
const listeners = new Set<() => void>();

// Counters that late answers compare against: every lock and every change of screen moves one,
// so an answer that was asked for before either is recognised as stale even when the store has
// since come back to the same screen or been unlocked again.
let lockEpoch = 0;
let screenEpoch = 0;

export function getState(): StoreState {
  return state;
}

export function setState(patch: Patch | ((current: StoreState) => Patch)): void {
  const changes = typeof patch === "function" ? patch(state) : patch;
  if (changes.pinLocked === true && !state.pinLocked) lockEpoch += 1;
  if (changes.screen !== undefined && changes.screen !== state.screen) screenEpoch += 1;
  state = { ...state, ...changes };
  for (const listener of listeners) listener();
}

export function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The selector must answer a field of the store or a value derived without building a new
// object on each call (a number, a text, a boolean), or React would re-render without end.
export function useStore<T>(selector: (current: StoreState) => T): T {
  return useSyncExternalStore(
    subscribe,
    () => selector(state),
    () => selector(state),
  );
}

// A mark of the moment a poll was asked for, to recognise its answer as stale later.
export interface Moment {
  lock: number;
  screen: number;
  orderId: number | null;
}

export function moment(): Moment {
  return { lock: lockEpoch, screen: screenEpoch, orderId: state.order?.order.id ?? null };
}

// True when, since the moment, the store was locked, changed screen or holds another order.
export function movedOn(since: Moment): boolean {
  return (
    state.pinLocked ||
    since.lock !== lockEpoch ||
    since.screen !== screenEpoch ||
    (state.order?.order.id ?? null) !== since.orderId
  );
}

// Starts the page afresh: the state of a new page, with no subscribers. For tests that play
// several page loads in one process.
export function resetStore(now: number = Date.now()): void {
  state = initialState(now);
  lockEpoch += 1;
  screenEpoch += 1;
}

// True for ADMIN and CASHIER, false for other roles and when nobody is logged in.
export function isManagerRole(staff: StaffLogin | null | undefined): boolean {
  return staff?.role === "ADMIN" || staff?.role === "CASHIER";
}

// The text to show for a failure: the failure itself when it is a non-empty text, else its
// message when it has one, else the general text.
export function failureText(failure: unknown, fallback: string = FAILED_TEXT): string {
  if (typeof failure === "string" && failure !== "") return failure;
  if (failure instanceof Error && failure.message !== "") return failure.message;
  if (typeof failure === "object" && failure !== null) {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return fallback;
}

// The lock that follows a command answering with the login text: no member, the lock screen,
// no order, back to the floor, and no toast. A pending manager approval goes too: it belongs to
// the order just dropped, and its dialog would otherwise stay open under the lock and take the
// digits typed there as a manager PIN for that order.
export function lockAfterLoginText(): void {
  setState({
    staff: null,
    pinLocked: true,
    error: null,
    order: null,
    tableId: null,
    screen: "floor",
    managerOverride: null,
  });
}

// The runner every store action wraps around a command. It yields the result, or undefined
// after a failure: the login text locks the store, any other text goes into `error`.
export async function run<T>(call: Promise<T> | (() => Promise<T>)): Promise<T | undefined> {
  try {
    const result = await (typeof call === "function" ? call() : call);
    setState({ error: null });
    return result;
  } catch (failure) {
    const text = failureText(failure);
    if (text === LOGIN_REQUIRED_TEXT) lockAfterLoginText();
    else setState({ error: text });
    return undefined;
  }
}

// What a poll does with a failure: the login text locks, any other text shows only when no
// error is showing already.
export function pollFailed(failure: unknown): void {
  const text = failureText(failure);
  if (text === LOGIN_REQUIRED_TEXT) lockAfterLoginText();
  else if (state.error === null) setState({ error: text });
}

// The selected zone after a new list of zones: kept while a zone with that id exists, else
// the first zone, else none.
export function keptZoneId(zones: ZoneWithTables[], zoneId: number | null): number | null {
  if (zoneId !== null && zones.some((zone) => zone.id === zoneId)) return zoneId;
  return zones.length > 0 ? zones[0].id : null;
}
