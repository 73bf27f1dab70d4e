import { describe, expect, it } from "vitest";
import {
  birthDateInput,
  type Customer,
  customerDraft,
  customerPayload,
  debtLabel,
  limitToSend,
  shownPhone,
} from "./customerLogic";

describe("customer rows", () => {
  it("a ten-digit phone shows with a leading 0; none shows nothing", () => {
    expect(shownPhone("5321112233")).toBe("05321112233");
    expect(shownPhone("")).toBe("");
    expect(shownPhone(null)).toBe("");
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
    ["ab04-2", "04-2"],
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
});

describe("what the form sends", () => {
  const stored: Customer = {
    id: 5,
    name: "Defne",
    phone: "5321112233",
    address: "Moda",
    note: "",
    tax_no: "1234567890",
    tax_office: "Kadıköy",
    email: "",
    birth_date: "04-23",
    credit_limit_kurus: 50_050,
    is_active: 1,
  };

  it("a new customer starts empty, with the invoice switch off", () => {
    expect(customerDraft(null)).toEqual({
      name: "",
      phone: "",
      address: "",
      note: "",
      limit: "",
      birthDate: "",
      invoice: false,
      taxNo: "",
      taxOffice: "",
      email: "",
    });
  });

  it("a stored customer prefills the phone with its 0, the limit as plain lira and the invoice", () => {
    expect(customerDraft(stored)).toMatchObject({
      phone: "05321112233",
      limit: "500,50",
      invoice: true,
      taxNo: "1234567890",
    });
    expect(customerDraft({ ...stored, credit_limit_kurus: 0, tax_no: "" })).toMatchObject({
      limit: "",
      invoice: false,
    });
  });

  it("sends every field of a new customer and no payload for an unreadable limit", () => {
    const draft = { ...customerDraft(null), name: "Defne", phone: "0532 111 22 33", limit: "500" };
    expect(customerPayload(draft, null, false)).toMatchObject({
      id: null,
      name: "Defne",
      phone: "0532 111 22 33",
      credit_limit_kurus: 50_000,
      archived: false,
    });
    expect(customerPayload({ ...draft, limit: "5.000" }, null, false)).toBeNull();
  });

  it("archives a stored customer with its id and keeps hidden invoice fields", () => {
    const draft = { ...customerDraft(stored), invoice: false };
    expect(customerPayload(draft, 5, true)).toEqual({
      id: 5,
      name: "Defne",
      phone: "05321112233",
      address: "Moda",
      note: "",
      tax_no: "1234567890",
      tax_office: "Kadıköy",
      email: "",
      birth_date: "04-23",
      credit_limit_kurus: 50_050,
      archived: true,
    });
  });
});
