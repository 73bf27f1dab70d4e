import { describe, expect, it } from "vitest";
import {
  boardStep,
  boardTitle,
  displayView,
  INITIAL_BOARD,
  type BoardState,
  type DisplayPayload,
} from "./deviceLogic";

const order = (over: Partial<NonNullable<DisplayPayload["order"]>> = {}): DisplayPayload => ({
  business_name: "Kahve Durağı",
  order: {
    items: [
      { name: "Latte", quantity: 2, total_kurus: 34000 },
      { name: "Su", quantity: 1, total_kurus: 3000 },
    ],
    discount_kurus: 0,
    paid_kurus: 10000,
    remaining_kurus: 27000,
    ...over,
  },
});

describe("the customer display", () => {
  it.each<[string, DisplayPayload | null, boolean, string, string]>([
    ["before any answer", null, false, "Hoş geldiniz", "Siparişiniz burada görünecek"],
    ["waiting before any answer", null, true, "Hoş geldiniz", "Kasa bağlantısı bekleniyor"],
    [
      "no order",
      { business_name: "Kahve Durağı", order: null },
      false,
      "Kahve Durağı",
      "Siparişiniz burada görünecek",
    ],
    [
      "an order without lines",
      order({ items: [] }),
      false,
      "Kahve Durağı",
      "Siparişiniz burada görünecek",
    ],
    ["an order while waiting", order(), true, "Kahve Durağı", "Kasa bağlantısı bekleniyor"],
    [
      "an empty business name",
      { business_name: "", order: null },
      false,
      "Hoş geldiniz",
      "Siparişiniz burada görünecek",
    ],
  ])("greets %s", (_, payload, waiting, headline, text) => {
    expect(displayView(payload, waiting)).toEqual({ kind: "greeting", headline, line: text });
  });

  it("shows the lines and what is left to pay, not the order's total", () => {
    expect(displayView(order({ discount_kurus: 500 }), false)).toEqual({
      kind: "order",
      heading: "Kahve Durağı",
      lines: order().order!.items,
      discountKurus: 500,
      paidKurus: 10000,
      remainingKurus: 27000,
    });
  });
});

describe("the ready board", () => {
  const answer = (ready: number[], preparing: number[] = []) =>
    ({ ok: true, value: { business_name: "Kahve Durağı", preparing, ready } }) as const;

  // Plays a series of poll outcomes and records, per poll, whether it chimed.
  function play(outcomes: Parameters<typeof boardStep>[1][]): {
    chimes: boolean[];
    last: BoardState;
  } {
    let state = INITIAL_BOARD;
    const chimes: boolean[] = [];
    for (const outcome of outcomes) {
      const step = boardStep(state, outcome);
      state = step.state;
      chimes.push(step.chime);
    }
    return { chimes, last: state };
  }

  it.each<[string, Parameters<typeof boardStep>[1][], boolean[]]>([
    ["opening with numbers already ready stays silent", [answer([4, 5])], [false]],
    [
      "a number that moves to ready chimes once",
      [answer([], [7]), answer([7]), answer([7])],
      [false, true, false],
    ],
    [
      "two numbers ready between two polls chime once",
      [answer([1]), answer([1, 2, 3])],
      [false, true],
    ],
    [
      "a number that leaves the ready list is silent",
      [answer([1, 2]), answer([2])],
      [false, false],
    ],
    [
      "after a lost connection only numbers not ready before chime",
      [answer([1]), { ok: false }, { ok: false }, answer([1]), answer([1, 2])],
      [false, false, false, false, true],
    ],
    ["a first answer after failures never chimes", [{ ok: false }, answer([3])], [false, false]],
  ])("%s", (_, outcomes, chimes) => {
    expect(play(outcomes).chimes).toEqual(chimes);
  });

  it("keeps the last numbers while waiting and names the board", () => {
    const { last } = play([answer([1], [2]), { ok: false }]);
    expect(last.waiting).toBe(true);
    expect(last.payload?.ready).toEqual([1]);
    expect(boardTitle(last)).toBe("Kahve Durağı");
    expect(boardTitle(INITIAL_BOARD)).toBe("Siparişler");
    expect(
      boardTitle(play([{ ok: true, value: { business_name: "", ready: [], preparing: [] } }]).last),
    ).toBe("Siparişler");
  });
});
