import { describe, expect, it } from "vitest";
import {
  groupLines,
  isEmptyOrder,
  liveQuantity,
  noteChanged,
  pendingCourses,
  planBump,
  totalRows,
  voidNeedsApproval,
  type LineLike,
} from "./lines";

function line(overrides: Partial<LineLike>): LineLike {
  return {
    id: 1,
    order_id: 7,
    product_id: 3,
    quantity: 1,
    status: "PENDING",
    is_comp: false,
    course: 0,
    note: null,
    modifiers: [],
    ...overrides,
  };
}

describe("groupLines", () => {
  it("puts lines under pending, sent and void in that order, keeping the core's order inside", () => {
    const items = [
      line({ id: 1, status: "VOID" }),
      line({ id: 2, status: "SENT_TO_KITCHEN" }),
      line({ id: 3, status: "PENDING" }),
      line({ id: 4, status: "SENT_TO_KITCHEN" }),
    ];
    const groups = groupLines(items);
    expect(groups.map((g) => [g.title, g.items.map((i) => i.id)])).toEqual([
      ["Gönderilmedi", [3]],
      ["Mutfağa gitti", [2, 4]],
      ["İptal edildi", [1]],
    ]);
  });

  it("leaves out empty groups and gives nothing for no lines", () => {
    expect(groupLines([line({ status: "SENT_TO_KITCHEN" })]).map((g) => g.key)).toEqual(["sent"]);
    expect(groupLines([])).toEqual([]);
  });
});

describe("planBump", () => {
  const cases: [string, Partial<LineLike>, 1 | -1, ReturnType<typeof planBump>["kind"], number?][] =
    [
      ["plus on a pending line raises it", { quantity: 2 }, 1, "setQuantity", 3],
      ["minus on a pending line above one lowers it", { quantity: 3 }, -1, "setQuantity", 2],
      ["minus on a pending line of one voids it", { quantity: 1 }, -1, "void"],
      [
        "minus on a sent line voids the whole line",
        { quantity: 5, status: "SENT_TO_KITCHEN" },
        -1,
        "void",
      ],
      ["plus on a sent line adds a copy", { quantity: 5, status: "SENT_TO_KITCHEN" }, 1, "addCopy"],
      ["plus on a pending comp line adds a copy", { quantity: 1, is_comp: true }, 1, "addCopy"],
      [
        "minus on a pending comp line above one lowers it",
        { quantity: 2, is_comp: true },
        -1,
        "setQuantity",
        1,
      ],
      ["nothing happens to a void line", { status: "VOID" }, 1, "none"],
      ["nothing happens to a void line on minus", { status: "VOID" }, -1, "none"],
    ];
  it.each(cases)("%s", (_name, overrides, delta, kind, quantity) => {
    const plan = planBump(line(overrides), delta);
    expect(plan.kind).toBe(kind);
    if (quantity !== undefined && plan.kind === "setQuantity") expect(plan.quantity).toBe(quantity);
  });

  it("copies the note and the modifier ids of the line it adds to", () => {
    const plan = planBump(
      line({
        status: "SENT_TO_KITCHEN",
        product_id: 9,
        note: "az şekerli",
        modifiers: [{ modifier_id: 4 }, { modifier_id: 11 }],
      }),
      1,
    );
    expect(plan).toEqual({
      kind: "addCopy",
      productId: 9,
      note: "az şekerli",
      modifierIds: [4, 11],
    });
  });
});

describe("voidNeedsApproval", () => {
  it.each([
    ["SENT_TO_KITCHEN", "CASHIER", true],
    ["SENT_TO_KITCHEN", "WAITER", true],
    ["SENT_TO_KITCHEN", "ADMIN", false],
    ["PENDING", "WAITER", false],
  ] as const)("a %s line voided by %s needs approval: %s", (status, role, expected) => {
    expect(voidNeedsApproval({ status }, role)).toBe(expected);
  });
});

describe("pendingCourses and liveQuantity", () => {
  it("lists distinct courses of pending lines only, ascending, a missing course as 0", () => {
    const items = [
      line({ course: 2 }),
      line({ course: null }),
      line({ course: 2 }),
      line({ course: 3, status: "SENT_TO_KITCHEN" }),
    ];
    expect(pendingCourses(items)).toEqual([0, 2]);
  });

  it("counts units of lines that are not void", () => {
    expect(
      liveQuantity([
        line({ quantity: 2 }),
        line({ quantity: 3, status: "VOID" }),
        line({ quantity: 1, status: "SENT_TO_KITCHEN" }),
      ]),
    ).toBe(3);
  });
});

describe("noteChanged", () => {
  it.each([
    ["same text", "yulaf sütlü", "yulaf sütlü", false],
    ["only trailing blanks added", "yulaf sütlü  ", "yulaf sütlü", false],
    ["blank against no note", "   ", null, false],
    ["new text", "buzsuz", null, true],
    ["emptied note", "", "buzsuz", true],
  ])("%s", (_name, typed, stored, expected) => {
    expect(noteChanged(typed, stored)).toBe(expected);
  });
});

describe("isEmptyOrder", () => {
  it("is empty without lines or with only void lines, and never once something was paid", () => {
    expect(isEmptyOrder({ paid_kurus: 0 }, [])).toBe(true);
    expect(isEmptyOrder({ paid_kurus: 0 }, [line({ status: "VOID" })])).toBe(true);
    expect(isEmptyOrder({ paid_kurus: 500 }, [line({ status: "VOID" })])).toBe(false);
    expect(isEmptyOrder({ paid_kurus: 0 }, [line({ status: "VOID" }), line({})])).toBe(false);
  });
});

describe("totalRows", () => {
  const base = {
    total_kurus: 10000,
    discount_kurus: 0,
    discount_percent: 0,
    campaign_kurus: null,
    points_kurus: null,
    paid_kurus: 0,
    remaining_kurus: 10000,
  };

  it("shows only the remaining amount for a plain order", () => {
    expect(totalRows(base).map((r) => [r.label, r.amount])).toEqual([["Kalan", 10000]]);
  });

  it("shows only the manual part of the discount beside campaign and points", () => {
    const rows = totalRows({
      ...base,
      discount_kurus: 3000,
      discount_percent: 10,
      campaign_kurus: 1500,
      points_kurus: 500,
      paid_kurus: 2000,
      remaining_kurus: 5000,
    });
    expect(rows.map((r) => [r.label, r.amount, r.reduction])).toEqual([
      ["Ara toplam", 10000, false],
      ["İndirim %10", 1000, true],
      ["Kampanya", 1500, true],
      ["Puan", 500, true],
      ["Ödenen", 2000, true],
      ["Kalan", 5000, false],
    ]);
  });

  it("drops the discount row when campaign and points make up the whole discount", () => {
    const rows = totalRows({
      ...base,
      discount_kurus: 800,
      campaign_kurus: 800,
      remaining_kurus: 9200,
    });
    expect(rows.map((r) => r.label)).toEqual(["Ara toplam", "Kampanya", "Kalan"]);
  });
});
