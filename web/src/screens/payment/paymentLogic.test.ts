import { describe, expect, it } from "vitest";
import {
  accountButton,
  afterPartialPayment,
  canAddPerson,
  canRemovePerson,
  changePersons,
  chooseMode,
  derivePayment,
  giftBalanceAnswered,
  giftBalanceLabel,
  giftCodeGiven,
  giftPayEnabled,
  initialGiftForm,
  initialPaymentState,
  methodEnabled,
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
  typeGiftCode,
  type GiftForm,
  type OrderLike,
  type PaymentState,
} from "./paymentLogic";

interface Line {
  id: number;
  status: string;
  line_total_kurus: number;
}

function order(
  remaining: number,
  items: Line[] = [],
  paid: number[][] = [],
  customerId: number | null = null,
): OrderLike<Line> {
  return {
    order: { remaining_kurus: remaining, customer_id: customerId },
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

  it("opening one panel closes the other", () => {
    const gift = togglePanel(initialPaymentState(), "gift");
    expect(gift.panel).toBe("gift");
    const tip = togglePanel(gift, "tip");
    expect(tip.panel).toBe("tip");
    expect(togglePanel(tip, "gift").panel).toBe("gift");
  });

  it("money taken from a card with the order still open closes the gift panel", () => {
    expect(afterPartialPayment(state({ mode: "all", panel: "gift" })).panel).toBe("none");
  });
});

describe("the account and the gift card", () => {
  const CUSTOMER = 12;
  const line = (id: number, total: number): Line => ({
    id,
    status: "SENT_TO_KITCHEN",
    line_total_kurus: total,
  });
  // 90 lira left on lines of 40 and 60 lira.
  const lines = [line(1, 4_000), line(2, 6_000)];

  it.each([
    ["the whole remainder", state({ mode: "all" }), CUSTOMER, false, true],
    ["a part of it", state({ mode: "amount", typedKurus: 2_000 }), CUSTOMER, false, true],
    ["one chosen line", state({ mode: "items", selected: [1] }), CUSTOMER, false, true],
    ["a share", state({ mode: "split", persons: 3 }), CUSTOMER, false, true],
    ["no customer on the order", state({ mode: "all" }), null, false, false],
    [
      "more than the remainder",
      state({ mode: "amount", typedKurus: 9_001 }),
      CUSTOMER,
      false,
      false,
    ],
    [
      "lines above the remainder",
      state({ mode: "items", selected: [1, 2] }),
      CUSTOMER,
      false,
      false,
    ],
    ["nothing to take", state({ mode: "amount", typedKurus: 0 }), CUSTOMER, false, false],
    ["a payment on its way", state({ mode: "all" }), CUSTOMER, true, false],
  ])("on account: %s", (_name, s, customer, busy, enabled) => {
    const v = derivePayment(order(9_000, lines, [], customer), s, busy);
    expect(v.hasCustomer).toBe(customer !== null);
    expect(v.accountEnabled).toBe(enabled);
    expect(methodEnabled(v, "ACCOUNT")).toBe(enabled);
  });

  it("the account button says what is missing without a customer", () => {
    expect(accountButton(true)).toEqual({ label: "Veresiye", hint: undefined });
    expect(accountButton(false)).toEqual({
      label: "Veresiye (müşteri seç)",
      hint: "Önce adisyonda müşteri seç",
    });
  });

  const withCode: GiftForm = { code: "AB12", balanceKurus: null };
  it.each([
    ["the whole remainder", state({ mode: "all" }), withCode, false, true],
    ["a typed part", state({ mode: "amount", typedKurus: 2_000 }), withCode, false, true],
    ["a share", state({ mode: "split", persons: 2 }), withCode, false, true],
    ["chosen lines", state({ mode: "items", selected: [1] }), withCode, false, false],
    [
      "more than the remainder",
      state({ mode: "amount", typedKurus: 9_001 }),
      withCode,
      false,
      false,
    ],
    ["no code", state({ mode: "all" }), initialGiftForm(), false, false],
    ["a code of blanks", state({ mode: "all" }), { code: "   ", balanceKurus: null }, false, false],
    ["nothing to take", state({ mode: "split", persons: 3 }), withCode, false, false],
    ["a payment on its way", state({ mode: "all" }), withCode, true, false],
  ])("from a gift card: %s", (_name, s, form, busy, enabled) => {
    // The split case takes 0,02 ₺ among three, a share of 0.
    const remaining = s.mode === "split" && s.persons === 3 ? 2 : 9_000;
    const v = derivePayment(order(remaining, lines), s, busy);
    expect(giftPayEnabled(v, form)).toBe(enabled);
  });

  it("the card needs no customer, and the other methods keep their own rules", () => {
    const v = derivePayment(order(9_000), state({ mode: "amount", typedKurus: 9_500 }), false);
    expect(methodEnabled(v, "CASH")).toBe(true);
    for (const method of ["CARD", "MEAL_CARD", "ACCOUNT", "GIFT_CARD"] as const)
      expect(methodEnabled(v, method)).toBe(false);
    const exact = derivePayment(order(9_000), state({ mode: "all" }), false);
    expect(giftPayEnabled(exact, withCode)).toBe(true);
    expect(methodEnabled(exact, "ACCOUNT")).toBe(false);
  });
});

describe("the gift-card form", () => {
  it.each([
    ["ab12", "AB12"],
    ["hx-7 q", "HX-7 Q"],
    // The plain rule: a typed i becomes I, never the dotted capital that no code holds.
    ["mini", "MINI"],
    ["ABC", "ABC"],
  ])("a code typed as %j reads %j", (typed, shown) => {
    expect(typeGiftCode(initialGiftForm(), typed).code).toBe(shown);
  });

  it("shows the balance until the code changes", () => {
    let form = typeGiftCode(initialGiftForm(), "ab12");
    expect(giftCodeGiven(form)).toBe(true);
    expect(giftBalanceLabel(form)).toBe("Bakiye sor");
    form = giftBalanceAnswered(form, "AB12", 5_000);
    expect(giftBalanceLabel(form)).toBe("50,00 ₺");
    // The same text again is no change.
    expect(typeGiftCode(form, "ab12")).toBe(form);
    form = typeGiftCode(form, "ab123");
    expect(form).toEqual({ code: "AB123", balanceKurus: null });
    expect(giftBalanceLabel(form)).toBe("Bakiye sor");
  });

  it("drops an answer for a code that is no longer in the field", () => {
    const form = typeGiftCode(initialGiftForm(), "ab123");
    expect(giftBalanceAnswered(form, "AB12", 5_000)).toBe(form);
    expect(giftBalanceLabel(giftBalanceAnswered(form, "AB123", 0))).toBe("0,00 ₺");
  });

  it("asks for a balance only with a code", () => {
    expect(giftCodeGiven(initialGiftForm())).toBe(false);
    expect(giftCodeGiven({ code: " \t", balanceKurus: null })).toBe(false);
    expect(giftCodeGiven({ code: " A ", balanceKurus: null })).toBe(true);
  });
});
