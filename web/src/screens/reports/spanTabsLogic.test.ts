import { describe, expect, it } from "vitest";
import {
  branchFolder,
  headlineTotal,
  isStale,
  sevenDaySum,
  type BranchSummary,
} from "./branchesLogic";
import {
  documentForm,
  documentSubline,
  savePayload,
  waitingCount,
  type DocumentRow,
} from "./documentsLogic";
import {
  alertTone,
  filteredLines,
  lineSubtext,
  lossHint,
  type LossLine,
  type LossPerson,
} from "./lossLogic";
import { fromLocalField, shiftFix, shiftMinutes, toLocalField } from "./staffLogic";

const person = (name: string, amounts: number[]): LossPerson => ({
  staff_name: name,
  void_kurus: amounts[0],
  comp_kurus: amounts[1],
  discount_kurus: amounts[2],
  refund_kurus: amounts[3],
});

const line = (kind: string, change: Partial<LossLine> = {}): LossLine => ({
  kind,
  label: "Latte",
  is_sent: 0,
  staff_name: "Ece",
  approved_by: null,
  reason: "",
  created_at: 0,
  amount_kurus: 100,
  ...change,
});

describe("the loss report", () => {
  it("sums every loss of every person against the sales with one decimal after a point", () => {
    const people = [
      person("Ece", [50_000, 25_000, 0, 0]),
      person("Sistem", [0, 0, 50_000, 25_000]),
    ];
    expect(lossHint({ sales_kurus: 6_000_000, people, lines: [] })).toBe(
      "Toplam 1.500,00 ₺ · satışın %2.5'i",
    );
    expect(
      lossHint({ sales_kurus: 300_000, people: [person("A", [100, 0, 0, 0])], lines: [] }),
    ).toBe("Toplam 1,00 ₺ · satışın %0.0'i");
  });

  it("has no hint without sales, even with losses", () => {
    expect(lossHint({ sales_kurus: 0, people: [person("A", [1, 1, 1, 1])], lines: [] })).toBeNull();
  });

  it("filters the lines by kind and shows all again for none", () => {
    const lines = [line("VOID"), line("REFUND"), line("COMP"), line("REFUND")];
    expect(filteredLines(lines, "REFUND").map((l) => l.kind)).toEqual(["REFUND", "REFUND"]);
    expect(filteredLines(lines, null)).toHaveLength(4);
  });

  it("writes the second line with the approver and the reason when given", () => {
    expect(lineSubtext(line("VOID", { approved_by: "Ali", reason: "düştü" }), "5 Oca 10:00")).toBe(
      "Ece · onay Ali · düştü · 5 Oca 10:00",
    );
    expect(lineSubtext(line("COMP"), "5 Oca 10:00")).toBe("Ece · 5 Oca 10:00");
  });

  it("colours the alert levels", () => {
    expect(["danger", "warn", "info", "x"].map(alertTone)).toEqual([
      "danger",
      "warn",
      "info",
      "info",
    ]);
  });
});

describe("the shift correction fields", () => {
  it("writes and reads times at UTC+3", () => {
    const at = Date.parse("2026-01-15T22:30:00Z") / 1000;
    expect(toLocalField(at)).toBe("2026-01-16T01:30");
    expect(fromLocalField("2026-01-16T01:30")).toBe(at);
  });

  it.each([
    "",
    "2026-01-16",
    "2026-01-16T1:30",
    "2026-02-30T10:00",
    "2026-13-01T10:00",
    "2026-01-16T24:00",
    "2026-01-16T10:00:30",
  ])("reads %j as no time rather than NaN", (text) => {
    expect(fromLocalField(text)).toBeNull();
    expect(shiftFix(4, text, "2026-01-16T10:00")).toBeNull();
  });

  it("sends whole seconds of both fields", () => {
    expect(shiftFix(4, "2026-01-16T09:00", "2026-01-16T17:05")).toEqual({
      id: 4,
      started_at: Date.parse("2026-01-16T06:00:00Z") / 1000,
      ended_at: Date.parse("2026-01-16T14:05:00Z") / 1000,
    });
  });

  it("rounds a finished shift to whole minutes and gives none while it runs", () => {
    const shift = { id: 1, name: "Ece", started_at: 0, ended_at: 7_530, is_edited: 0 };
    expect(shiftMinutes(shift)).toBe(126);
    expect(shiftMinutes({ ...shift, ended_at: null })).toBeNull();
  });
});

const doc = (change: Partial<DocumentRow> = {}): DocumentRow => ({
  order_id: 7,
  closed_at: 0,
  net_kurus: 1_000,
  label: "Masa 1",
  kind: "RECEIPT",
  title: "",
  tax_no: "",
  tax_office: "",
  address: "",
  email: "",
  status: "WAITING",
  doc_no: "",
  ...change,
});

describe("the documents", () => {
  it("counts the waiting rows", () => {
    expect(waitingCount([doc(), doc({ status: "ISSUED" }), doc()])).toBe(2);
  });

  it("joins the row's second line without empty parts", () => {
    expect(documentSubline(doc(), "5 Oca 10:00")).toBe("5 Oca 10:00 · ÖKC fişi");
    expect(documentSubline(doc({ kind: "E_INVOICE", title: "Acme" }), "5 Oca 10:00")).toBe(
      "5 Oca 10:00 · e-Fatura · Acme",
    );
  });

  it("sends the hidden buyer fields of a receipt too", () => {
    const form = {
      ...documentForm(doc({ kind: "E_ARCHIVE", title: "Defne" })),
      kind: "RECEIPT" as const,
    };
    expect(savePayload(7, form)).toEqual({
      order_id: 7,
      kind: "RECEIPT",
      title: "Defne",
      tax_no: "",
      tax_office: "",
      address: "",
      email: "",
    });
  });
});

describe("the branches", () => {
  const day = (date: string, total: number) => ({ date, total_kurus: total, order_count: 1 });
  const branches: BranchSummary[] = [
    { name: "Kadıköy", updated_at: 1_000, days: [day("2026-01-01", 500), day("2026-01-02", 700)] },
    { name: "Moda", updated_at: 1_000, days: [day("2026-01-01", 300)] },
    { name: "Yeni", days: [] },
  ];

  it("adds the last days of all branches, whatever their dates", () => {
    expect(headlineTotal(branches)).toBe(1_000);
  });

  it("sums at most the last seven days", () => {
    const many = Array.from({ length: 9 }, (_, i) => day(`2026-01-0${i + 1}`, (i + 1) * 100));
    expect(sevenDaySum({ name: "x", days: many })).toBe(4_200);
    expect(sevenDaySum(branches[1])).toBe(300);
  });

  it("counts a summary older than three hours, or without a time, as stale", () => {
    const updated = 1_000_000;
    expect(isStale({ name: "a", updated_at: updated }, (updated + 4 * 3600) * 1000)).toBe(true);
    expect(isStale({ name: "a", updated_at: updated }, (updated + 10_800) * 1000)).toBe(false);
    expect(isStale({ name: "a" }, 0)).toBe(true);
  });

  it("reads the folder from the module settings", () => {
    expect(branchFolder({ branch_folder: "/srv/ortak" })).toBe("/srv/ortak");
    expect(branchFolder({ branch_folder: "" })).toBeNull();
    expect(branchFolder(null)).toBeNull();
  });
});
