import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { StaffRole } from "../api/types";
import { resetStore, setState } from "../store/core";
import { OVERLAY_NAMES, SCREEN_NAMES, type View } from "../store/screens";
import { Navigation } from "./Navigation";
import { AVAILABLE, COMPONENTS } from "./screens";

const EVERY_VIEW: ReadonlySet<View> = new Set<View>([...SCREEN_NAMES, ...OVERLAY_NAMES]);

interface Button {
  label: string;
  current: boolean;
  badge: string | null;
  dot: boolean;
  title: string | null;
  wideOnly: boolean;
}

// The buttons of the rendered navigation, in document order.
function buttons(available: ReadonlySet<View>): Button[] {
  const html = renderToStaticMarkup(<Navigation available={available} />);
  expect(html).toContain('aria-label="Ana menü"');
  return [...html.matchAll(/<button([^>]*)>(.*?)<\/button>/g)].map(([, attributes, inner]) => ({
    label: /<span class="nav-label">(.*?)<\/span>/.exec(inner)?.[1] ?? "",
    current: attributes.includes('aria-current="page"'),
    badge: /<span class="nav-badge num">(.*?)<\/span>/.exec(inner)?.[1] ?? null,
    dot: inner.includes('class="nav-dot"'),
    title: /title="([^"]*)"/.exec(attributes)?.[1] ?? null,
    wideOnly: /class="[^"]*\bwide-only\b/.test(attributes),
  }));
}

function logIn(role: StaffRole) {
  setState({ staff: { id: 2, name: "Deniz", role, default_pins: false }, pinLocked: false });
}

beforeEach(() => resetStore(0));

describe("the navigation", () => {
  it.each([
    ["ADMIN", ["Salon", "Paket", "Rezervasyon", "Mutfak", "Kasa kapalı", "Raporlar", "Yönetim"]],
    ["CASHIER", ["Salon", "Paket", "Rezervasyon", "Mutfak", "Kasa kapalı", "Raporlar", "Yönetim"]],
    ["WAITER", ["Salon", "Paket", "Rezervasyon", "Mutfak", "Kasa kapalı"]],
  ] as const)("renders the registry's items for %s, then the theme and the lock", (role, items) => {
    logIn(role);
    expect(buttons(EVERY_VIEW).map((b) => b.label)).toEqual([...items, "Koyu tema", "Kilitle"]);
  });

  it("offers only what this build holds", () => {
    logIn("ADMIN");
    expect(buttons(AVAILABLE).map((b) => b.label)).toEqual([
      "Salon",
      "Paket",
      "Rezervasyon",
      "Mutfak",
      "Kasa kapalı",
      "Raporlar",
      "Yönetim",
      "Koyu tema",
      "Kilitle",
    ]);
  });

  it("shows the badges, the dot, the hover text and the current page from the store", () => {
    logIn("ADMIN");
    setState({ screen: "order", openKitchenCount: 4, lowStockCount: 2 });
    const shown = new Map(buttons(EVERY_VIEW).map((b) => [b.label, b]));
    expect(shown.get("Salon")).toMatchObject({ current: true, badge: null, wideOnly: false });
    expect(shown.get("Paket")).toMatchObject({ current: false, wideOnly: true });
    expect(shown.get("Mutfak")).toMatchObject({ current: false, badge: "4", title: null });
    expect(shown.get("Kasa kapalı")).toMatchObject({ current: false, dot: true });
    expect(shown.get("Yönetim")).toMatchObject({ badge: "2", title: "2 kalem azaldı" });

    setState({
      screen: "kitchen",
      lowStockCount: 0,
      cashOpen: true,
      cash: {
        session: { status: "OPEN" } as never,
        expected_cash_kurus: 0,
        new_device_login_closed: false,
      },
    });
    const after = new Map(buttons(EVERY_VIEW).map((b) => [b.label, b]));
    expect(after.get("Salon")?.current).toBe(false);
    expect(after.get("Mutfak")?.current).toBe(true);
    expect(after.get("Kasa açık")).toMatchObject({ current: true, dot: false });
    expect(after.get("Yönetim")).toMatchObject({ badge: null, title: null });
  });
});

describe("the table of components", () => {
  it("has a slot for every name of the registry and no other", () => {
    expect(Object.keys(COMPONENTS).sort()).toEqual([...SCREEN_NAMES, ...OVERLAY_NAMES].sort());
  });

  it("holds the screens the frame starts on and every overlay it draws", () => {
    for (const name of ["floor", "order", ...OVERLAY_NAMES] as const) {
      expect(COMPONENTS[name], name).toBeTypeOf("function");
      expect(AVAILABLE.has(name), name).toBe(true);
    }
  });

  it("makes available exactly the names with a component", () => {
    for (const name of EVERY_VIEW)
      expect(AVAILABLE.has(name), name).toBe(COMPONENTS[name] !== null);
  });
});
