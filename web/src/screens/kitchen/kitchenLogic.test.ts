import { describe, expect, it } from "vitest";
import { minutesSince } from "../../format";
import {
  ageTone,
  boardHeader,
  callBadge,
  cardSubline,
  hasNewTicket,
  linesToMark,
  parseStation,
  ticketIds,
  type BoardLine,
  type BoardRow,
} from "./kitchenLogic";

const NOW_MS = 1_800_000_000_000;
const NOW_S = NOW_MS / 1000;

function line(overrides: Partial<BoardLine>): BoardLine {
  return {
    id: 1,
    product_name: "Mercimek",
    quantity: 1,
    note: null,
    modifiers_text: "",
    status: "OPEN",
    is_ready: false,
    ...overrides,
  };
}

function row(overrides: Partial<BoardRow>): BoardRow {
  return {
    id: 1,
    order_id: 1,
    printer_target: "KITCHEN",
    place_label: "Masa 4",
    created_at: NOW_S,
    course: 0,
    call_no: null,
    order_type: "DINE_IN",
    staff_name: "",
    items: [line({})],
    ...overrides,
  };
}

describe("age colours", () => {
  it.each([
    [7 * 60 + 59, "calm"],
    [8 * 60, "due"],
    [14 * 60 + 59, "due"],
    [15 * 60, "late"],
  ])("a ticket %i seconds old is %s", (ageSeconds, tone) => {
    expect(ageTone(minutesSince(NOW_S - ageSeconds, NOW_MS))).toBe(tone);
  });

  it("the header counts open and late tickets with the red threshold", () => {
    const rows = [
      row({ id: 1, created_at: NOW_S - 15 * 60 }),
      row({ id: 2, created_at: NOW_S - 20 * 60 }),
      row({ id: 3, created_at: NOW_S - 9 * 60 }),
    ];
    expect(boardHeader(rows, NOW_MS)).toEqual({
      openText: "3 açık fiş",
      lateText: "· 2 fiş 15 dakikayı geçti",
    });
    expect(boardHeader([row({})], NOW_MS).lateText).toBeNull();
  });
});

describe("card texts", () => {
  it.each([
    [
      "takeaway with a call number",
      { order_type: "TAKEAWAY", call_no: 12, place_label: "Paket" },
      "#12",
    ],
    [
      "label already naming it",
      { order_type: "TAKEAWAY", call_no: 12, place_label: "Paket #12" },
      null,
    ],
    ["takeaway without a number", { order_type: "TAKEAWAY", call_no: null }, null],
    ["dine-in with a number", { order_type: "DINE_IN", call_no: 5 }, null],
  ])("badge for %s", (_name, overrides, badge) => {
    expect(callBadge(row(overrides as Partial<BoardRow>))).toBe(badge);
  });

  it("joins station, course, waiter and the progress of several open lines", () => {
    const r = row({
      printer_target: "BAR",
      course: 2,
      staff_name: "Ayşe",
      items: [line({ id: 1, is_ready: true }), line({ id: 2 }), line({ id: 3, status: "VOID" })],
    });
    expect(cardSubline(r)).toBe("Bar · Ana yemek · Ayşe · 1/2 hazır");
  });

  it.each([
    ["a label that already ends in the course", "Masa 4 · Ana yemek", 2, "Mutfak"],
    ["a takeaway's label that ends in it", "#12 Gel-Al · Tatlı", 3, "Mutfak"],
    ["a label of another course", "Masa 4 · Başlangıç", 2, "Mutfak · Ana yemek"],
    [
      "a label that holds the name but not as its last part",
      "Ana yemek · Masa 4",
      2,
      "Mutfak · Ana yemek",
    ],
    ["a table whose name ends in the word", "Bahçe Tatlı", 3, "Mutfak · Tatlı"],
  ])("names the course once for %s", (_, place_label, course, subline) => {
    expect(cardSubline(row({ place_label, course }))).toBe(subline);
  });

  it("leaves out course 0, an empty waiter and the counter of a single open line", () => {
    const r = row({ items: [line({ id: 1 }), line({ id: 2, status: "VOID" })] });
    expect(cardSubline(r)).toBe("Mutfak");
  });
});

describe("Hepsi hazır", () => {
  it("marks only open lines that are not ready yet, in order", () => {
    const r = row({
      items: [
        line({ id: 4 }),
        line({ id: 5, is_ready: true }),
        line({ id: 6, status: "VOID" }),
        line({ id: 7 }),
      ],
    });
    expect(linesToMark(r)).toEqual([4, 7]);
  });
});

describe("new-ticket chime", () => {
  it("never chimes on the first load, chimes when an unseen id arrives, not when one leaves", () => {
    const first = [row({ id: 1 }), row({ id: 2 })];
    expect(hasNewTicket(null, first)).toBe(false);
    const seen = ticketIds(first);
    expect(hasNewTicket(seen, [row({ id: 2 })])).toBe(false);
    expect(hasNewTicket(seen, [row({ id: 2 }), row({ id: 3 })])).toBe(true);
  });

  it("reads only the two stations from storage, anything else means all", () => {
    expect(parseStation("BAR")).toBe("BAR");
    expect(parseStation("KITCHEN")).toBe("KITCHEN");
    expect(parseStation("bar")).toBe("");
  });
});
