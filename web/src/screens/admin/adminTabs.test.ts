import { describe, expect, it } from "vitest";
import { ADMIN_TABS, shownTab, visibleGroups, type AdminTabKey } from "./adminTabs";

const everyPage = () => true;
const keys = (groups: ReturnType<typeof visibleGroups>) =>
  groups.flatMap((group) => group.tabs.map((tab) => tab.key));

describe("the administration tabs", () => {
  it("are 25 distinct keys in four groups", () => {
    expect(new Set(ADMIN_TABS.map((tab) => tab.key)).size).toBe(25);
    expect(visibleGroups("ADMIN", everyPage).map((group) => group.label)).toEqual([
      "Menü",
      "Müşteri",
      "Stok ve maliyet",
      "İşletme",
    ]);
  });

  it.each([
    ["ADMIN", 25, true],
    ["CASHIER", 24, false],
    ["WAITER", 24, false],
  ] as const)("show %s %i tabs (staff tab: %s)", (role, count, staffShown) => {
    const shown = keys(visibleGroups(role, everyPage));
    expect(shown).toHaveLength(count);
    expect(shown.includes("staff")).toBe(staffShown);
    expect(shown).toEqual(ADMIN_TABS.map((tab) => tab.key).filter((key) => shown.includes(key)));
  });

  it("leave out the tabs whose page is not built, and groups left empty", () => {
    const built = new Set<AdminTabKey>(["products", "tables", "staff"]);
    const groups = visibleGroups("CASHIER", (key) => built.has(key));
    expect(groups.map((group) => group.label)).toEqual(["Menü", "İşletme"]);
    expect(keys(groups)).toEqual(["products", "tables"]);
  });

  it.each([
    ["the chosen tab while it is seen", "tables", "tables"],
    ["the first tab seen for a tab not seen", "staff", "products"],
  ] as const)("show %s", (_, chosen, expected) => {
    const groups = visibleGroups("CASHIER", (key) => key !== "categories");
    expect(shownTab(chosen, groups)).toBe(expected);
  });

  it("show no tab when no page is built", () => {
    expect(
      shownTab(
        "products",
        visibleGroups("ADMIN", () => false),
      ),
    ).toBeNull();
  });
});
