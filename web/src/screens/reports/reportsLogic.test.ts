import { describe, expect, it } from "vitest";
import type { AuditEntry, OrderItem } from "../../api/types";
import {
  activityRow,
  barWidth,
  openedLines,
  paymentBreakdown,
  printedMessage,
  shareText,
  shownActivity,
  sliceTitle,
} from "./reportsLogic";

describe("the payment-method breakdown", () => {
  it("shows a day without sales as three empty segments", () => {
    const { segments, base, otherLine } = paymentBreakdown({ cash: 0, card: 0, mealCard: 0 });
    expect(base).toBe(0);
    expect(segments.map((s) => [s.label, shareText(s.share)])).toEqual([
      ["Nakit", "%0"],
      ["Kredi kartı", "%0"],
      ["Yemek kartı", "%0"],
    ]);
    expect(otherLine).toBeNull();
  });

  it("adds Diğer with only the non-zero other methods", () => {
    const { segments, otherLine } = paymentBreakdown({
      cash: 0,
      card: 0,
      mealCard: 0,
      account: 2_500,
      giftCard: 0,
      online: 7_500,
    });
    expect(segments.map((s) => s.label)).toEqual(["Nakit", "Kredi kartı", "Yemek kartı", "Diğer"]);
    expect(segments[3].amount).toBe(10_000);
    expect(shareText(segments[3].share)).toBe("%100");
    expect(otherLine).toBe("Diğer: Veresiye 25,00 ₺ · Online 75,00 ₺");
  });

  it("counts a negative amount as 0 in the shares but keeps its sign", () => {
    const { segments, base } = paymentBreakdown({ cash: -1_000, card: 3_000, mealCard: 1_000 });
    expect(base).toBe(4_000);
    expect(segments[0].amount).toBe(-1_000);
    expect(segments.map((s) => shareText(s.share))).toEqual(["%0", "%75", "%25"]);
    expect(sliceTitle(segments[1])).toBe("Kredi kartı 30,00 ₺ · %75");
  });

  it("scales the ranked bars to the largest weight", () => {
    expect(barWidth(50, [50, 100, -5])).toBe(50);
    expect(barWidth(-5, [50, 100, -5])).toBe(0);
    expect(barWidth(0, [0, 0])).toBe(0);
  });
});

const entry = (change: Partial<AuditEntry>): AuditEntry => ({
  id: 1,
  action: "PAYMENT_REFUNDED",
  created_at: 0,
  table_label: null,
  product_name: null,
  reason: null,
  amount_kurus: null,
  detail: "İade",
  staff_name: null,
  approved_by_name: null,
  ...change,
});

describe("the activity records", () => {
  it("leaves out openings, closings and finished tickets but keeps cancellations", () => {
    const shown = shownActivity(
      ["ORDER_OPENED", "ORDER_CLOSED", "TICKET_DONE", "ORDER_CANCELLED", "ITEM_VOIDED"].map(
        (action, id) => entry({ id, action }),
      ),
    );
    expect(shown.map((e) => e.action)).toEqual(["ORDER_CANCELLED", "ITEM_VOIDED"]);
  });

  it.each<[string, Partial<AuditEntry>, Partial<ReturnType<typeof activityRow>>]>([
    [
      "a void with an approver",
      {
        action: "ITEM_VOIDED",
        table_label: "Masa 3",
        product_name: "Çay",
        reason: "yanlış",
        amount_kurus: 2_000,
        staff_name: "Ece",
        approved_by_name: "Ali",
      },
      {
        danger: true,
        parts: ["Masa 3", "Çay", "yanlış"],
        amount: 2_000,
        byLine: "Yapan: Ece · Onay: Ali",
      },
    ],
    [
      "a void without a name",
      { action: "ITEM_VOIDED", product_name: "Çay" },
      { danger: true, parts: ["Çay"], amount: null, byLine: "Yapan: —" },
    ],
    [
      "a refund whose reason is a method code",
      { reason: "CARD", amount_kurus: 150, staff_name: "Can" },
      { danger: false, parts: ["İade", "Kredi Kartı"], amount: 150, byLine: "Yapan: Can" },
    ],
    [
      "a record with only an approver",
      { approved_by_name: "Ali", reason: "müşteri" },
      { parts: ["İade", "müşteri"], byLine: " · Onay: Ali" },
    ],
    [
      "a record without names",
      { table_label: "Masa 1" },
      { parts: ["İade", "Masa 1"], byLine: null },
    ],
  ])("writes %s", (_, change, expected) => {
    expect(activityRow(entry(change))).toMatchObject(expected);
  });
});

describe("the opened order", () => {
  const item = (change: Partial<OrderItem>): OrderItem =>
    ({
      id: 1,
      product_name: "Latte",
      quantity: 2,
      status: "SENT_TO_KITCHEN",
      is_comp: false,
      line_total_kurus: 17_000,
      ...change,
    }) as OrderItem;

  it("lists every line but the voided ones, marking comps", () => {
    expect(
      openedLines([
        item({ id: 1 }),
        item({ id: 2, status: "VOID" }),
        item({ id: 3, quantity: 1, product_name: "Su", is_comp: true, line_total_kurus: 0 }),
      ]),
    ).toEqual([
      { id: 1, text: "2× Latte", total: 17_000 },
      { id: 3, text: "1× Su · İkram", total: 0 },
    ]);
  });

  it("shows a print job's own failure text, else the success text", () => {
    expect(printedMessage({ error: "yazıcıya ulaşılamadı" }, "Z fişi yazıldı")).toBe(
      "yazıcıya ulaşılamadı",
    );
    expect(printedMessage({ error: null }, "Z fişi yazıldı")).toBe("Z fişi yazıldı");
  });
});
