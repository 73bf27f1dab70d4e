import { describe, expect, it } from "vitest";
import { formatTime, localDateTimeToUnix } from "../../format";
import {
  arrowMove,
  clampPosition,
  dragPosition,
  floorSummary,
  gridAmount,
  lanHintUrl,
  modeBanner,
  readLayout,
  reservationBadges,
  shownZone,
  type BadgeReservation,
  takeawayItemsText,
  type TableLike,
} from "./floorLogic";

function table(overrides: Partial<TableLike>): TableLike {
  return {
    id: 1,
    name: "1",
    capacity: 4,
    status: "EMPTY",
    pos_x: 0,
    pos_y: 0,
    open_total_kurus: null,
    open_remaining_kurus: null,
    opened_at: null,
    ...overrides,
  };
}

describe("floorSummary", () => {
  it("counts occupied and bill-waiting tables over all zones and adds open takeaways", () => {
    const zones = [
      {
        id: 1,
        name: "Salon",
        tables: [table({ status: "OCCUPIED", open_remaining_kurus: 1500 }), table({})],
      },
      {
        id: 2,
        name: "Bahçe",
        tables: [
          table({ status: "BILL_REQUESTED", open_remaining_kurus: null, open_total_kurus: 900 }),
        ],
      },
    ];
    const takeaways = [{ order: { id: 5, remaining_kurus: 250, created_at: 0 }, items: [] }];
    expect(floorSummary(zones, takeaways)).toEqual({
      occupied: 2,
      total: 3,
      waitingBills: 1,
      // A table without a remaining amount adds nothing, even when it has a total.
      openAmountKurus: 1750,
    });
  });

  it("is all zero without zones", () => {
    expect(floorSummary([], [])).toEqual({
      occupied: 0,
      total: 0,
      waitingBills: 0,
      openAmountKurus: 0,
    });
  });
});

describe("table display", () => {
  it("shows the remaining amount, else the total, else 0; a fully paid table shows 0", () => {
    expect(gridAmount(table({ open_remaining_kurus: 300, open_total_kurus: 900 }))).toBe(300);
    expect(gridAmount(table({ open_total_kurus: 900 }))).toBe(900);
    expect(gridAmount(table({}))).toBe(0);
    expect(gridAmount(table({ open_remaining_kurus: 0, open_total_kurus: 900 }))).toBe(0);
  });

  it("shows the chosen zone, else the first one", () => {
    const zones = [
      { id: 4, name: "A", tables: [] },
      { id: 9, name: "B", tables: [] },
    ];
    expect(shownZone(zones, 9)?.name).toBe("B");
    expect(shownZone(zones, 77)?.name).toBe("A");
    expect(shownZone([], null)).toBeNull();
  });

  it("counts a takeaway's live units and calls one with only void lines empty", () => {
    expect(takeawayItemsText([{ status: "VOID", quantity: 2 }])).toBe("Boş");
    expect(
      takeawayItemsText([
        { status: "PENDING", quantity: 2 },
        { status: "SENT_TO_KITCHEN", quantity: 1 },
      ]),
    ).toBe("3 ürün");
  });
});

describe("modeBanner", () => {
  it.each([
    [true, null, false, null, "Taşınacak dolu masaya dokun"],
    [true, 3, false, null, "Şimdi hedef boş masaya dokun"],
    [false, null, true, null, "Birleştirilecek dolu masaya dokun"],
    [false, null, true, 3, "Şimdi hedef dolu masaya dokun, hesaplar birleşir"],
    [false, null, false, null, null],
  ] as const)("move %s/%s merge %s/%s", (t, ts, m, ms, expected) => {
    expect(modeBanner(t, ts, m, ms)).toBe(expected);
  });
});

describe("map geometry", () => {
  it("clamps and rounds stored positions", () => {
    expect(clampPosition(-40)).toBe(0);
    expect(clampPosition(1200)).toBe(1000);
    expect(clampPosition(499.5)).toBe(500);
    expect(clampPosition(Number.NaN)).toBe(0);
  });

  it("turns the pointer into thousandths of the free travel and clamps past the edges", () => {
    // Board 1112 px wide: 1000 px of travel for a 112 px tile.
    expect(dragPosition(100 + 20 + 250, 100, 20, 1112, 112)).toBe(250);
    expect(dragPosition(5000, 100, 20, 1112, 112)).toBe(1000);
    expect(dragPosition(0, 100, 20, 1112, 112)).toBe(0);
    // Board 760 px high: 680 px of travel for an 80 px tile.
    expect(dragPosition(340, 0, 0, 760, 80)).toBe(500);
  });

  it("moves a tile by 20 with the arrow keys inside the board, and ignores other keys", () => {
    expect(arrowMove("ArrowRight", { x: 990, y: 5 })).toEqual({ x: 1000, y: 5 });
    expect(arrowMove("ArrowUp", { x: 990, y: 5 })).toEqual({ x: 990, y: 0 });
    expect(arrowMove("ArrowLeft", { x: 100, y: 5 })).toEqual({ x: 80, y: 5 });
    expect(arrowMove("ArrowDown", { x: 100, y: 5 })).toEqual({ x: 100, y: 25 });
    expect(arrowMove("Enter", { x: 100, y: 5 })).toBeNull();
  });
});

describe("settings of the floor", () => {
  it("reads the map layout only from the exact stored word", () => {
    expect(readLayout("map")).toBe("map");
    expect(readLayout("grid")).toBe("grid");
    expect(readLayout("MAP")).toBe("grid");
    expect(readLayout(null)).toBe("grid");
  });

  it("offers the first address that is not the loopback, and only while running", () => {
    expect(
      lanHintUrl({ running: true, urls: ["http://127.0.0.1:8788", "http://192.168.1.20:8788"] }),
    ).toBe("http://192.168.1.20:8788");
    expect(lanHintUrl({ running: true, urls: ["http://127.0.0.1:8788"] })).toBeNull();
    expect(lanHintUrl({ running: false, urls: ["http://192.168.1.20:8788"] })).toBeNull();
  });
});

describe("reservation badges", () => {
  const eight = localDateTimeToUnix("2027-01-05", "20:00");
  const clock = (at: number) => formatTime(at);
  const booking = (change: Partial<BadgeReservation>): BadgeReservation => ({
    kind: "BOOKING",
    status: "WAITING",
    table_id: 4,
    at: eight,
    name: "Ayşe",
    ...change,
  });

  it.each([
    ["17:00:00", false],
    ["17:00:01", true],
    ["20:00:00", true],
    ["20:30:59", true],
    ["20:31:00", false],
  ])("a booking for 20:00 shows its badge at %s: %s", (time, shown) => {
    const now = Date.parse(`2027-01-05T${time}+03:00`);
    expect(reservationBadges([booking({})], now, clock).get(4)).toBe(
      shown ? "20:00 Ayşe" : undefined,
    );
  });

  it.each([
    ["a waitlist row", { kind: "WAITLIST" }],
    ["a seated booking", { status: "SEATED" }],
    ["a booking without a table", { table_id: null }],
  ])("%s gives no badge", (_, change) => {
    const now = (eight - 60) * 1000;
    expect(reservationBadges([booking(change)], now, clock).size).toBe(0);
  });

  it("takes the first booking of a table", () => {
    const now = (eight - 600) * 1000;
    const rows = [booking({}), booking({ at: eight + 1800, name: "Can" })];
    expect(reservationBadges(rows, now, clock).get(4)).toBe("20:00 Ayşe");
  });
});
