import { describe, expect, it } from "vitest";
import {
  birthDateInput,
  debtLabel,
  giftNotice,
  groupedCode,
  limitToSend,
  moveDetail,
  moveTitle,
  positiveAmount,
  shownPhone,
  signedMoney,
} from "./customerLogic";
import { formatMoneyPlain } from "../../../format";

describe("customer rows", () => {
  it("a ten-digit phone shows with a leading 0; none shows nothing", () => {
    expect(shownPhone("5321112233")).toBe("05321112233");
    expect(shownPhone("")).toBe("");
  });

  it.each([
    [1_500, { text: "Borç 15,00 ₺", tone: "danger" }],
    [-2_000, { text: "Alacak 20,00 ₺", tone: "ok" }],
    [0, null],
  ])("a debt of %i reads %j", (debt, label) => {
    expect(debtLabel(debt)).toEqual(label);
  });
});

describe("the form's inputs", () => {
  it.each([
    ["04/23", "0423"],
    ["04-231", "04-23"],
    ["04-23", "04-23"],
    ["a1b2", "12"],
  ])("a birth date typed as %s becomes %s", (typed, kept) => {
    expect(birthDateInput(typed)).toBe(kept);
  });

  it.each([
    ["", 0],
    ["  ", 0],
    ["500", 50_000],
    ["500,5", 50_050],
    ["5.000", null],
    ["abc", null],
  ])("a limit typed as %s is sent as %s", (typed, kurus) => {
    expect(limitToSend(typed)).toBe(kurus);
  });

  it("the whole debt fills in as plain lira", () => {
    expect(formatMoneyPlain(125_040)).toBe("1250,40");
  });

  it.each([
    ["0", null],
    ["", null],
    ["100,50", 10_050],
  ])("an amount %s reads %s", (typed, kurus) => {
    expect(positiveAmount(typed)).toBe(kurus);
  });
});

describe("the card's moves", () => {
  const move = {
    id: 1,
    kind: "DEBT",
    reason: "Tahsilat",
    created_at: 0,
    order_id: null,
    method: "CARD",
    staff_name: "Ayşe",
    delta_kurus: -500,
  };
  const time = () => "1 Oca 10:00";

  it.each([
    [move, "Veresiye · Tahsilat", "1 Oca 10:00 · Kredi Kartı · Ayşe"],
    [
      { ...move, kind: "POINTS", reason: "Adisyon", order_id: 12, method: null, staff_name: null },
      "Puan · Adisyon",
      "1 Oca 10:00 · No 12",
    ],
  ])("a move reads its title and detail", (row, title, detail) => {
    expect(moveTitle(row)).toBe(title);
    expect(moveDetail(row, time)).toBe(detail);
  });

  it.each([
    [500, "+5,00 ₺"],
    [-500, "-5,00 ₺"],
  ])("an amount of %i reads %s", (kurus, text) => {
    expect(signedMoney(kurus)).toBe(text);
  });
});

describe("gift cards", () => {
  it.each([
    ["ABCD2345WXYZ", "ABCD 2345 WXYZ"],
    ["ABCDE", "ABCD E"],
  ])("the code %s shows as %s", (code, shown) => {
    expect(groupedCode(code)).toBe(shown);
  });

  it("the sale notice carries the code and the balance", () => {
    expect(giftNotice("ABCD2345", 50_000)).toBe("Kart kodu ABCD2345 · bakiye 500,00 ₺");
  });
});
