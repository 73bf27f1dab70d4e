import { describe, expect, it } from "vitest";
import {
  boardHeadline,
  canSubmitDraft,
  cardStep,
  channelLabel,
  channelLine,
  chooseCustomer,
  draftPayload,
  editContact,
  emptyDraft,
  lookupText,
  orderButtonLabel,
  paymentState,
  suggestionLabel,
  suggestions,
} from "./deliveryLogic";

describe("a delivery card", () => {
  it.each([
    ["NEW", "1× Pide", { kind: "next", step: { status: "PREPARING", label: "Hazırlamaya başla" } }],
    ["PREPARING", "1× Pide", { kind: "next", step: { status: "ON_WAY", label: "Yola çıktı" } }],
    ["ON_WAY", "1× Pide", { kind: "next", step: { status: "DELIVERED", label: "Teslim edildi" } }],
    ["NEW", null, { kind: "cancel" }],
    ["PREPARING", null, { kind: "cancel" }],
    ["DELIVERED", "1× Pide", { kind: "none" }],
    ["DELIVERED", null, { kind: "none" }],
  ])("in %s with summary %s offers %j", (status, summary, step) => {
    expect(cardStep({ status, summary })).toEqual(step);
  });

  it.each([
    [1, 1, "Online ödendi", false],
    [1, 0, "Kapıda tahsilat", true],
    [true, false, "Kapıda tahsilat", true],
    [0, 1, "Ödendi", false],
    [0, 0, "Ödendi", false],
  ])("open %s and prepaid %s reads %s", (isOpen, isPrepaid, text, warn) => {
    expect(paymentState({ is_open: isOpen, is_prepaid: isPrepaid })).toEqual({ text, warn });
  });

  it.each([
    [1, "ON_WAY", "Adisyon"],
    [1, "DELIVERED", "Tahsil et"],
    [0, "DELIVERED", null],
  ])("open %s in %s opens the order with %s", (isOpen, status, label) => {
    expect(orderButtonLabel({ is_open: isOpen, status })).toBe(label);
  });

  it.each([
    [{ channel: "PHONE", external_no: null, phone: "5321112233" }, "Telefon · 05321112233"],
    [{ channel: "GETIR", external_no: "G-17", phone: null }, "Getir · G-17"],
    [
      { channel: "TRENDYOL", external_no: "T9", phone: "5550001122" },
      "Trendyol · T9 · 05550001122",
    ],
    [{ channel: "BOLT", external_no: "", phone: "" }, "BOLT"],
  ])("channel line of %j is %s", (row, line) => {
    expect(channelLine(row)).toBe(line);
  });

  it("shows an unknown channel code unchanged", () => {
    expect(channelLabel("YEMEKSEPETI")).toBe("Yemeksepeti");
    expect(channelLabel("OTHER")).toBe("Diğer");
    expect(channelLabel("XYZ")).toBe("XYZ");
  });
});

describe("the board's header", () => {
  it.each([
    [[], "Bekleyen paket yok"],
    [["DELIVERED", "DELIVERED"], "Bekleyen paket yok"],
    [["NEW", "ON_WAY", "DELIVERED"], "2 paket işlemde"],
  ])("%j reads %s", (statuses, text) => {
    expect(boardHeadline(statuses.map((status) => ({ status })))).toBe(text);
  });
});

describe("the customer lookup of the form", () => {
  it.each([
    ["053", "Ayşe", "Ayşe"],
    ["0532", "Ayşe", "0532"],
    ["0 5 3", "Ay", "Ay"],
    ["05-32", "", "05-32"],
  ])("phone %s and name %s search %s", (phone, name, text) => {
    expect(lookupText(phone, name)).toBe(text);
  });

  const rows = [1, 2, 3, 4].map((id) => ({ id, name: `Müşteri ${id}`, phone: null }));

  it.each([
    ["", 0],
    ["A", 0],
    [" A ", 0],
    ["Ay", 3],
  ])("search %j suggests %i rows", (text, count) => {
    expect(suggestions(text, rows)).toHaveLength(count);
  });

  it("suggests nothing before the list arrives", () => {
    expect(suggestions("Ayşe", undefined)).toEqual([]);
  });

  it("labels a suggestion with the phone when there is one", () => {
    expect(suggestionLabel({ name: "Ayşe", phone: "5321112233" })).toBe("Ayşe · 05321112233");
    expect(suggestionLabel({ name: "Ayşe", phone: null })).toBe("Ayşe");
  });

  it("choosing a suggestion fills what the customer knows and keeps what it does not", () => {
    const typed = { ...emptyDraft("0555"), address: "Elma Sk. 3" };
    expect(
      chooseCustomer(typed, { id: 7, name: "Ayşe", phone: "5321112233", address: "Nar Sk. 1" }),
    ).toMatchObject({ customerId: 7, name: "Ayşe", phone: "05321112233", address: "Nar Sk. 1" });
    expect(chooseCustomer(typed, { id: 8, name: "Can", phone: null, address: "" })).toMatchObject({
      customerId: 8,
      name: "Can",
      phone: "0555",
      address: "Elma Sk. 3",
    });
  });

  it.each([["phone"], ["name"]] as const)("editing the %s drops the chosen customer", (field) => {
    const chosen = chooseCustomer(emptyDraft(""), { id: 7, name: "Ayşe", phone: "5321112233" });
    const edited = editContact(chosen, field, "x");
    expect(edited.customerId).toBeNull();
    expect(edited[field]).toBe("x");
  });
});

describe("the form's submit", () => {
  it.each([
    ["", "Nar Sk.", false],
    ["Ayşe", "  ", false],
    [" ", "Nar Sk.", false],
    ["Ayşe", "Nar Sk.", true],
  ])("name %j and address %j submit: %s", (name, address, ok) => {
    expect(canSubmitDraft({ ...emptyDraft(""), name, address })).toBe(ok);
  });

  it("asks to save the customer only while none is chosen", () => {
    const typed = { ...emptyDraft("0532 111"), name: "Ayşe", address: "Nar Sk." };
    expect(draftPayload(typed)).toEqual({
      name: "Ayşe",
      phone: "0532 111",
      address: "Nar Sk.",
      note: "",
      external_no: "",
      channel: "PHONE",
      prepaid: false,
      customer_id: null,
      save_customer: true,
    });
    const chosen = chooseCustomer(typed, { id: 4, name: "Ayşe", phone: "5321112233" });
    expect(draftPayload(chosen)).toMatchObject({ customer_id: 4, save_customer: false });
    expect(draftPayload({ ...typed, saveCustomer: false }).save_customer).toBe(false);
  });
});
