import { describe, expect, it } from "vitest";
import {
  callerLine,
  isUnknownAction,
  stripFailure,
  newArrivals,
  readyCallPrefix,
  readyWhat,
  requestAnswers,
  requestLine,
  requestTotal,
  requestVerb,
  stripSummary,
} from "./stripLogic";

describe("a guest request", () => {
  it.each([
    ["ORDER", "sipariş verdi", ["Reddet:false", "Onayla:true"]],
    ["BILL", "hesap istiyor", ["İlgilenildi:true"]],
    ["WAITER", "garson çağırıyor", ["İlgilenildi:true"]],
  ])("of kind %s reads %s and offers %j", (kind, verb, answers) => {
    expect(requestVerb(kind)).toBe(verb);
    expect(requestAnswers(kind).map((a) => `${a.label}:${a.accept}`)).toEqual(answers);
  });

  it.each([
    [{ quantity: 2, name: "Çay", options: [], line_total: 3000 }, "2× Çay · 30,00 ₺"],
    [
      { quantity: 1, name: "Latte", options: ["Yulaf Sütü"], line_total: 20000 },
      "1× Latte (Yulaf Sütü) · 200,00 ₺",
    ],
    [
      { quantity: 3, name: "Tost", options: ["Kaşarlı", "Büyük"], line_total: 123450 },
      "3× Tost (Kaşarlı, Büyük) · 1.234,50 ₺",
    ],
    [{ quantity: 1, name: "Su", options: [], line_total: 0 }, "1× Su · 0,00 ₺"],
  ])("reads an order's line %j as %s", (line, shown) => {
    expect(requestLine(line)).toBe(shown);
  });

  it("reads an order's total", () => {
    expect(requestTotal(143450)).toBe("Toplam 1.434,50 ₺");
  });
});

describe("a strip folded on a phone", () => {
  it.each([
    ["Masa istekleri", 3, "Masa istekleri · 3"],
    ["Hazır siparişler", 1, "Hazır siparişler · 1"],
    ["Gelen aramalar", 12, "Gelen aramalar · 12"],
  ])("reads %s with %i entries as %s", (label, count, line) => {
    expect(stripSummary(label, count)).toBe(line);
  });
});

describe("a ready ticket", () => {
  it.each([
    [{ order_type: "TAKEAWAY", call_no: 12, place_label: "Gel-Al" }, "#12 "],
    [{ order_type: "TAKEAWAY", call_no: 12, place_label: "Gel-Al #12" }, ""],
    [{ order_type: "TAKEAWAY", call_no: null, place_label: "Gel-Al" }, ""],
    [{ order_type: "DINE_IN", call_no: 3, place_label: "Masa 3" }, ""],
  ])("%j starts with %j", (ticket, prefix) => {
    expect(readyCallPrefix(ticket)).toBe(prefix);
  });

  it.each([
    ["BAR", "içecekleri"],
    ["KITCHEN", "yemekleri"],
  ])("from %s is %s", (target, what) => {
    expect(readyWhat(target)).toBe(what);
  });
});

describe("the chime of a strip", () => {
  it.each([
    ["the first load", null, [1, 2], false],
    ["an unchanged load", [1, 2], [1, 2], false],
    ["a load that lost an entry", [1, 2], [2], false],
    ["a load with a new entry", [1, 2], [2, 3], true],
    ["a first entry after an empty list", [], [5], true],
  ])("%s chimes: %s", (_, previous, ids, chimes) => {
    const { chime, seen } = newArrivals(previous === null ? null : new Set(previous), ids);
    expect(chime).toBe(chimes);
    expect([...seen]).toEqual(ids);
  });
});

describe("an incoming call", () => {
  it("shows the number with its 0", () => {
    expect(callerLine("5321112233")).toBe("Arıyor: 05321112233");
  });

  it.each([
    ["bilinmeyen modül işlemi", true],
    ["istek zaten yanıtlanmış", false],
  ])("%s is an unknown action: %s", (text, unknown) => {
    expect(isUnknownAction(text)).toBe(unknown);
  });
});

describe("a failed strip load", () => {
  it.each([
    ["bilinmeyen modül işlemi", true, "hide"],
    ["bilinmeyen modül işlemi", false, "hide"],
    ["veritabanı hatası: disk I/O error", true, "toast"],
    ["veritabanı hatası: disk I/O error", false, "quiet"],
  ] as const)("%s on the first load %s: %s", (text, first, outcome) => {
    expect(stripFailure(text, first)).toBe(outcome);
  });
});
