// What the staff application loads at start: the floor, the order, the payment and the kitchen
// road, without the administration and the reports, which come in only through the dynamic
// imports that fetch them when first opened.

import { describe, expect, it } from "vitest";
import { reachedFrom, type Sources } from "../importGraph";

const SOURCES: Sources = Object.fromEntries(
  Object.entries(
    import.meta.glob<string>(["/src/**/*.ts", "/src/**/*.tsx", "!/src/**/*.test.*"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  ).map(([path, text]) => [path.slice("/src/".length), text]),
);

const ENTRY = "staffEntry.tsx";
const FETCHED_LATER = [/^screens\/admin\//, /^screens\/reports\//];
const ROAD = [
  "screens/floor/FloorScreen.tsx",
  "screens/order/OrderScreen.tsx",
  "screens/payment/PaymentScreen.tsx",
  "screens/kitchen/KitchenBoard.tsx",
  "screens/cash/CashSheet.tsx",
];

// The chains by which the entry reaches, through static imports alone, a file that should come
// later.
function loadedAtStart(sources: Sources): string[] {
  return [...reachedFrom(ENTRY, sources, false)]
    .filter(([file]) => FETCHED_LATER.some((pattern) => pattern.test(file)))
    .map(([, chain]) => chain);
}

describe("the staff application's first load", () => {
  it("holds the floor, order, payment and kitchen road", () => {
    const start = reachedFrom(ENTRY, SOURCES, false);
    expect(ROAD.filter((file) => !start.has(file))).toEqual([]);
  });

  it("leaves the administration and the reports to be fetched when first opened", () => {
    expect(loadedAtStart(SOURCES)).toEqual([]);
    const everything = reachedFrom(ENTRY, SOURCES, true);
    expect(everything.has("screens/admin/AdminScreen.tsx")).toBe(true);
    expect(everything.has("screens/reports/ReportsScreen.tsx")).toBe(true);
  });

  const planted = (file: string, line: string): Sources => ({
    ...SOURCES,
    [file]: `${line}\n${SOURCES[file]}`,
  });

  it.each([
    [
      "a screen of the road importing an administration page",
      "screens/floor/FloorScreen.tsx",
      'import { StaffPage } from "../admin/StaffPage";',
      "screens/admin/StaffPage.tsx",
    ],
    [
      "the store importing report logic",
      "store/actions.ts",
      'import { REPORT_TABS } from "../screens/reports/reportsLogic";',
      "screens/reports/reportsLogic.ts",
    ],
    [
      "the registry importing a screen directly",
      "app/screens.tsx",
      'export { ReportsScreen } from "../screens/reports/ReportsScreen";',
      "screens/reports/ReportsScreen.tsx",
    ],
  ])("catch %s", (_, file, line, reached) => {
    expect(SOURCES[file]).toBeDefined();
    const chains = loadedAtStart(planted(file, line));
    expect(chains.some((chain) => chain.startsWith(ENTRY) && chain.includes(reached))).toBe(true);
  });
});
