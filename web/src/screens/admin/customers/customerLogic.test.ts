import { describe, expect, it } from "vitest";
import { giftNotice, groupedCode, moveDetail, moveTitle, signedMoney } from "./customerLogic";
import { formatMoneyPlain } from "../../../format";

describe("the card's amounts", () => {
  it("the whole debt fills in as plain lira", () => {
    expect(formatMoneyPlain(125_040)).toBe("1250,40");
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
