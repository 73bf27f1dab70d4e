import { describe, expect, it } from "vitest";
import {
  canApplyDiscount,
  customerButton,
  discountButtonLabel,
  discountRequest,
  initialDiscountMode,
  mostPointsText,
  parsePercent,
  pinDigits,
  pointsAmount,
  removePointsLabel,
  usablePoints,
} from "./discountLogic";

describe("the discount dialog", () => {
  it.each([
    [10, "percent"],
    [0, "amount"],
  ])("an order with %i percent opens in %s mode", (percent, mode) => {
    expect(initialDiscountMode({ discount_percent: percent })).toBe(mode);
  });

  it.each([
    ["0", 0],
    ["100", 100],
    ["101", null],
    ["1000", null],
    ["12,5", null],
    ["", null],
    ["-5", null],
  ])("percent %j reads %j", (text, value) => {
    expect(parsePercent(text)).toBe(value);
  });

  it.each([
    ["amount", "12,5", "ADMIN", "", { amountKurus: 1250, pin: null, percent: null }],
    ["amount", "2.500,00", "ADMIN", "", null],
    ["amount", "55555555", "ADMIN", "", null],
    ["percent", "10", "CASHIER", "1234", { amountKurus: 0, pin: "1234", percent: 10 }],
    ["percent", "10", "CASHIER", "123", null],
    ["percent", "0", "WAITER", "1234", { amountKurus: 0, pin: "1234", percent: 0 }],
    ["amount", "5", "WAITER", "", null],
  ] as const)("%s %j by a %s with PIN %j sends %j", (mode, text, role, pin, request) => {
    expect(discountRequest(mode, text, role, pin)).toEqual(request);
    expect(canApplyDiscount(mode, text, role, pin)).toBe(request !== null);
  });

  it.each([
    ["amount", "0", "İndirimi kaldır"],
    ["amount", "0,00", "İndirimi kaldır"],
    ["percent", "0", "İndirimi kaldır"],
    ["percent", "", "İndirimi uygula"],
    ["amount", "5", "İndirimi uygula"],
    ["amount", "abc", "İndirimi uygula"],
  ] as const)("%s %j reads %s", (mode, text, label) => {
    expect(discountButtonLabel(mode, text)).toBe(label);
  });

  it.each([
    ["12a34", "1234"],
    ["123456", "1234"],
    ["", ""],
  ])("the PIN field keeps %j as %j", (typed, kept) => {
    expect(pinDigits(typed)).toBe(kept);
  });
});

describe("points of the customer dialog", () => {
  it.each([
    [3000, 1250, 0, 1250],
    [1000, 1250, 0, 1000],
    [3000, 0, 500, 500],
    [0, 1250, 0, 0],
    [3000, -100, 0, 0],
  ])("%i points on %i left with %i used can spend %i", (points, remaining, used, usable) => {
    expect(usablePoints(points, remaining, used)).toBe(usable);
  });

  it("writes the most as plain lira and kuruş", () => {
    expect(mostPointsText(1250)).toBe("12,50");
    expect(mostPointsText(123456)).toBe("1234,56");
  });

  it.each([
    ["50", 5000],
    ["50,25", 5025],
    ["0", null],
    ["abc", null],
    ["", null],
  ])("points %j read %j", (text, amount) => {
    expect(pointsAmount(text)).toBe(amount);
  });

  it("offers to give back the points the order uses", () => {
    expect(removePointsLabel(1250)).toBe("12,50 ₺ puan kullanımını kaldır");
  });
});

describe("the customer button of the order", () => {
  it.each([
    [null, "Müşteri seç", null],
    ["Defne Yıldız", "Müşteri Defne Yıldız", "Defne"],
    ["Defne", "Müşteri Defne", "Defne"],
  ])("for %j is named %s and shows %j", (name, label, shown) => {
    expect(customerButton(name)).toEqual({ label, shown });
  });
});
