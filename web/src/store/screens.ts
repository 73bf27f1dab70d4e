// The registry of the staff application's screens and of the overlays drawn above them. Each
// entry holds all that the store's screen switches, the navigation and the frame know of it: its
// navigation item, the roles that may open it, what entering it drops and loads, and for an
// overlay when it shows. The frame's table of components (app/screens.tsx) is keyed by these
// names and the type of the store's `screen` comes from here; nothing else lists screens.
// Adding a screen is one entry here and its component in that table.

import type { StaffLogin, StaffRole } from "../api/types";
import type { IconName } from "../ui/Icon";
import type { StoreState } from "./core";

export const REPORTS_DENIED_TEXT = "raporlar için yetkin yok";
export const ADMIN_DENIED_TEXT = "yönetim için yetkin yok";
export const LOW_STOCK_SUFFIX = " kalem azaldı";

const MANAGER_ROLES: readonly StaffRole[] = ["ADMIN", "CASHIER"];

export interface NavItem {
  // The place in the navigation's list of items, from the top (from the left on the bar).
  order: number;
  icon: IconName;
  label: string | ((s: StoreState) => string);
  // Shown on wide screens only.
  wideOnly?: boolean;
  // The count shown in the badge at the icon while it is above 0, and the hover text then.
  badge?: (s: StoreState) => number;
  badgeTitle?: (count: number) => string;
  // The warning dot at the icon.
  dot?: (s: StoreState) => boolean;
}

// Who may open an entry, and the refusal every other member gets.
export interface Access {
  roles: readonly StaffRole[];
  deniedText: string;
}

// What a screen loads once it is shown: the shared data of the frame, or the kitchen tickets.
export type ScreenLoad = "shared" | "kitchen";

export interface ScreenEntry<S extends string = string> {
  nav: NavItem | null;
  // The screen whose navigation item is marked while this one shows (a screen without an item).
  navUnder: S | null;
  // null: every member.
  access: Access | null;
  // It works on one order, chosen before it opens: entered only with that order and its table.
  needsOrder: boolean;
  // Entering it drops the open order and its table.
  dropsOrder: boolean;
  // Entering it empties the cache of modifier groups.
  dropsModifierCache: boolean;
  loads: ScreenLoad | null;
  // Where its back action leads; null: it has none.
  back: S | null;
}

// The store field that holds an overlay open: a flag, or the pending manager approval.
export type OverlayFlag = "paymentOpen" | "searchOpen" | "transferOpen" | "cashOpen";

// What an overlay fetches before it opens from the navigation.
export type OverlayFetch = "cashStatus";

export interface OverlayEntry<S extends string = string> {
  nav: NavItem | null;
  openWhen: OverlayFlag | "managerOverride";
  // The screens it is drawn over; null: over any.
  over: readonly S[] | null;
  // Not drawn while the PIN lock shows. Overlays that locking closes need no mark; the cash
  // sheet stays open under the lock.
  hiddenWhileLocked: boolean;
  fetchesFirst: OverlayFetch | null;
}

function screenTable<const K extends string>(entries: Record<K, ScreenEntry<NoInfer<K>>>) {
  return entries;
}

// The screens, by the store's `screen`.
export const SCREENS = screenTable({
  floor: {
    nav: { order: 10, icon: "tables", label: "Salon" },
    navUnder: null,
    access: null,
    needsOrder: false,
    dropsOrder: true,
    dropsModifierCache: true,
    loads: "shared",
    back: null,
  },
  order: {
    nav: null,
    navUnder: "floor",
    access: null,
    needsOrder: true,
    dropsOrder: false,
    dropsModifierCache: false,
    loads: null,
    back: "floor",
  },
  delivery: {
    nav: { order: 20, icon: "scooter", label: "Paket", wideOnly: true },
    navUnder: null,
    access: null,
    needsOrder: false,
    dropsOrder: true,
    dropsModifierCache: false,
    loads: null,
    back: null,
  },
  booking: {
    nav: { order: 30, icon: "calendar", label: "Rezervasyon", wideOnly: true },
    navUnder: null,
    access: null,
    needsOrder: false,
    dropsOrder: true,
    dropsModifierCache: false,
    loads: null,
    back: null,
  },
  kitchen: {
    nav: { order: 40, icon: "kitchen", label: "Mutfak", badge: (s) => s.openKitchenCount },
    navUnder: null,
    access: null,
    needsOrder: false,
    dropsOrder: false,
    dropsModifierCache: false,
    loads: "kitchen",
    back: null,
  },
  reports: {
    nav: { order: 60, icon: "reports", label: "Raporlar" },
    navUnder: null,
    access: { roles: MANAGER_ROLES, deniedText: REPORTS_DENIED_TEXT },
    needsOrder: false,
    dropsOrder: false,
    dropsModifierCache: false,
    loads: null,
    back: null,
  },
  admin: {
    nav: {
      order: 70,
      icon: "settings",
      label: "Yönetim",
      badge: (s) => s.lowStockCount,
      badgeTitle: (count) => `${count}${LOW_STOCK_SUFFIX}`,
    },
    navUnder: null,
    access: { roles: MANAGER_ROLES, deniedText: ADMIN_DENIED_TEXT },
    needsOrder: false,
    dropsOrder: false,
    dropsModifierCache: true,
    loads: null,
    back: null,
  },
});

export type Screen = keyof typeof SCREENS;

function cashSessionOpen(s: StoreState): boolean {
  return s.cash.session?.status === "OPEN";
}

// The overlays, in the order the frame draws them (later ones on top; the PIN lock above all).
export const OVERLAYS = {
  payment: {
    nav: null,
    openWhen: "paymentOpen",
    over: null,
    hiddenWhileLocked: false,
    fetchesFirst: null,
  },
  search: {
    nav: null,
    openWhen: "searchOpen",
    over: null,
    hiddenWhileLocked: false,
    fetchesFirst: null,
  },
  // On the floor the same flag is the move mode of the table map; the picker is the order's.
  moveTable: {
    nav: null,
    openWhen: "transferOpen",
    over: ["order"],
    hiddenWhileLocked: false,
    fetchesFirst: null,
  },
  managerApproval: {
    nav: null,
    openWhen: "managerOverride",
    over: null,
    hiddenWhileLocked: false,
    fetchesFirst: null,
  },
  cash: {
    nav: {
      order: 50,
      icon: "cash",
      label: (s) => (cashSessionOpen(s) ? "Kasa açık" : "Kasa kapalı"),
      dot: (s) => !cashSessionOpen(s),
    },
    openWhen: "cashOpen",
    over: null,
    hiddenWhileLocked: true,
    fetchesFirst: "cashStatus",
  },
} satisfies Record<string, OverlayEntry<Screen>>;

export type Overlay = keyof typeof OVERLAYS;

// A name of the registry: a screen or an overlay.
export type View = Screen | Overlay;

export const SCREEN_NAMES = Object.keys(SCREENS) as Screen[];
export const OVERLAY_NAMES = Object.keys(OVERLAYS) as Overlay[];

export function isOverlay(name: string): name is Overlay {
  return Object.hasOwn(OVERLAYS, name);
}

// True when the member may open the entry; a restricted one is closed while nobody is logged in.
export function mayOpen(access: Access | null, staff: StaffLogin | null | undefined): boolean {
  return access === null || (staff != null && access.roles.includes(staff.role));
}

// True when the store field of the overlay holds it open, whatever the screen and the lock.
export function overlayOpen(name: Overlay, s: StoreState): boolean {
  const field = OVERLAYS[name].openWhen;
  return field === "managerOverride" ? s.managerOverride !== null : s[field];
}

// True when the frame draws the overlay: open, over one of its screens, and not hidden by the lock.
export function overlayShown(name: Overlay, s: StoreState): boolean {
  const entry: OverlayEntry<Screen> = OVERLAYS[name];
  if (!overlayOpen(name, s)) return false;
  if (entry.over !== null && !entry.over.includes(s.screen)) return false;
  return !(entry.hiddenWhileLocked && s.pinLocked);
}

// The overlays shown in this state, in drawing order.
export function shownOverlays(s: StoreState): Overlay[] {
  return OVERLAY_NAMES.filter((name) => overlayShown(name, s));
}

export interface NavEntry {
  name: View;
  nav: NavItem;
}

// The navigation's items for a member, in their order: the entries with an item that the
// member may open and that this build of the application holds.
export function navigationItems(
  staff: StaffLogin | null | undefined,
  available: ReadonlySet<View>,
): NavEntry[] {
  const items: NavEntry[] = [];
  for (const name of SCREEN_NAMES) {
    const entry: ScreenEntry<Screen> = SCREENS[name];
    if (entry.nav !== null && available.has(name) && mayOpen(entry.access, staff))
      items.push({ name, nav: entry.nav });
  }
  for (const name of OVERLAY_NAMES) {
    const nav: NavItem | null = OVERLAYS[name].nav;
    if (nav !== null && available.has(name)) items.push({ name, nav });
  }
  return items.sort((a, b) => a.nav.order - b.nav.order);
}

// True when the item is marked as the current page: its screen, or a screen under it, is
// shown, or its overlay is open.
export function navItemActive(name: View, s: StoreState): boolean {
  if (isOverlay(name)) return overlayOpen(name, s);
  return s.screen === name || SCREENS[s.screen].navUnder === name;
}

export function navLabel(nav: NavItem, s: StoreState): string {
  return typeof nav.label === "string" ? nav.label : nav.label(s);
}
