import { describe, expect, it } from "vitest";
import {
  canSubmit,
  correctionTargets,
  managerPinArgument,
  managerPinInput,
  paymentButtons,
  paymentMethodLabel,
  refundAmount,
  refundHint,
  refundPrefill,
  type PanelForm,
  type PaymentLike,
} from "./paymentPanelLogic";

const payment = (method: string, amount: number, refunded = 0): PaymentLike => ({
  id: 1,
  method,
  amount_kurus: amount,
  refunded_kurus: refunded,
});

describe("the buttons of a payment row", () => {
  it.each<[string, PaymentLike, string[]]>([
    ["an untouched card payment", payment("CARD", 5_000), ["fix", "refund"]],
    ["a partly refunded one", payment("CASH", 5_000, 1_000), ["refund"]],
    ["a fully refunded one", payment("CASH", 5_000, 5_000), []],
    ["an account payment", payment("ACCOUNT", 5_000), ["refund"]],
    ["a gift-card payment", payment("GIFT_CARD", 5_000), ["refund"]],
    ["an online payment", payment("ONLINE", 5_000), ["fix", "refund"]],
  ])("%s offers %j", (_, row, modes) => {
    expect(paymentButtons(row)).toEqual(modes);
  });

  it("corrects to every other counter method in the table's order", () => {
    expect(correctionTargets("CARD")).toEqual(["CASH", "MEAL_CARD", "ONLINE"]);
    expect(correctionTargets("CASH")).toEqual(["CARD", "MEAL_CARD", "ONLINE"]);
  });

  it("labels method codes with a capital K and leaves other texts alone", () => {
    expect(paymentMethodLabel("CARD")).toBe("Kredi Kartı");
    expect(paymentMethodLabel("MEAL_CARD")).toBe("Yemek Kartı");
    expect(paymentMethodLabel("müşteri istedi")).toBe("müşteri istedi");
    expect(paymentMethodLabel("toString")).toBe("toString");
  });
});

describe("the refund form", () => {
  it("prefills the rest as plain lira with two kuruş digits", () => {
    expect(refundPrefill(payment("CASH", 98_765))).toBe("987,65");
    expect(refundPrefill(payment("CASH", 150_000, 25_050))).toBe("1249,50");
  });

  it.each([
    ["CASH", "Nakdi kasadan ver. Beklenen kasa tutarı düşer. Stok geri eklenmez."],
    ["ACCOUNT", "Müşterinin veresiye borcundan düşer. Stok geri eklenmez."],
    ["GIFT_CARD", "Tutar hediye kartına geri yüklenir. Stok geri eklenmez."],
    ["ONLINE", "Online iadeyi platformdan yap; burası yalnız kaydı tutar. Stok geri eklenmez."],
    [
      "MEAL_CARD",
      "Kart iadesini ayrıca POS cihazından yap; burası yalnız kaydı tutar. Stok geri eklenmez.",
    ],
  ])("hints a %s refund", (method, hint) => {
    expect(refundHint(method)).toBe(hint);
  });

  it.each([
    ["0", null],
    ["0,00", null],
    ["1.5", 150],
    ["12,5", 1_250],
    ["1,50", 150],
    ["-1", null],
    ["abc", null],
  ])("reads %j as %j kuruş", (text, kurus) => {
    expect(refundAmount(text)).toBe(kurus);
  });
});

describe("the manager PIN and the submit button", () => {
  it("keeps only four digits of what is typed", () => {
    expect(managerPinInput("12a3")).toBe("123");
    expect(managerPinInput("1 2 3 4 5")).toBe("1234");
    expect(managerPinInput("٣")).toBe("");
  });

  const base: PanelForm = {
    mode: "refund",
    target: null,
    amountText: "1,50",
    reason: "yanlış ürün",
    pin: "1234",
    busy: false,
  };
  it.each<[string, Partial<PanelForm>, "ADMIN" | "CASHIER", boolean]>([
    ["a complete refund by a cashier", {}, "CASHIER", true],
    ["three PIN digits", { pin: "123" }, "CASHIER", false],
    ["no PIN for an administrator", { pin: "" }, "ADMIN", true],
    ["a blank reason", { reason: "   " }, "ADMIN", false],
    ["a zero amount", { amountText: "0,00" }, "ADMIN", false],
    ["an unreadable amount", { amountText: "1.234,50" }, "ADMIN", false],
    ["a call under way", { busy: true }, "ADMIN", false],
    ["a correction without a target", { mode: "fix" }, "ADMIN", false],
    ["a correction with a target", { mode: "fix", target: "CASH", amountText: "" }, "ADMIN", true],
  ])("%s: %s", (_, change, role, enabled) => {
    expect(canSubmit({ ...base, ...change }, role)).toBe(enabled);
  });

  it("sends null for an administrator and the digits for anyone else", () => {
    expect(managerPinArgument(base, "ADMIN")).toBeNull();
    expect(managerPinArgument(base, "CASHIER")).toBe("1234");
  });
});
