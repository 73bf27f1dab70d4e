import { describe, expect, it } from "vitest";
import {
  afterPartialPayment,
  canAddPerson,
  canRemovePerson,
  changePersons,
  chooseMode,
  derivePayment,
  initialPaymentState,
  paidItemIdsFor,
  pressBack,
  pressClear,
  pressDigit,
  pressQuickAmount,
  QUICK_AMOUNTS_KURUS,
  quickAmountLabel,
  shareOf,
  togglePanel,
  toggleLine,
  type OrderLike,
  type PaymentState,
} from "./paymentLogic";

interface Line {
  id: number;
  status: string;
  line_total_kurus: number;
}

function order(remaining: number, items: Line[] = [], paid: number[][] = []): OrderLike<Line> {
  return {
    order: { remaining_kurus: remaining },
    items,
    payments: paid.map((ids) => ({ paid_item_ids: ids })),
  };
}

function state(overrides: Partial<PaymentState>): PaymentState {
  return { ...initialPaymentState(), ...overrides };
}

describe("keypad and quick amounts", () => {
  it("types kuruş from the right and the back key drops the last digit", () => {
    let s = initialPaymentState();
    for (const d of [1, 2, 5]) s = pressDigit(s, d);
    expect(s).toMatchObject({ mode: "amount", typedKurus: 125 });
    s = pressBack(s);
    expect(s.typedKurus).toBe(12);
  });

  it("stops growing at 9999999 kuruş", () => {
    let s = state({ mode: "amount", typedKurus: 9_999_999 });
    s = pressDigit(s, 9);
    expect(s.typedKurus).toBe(9_999_999);
    s = state({ mode: "amount", typedKurus: 1_234_567 });
    expect(pressDigit(s, 8).typedKurus).toBe(9_999_999);
  });

  it("a digit or the clear key switches any mode to a typed amount, clear also drops the selection", () => {
    const selecting = state({ mode: "items", selected: [3, 4] });
    expect(pressDigit(selecting, 7)).toMatchObject({ mode: "amount", typedKurus: 7 });
    expect(pressClear(selecting)).toMatchObject({ mode: "amount", typedKurus: 0, selected: [] });
  });

  it("offers 50, 100 and 200 lira, each setting that amount", () => {
    expect(QUICK_AMOUNTS_KURUS.map(quickAmountLabel)).toEqual(["50 ₺", "100 ₺", "200 ₺"]);
    expect(pressQuickAmount(initialPaymentState(), 20_000)).toMatchObject({
      mode: "amount",
      typedKurus: 20_000,
    });
  });

  it("choosing a mode resets the amount and the selection but keeps the persons", () => {
    const s = chooseMode(
      state({ mode: "amount", typedKurus: 500, selected: [1], persons: 5 }),
      "split",
    );
    expect(s).toMatchObject({ mode: "split", typedKurus: 0, selected: [], persons: 5 });
  });
});

describe("amount, change and which methods may pay", () => {
  it("takes 200 lira in cash on 125 lira with 75 lira change, card and meal card stay off", () => {
    const v = derivePayment(order(12_500), state({ mode: "amount", typedKurus: 20_000 }), false);
    expect(v.amountKurus).toBe(20_000);
    expect(v.changeKurus).toBe(7_500);
    expect(v.headline).toBe("Alınan nakit");
    expect(v.footer).toEqual({ kind: "change", kurus: 7_500 });
    expect(v.cashEnabled).toBe(true);
    expect(v.exactMethodsEnabled).toBe(false);
  });

  it.each([
    ["all mode closes the bill", state({ mode: "all" }), 9_000, { kind: "closes" }],
    [
      "a smaller typed amount leaves the rest",
      state({ mode: "amount", typedKurus: 4_000 }),
      4_000,
      {
        kind: "remains",
        kurus: 5_000,
      },
    ],
    [
      "a split into three leaves two shares",
      state({ mode: "split", persons: 3 }),
      3_000,
      {
        kind: "remains",
        kurus: 6_000,
      },
    ],
  ])("%s", (_name, s, amount, footer) => {
    const v = derivePayment(order(9_000), s, false);
    expect(v.amountKurus).toBe(amount);
    expect(v.footer).toEqual(footer);
    expect(v.headline).toBe("Tahsil edilecek");
    expect(v.exactMethodsEnabled).toBe(true);
  });

  it("refuses chosen lines above the remainder with every method", () => {
    // Lines of 40 and 60 lira under a 10 lira discount leave 90 lira to pay.
    const details = order(9_000, [
      { id: 1, status: "SENT_TO_KITCHEN", line_total_kurus: 4_000 },
      { id: 2, status: "SENT_TO_KITCHEN", line_total_kurus: 6_000 },
    ]);
    const v = derivePayment(details, state({ mode: "items", selected: [1, 2] }), false);
    expect(v.amountKurus).toBe(10_000);
    expect(v.payable).toBe(false);
    expect(v.cashEnabled).toBe(false);
    expect(v.exactMethodsEnabled).toBe(false);
  });

  it("sums only live selected lines and never counts a void line", () => {
    const details = order(10_000, [
      { id: 1, status: "PENDING", line_total_kurus: 2_500 },
      { id: 2, status: "VOID", line_total_kurus: 9_999 },
      { id: 3, status: "SENT_TO_KITCHEN", line_total_kurus: 1_500 },
    ]);
    const v = derivePayment(details, state({ mode: "items", selected: [1, 2, 3] }), false);
    expect(v.live.map((l) => l.id)).toEqual([1, 3]);
    expect(v.selectedSumKurus).toBe(4_000);
    expect(v.hasPendingLines).toBe(true);
    expect(paidItemIdsFor(state({ mode: "items", selected: [1, 3] }))).toEqual([1, 3]);
    expect(paidItemIdsFor(state({ mode: "all" }))).toBeNull();
  });

  it("nothing is payable while busy, with nothing selected or with a zero share", () => {
    expect(derivePayment(order(5_000), state({ mode: "all" }), true).payable).toBe(false);
    expect(derivePayment(order(5_000), state({ mode: "items" }), false).payable).toBe(false);
    // 0,02 ₺ among three gives a share of 0 until persons are reduced.
    expect(derivePayment(order(2), state({ mode: "split", persons: 3 }), false).payable).toBe(
      false,
    );
    expect(derivePayment(order(2), state({ mode: "split", persons: 2 }), false).amountKurus).toBe(
      1,
    );
  });
});

describe("split per person", () => {
  it("pays 100 lira among three as 33,33, 33,33 and 33,34", () => {
    let remaining = 10_000;
    let s = state({ mode: "split", persons: 3 });
    const shares: number[] = [];
    while (remaining > 0) {
      const share = derivePayment(order(remaining), s, false).amountKurus;
      shares.push(share);
      remaining -= share;
      s = afterPartialPayment(s);
    }
    expect(shares).toEqual([3_333, 3_333, 3_334]);
    expect(s.persons).toBe(1);
  });

  it("the whole remainder is the share at one person or fewer", () => {
    expect(shareOf(10_001, 1)).toBe(10_001);
    expect(shareOf(10_001, 0)).toBe(10_001);
    expect(shareOf(10_001, 2)).toBe(5_000);
  });

  it("persons stay between 1 and 50", () => {
    expect(changePersons(state({ persons: 1 }), -1).persons).toBe(1);
    expect(changePersons(state({ persons: 50 }), 1).persons).toBe(50);
    expect(canRemovePerson(state({ persons: 1 }))).toBe(false);
    expect(canAddPerson(state({ persons: 50 }))).toBe(false);
    expect(canAddPerson(state({ persons: 49 }))).toBe(true);
  });
});

describe("after a payment that leaves the order open", () => {
  it("a typed amount returns to the whole remainder and the panel closes", () => {
    const s = afterPartialPayment(state({ mode: "amount", typedKurus: 3_000, panel: "tip" }));
    expect(s).toMatchObject({ mode: "all", typedKurus: 0, selected: [], panel: "none" });
  });

  it("a split of four moves to three persons and stays in split", () => {
    const s = afterPartialPayment(state({ mode: "split", persons: 4 }));
    expect(s).toMatchObject({ mode: "split", persons: 3 });
  });
});

describe("line selection", () => {
  const paid = new Set([2]);

  it("toggles unpaid lines in items mode only", () => {
    let s = state({ mode: "items" });
    s = toggleLine(s, 1, paid);
    expect(s.selected).toEqual([1]);
    s = toggleLine(s, 2, paid);
    expect(s.selected).toEqual([1]);
    s = toggleLine(s, 1, paid);
    expect(s.selected).toEqual([]);
    expect(toggleLine(state({ mode: "all" }), 1, paid).selected).toEqual([]);
  });

  it("knows the paid lines from every payment", () => {
    const v = derivePayment(order(100, [], [[1, 2], [], [5]]), initialPaymentState(), false);
    expect([...v.paidIds].sort()).toEqual([1, 2, 5]);
  });

  it("a panel opens, and a second press closes it", () => {
    const open = togglePanel(initialPaymentState(), "tip");
    expect(open.panel).toBe("tip");
    expect(togglePanel(open, "tip").panel).toBe("none");
  });
});
