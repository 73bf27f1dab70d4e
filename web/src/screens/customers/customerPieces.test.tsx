import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { StaffRole } from "../../api/types";
import { resetStore, setState } from "../../store/core";
import { CustomerForm } from "./CustomerForm";
import { CustomerRow } from "./CustomerRow";
import type { Customer } from "./customerLogic";

function text(html: string): string {
  return html
    .replace(/<[^>]*>/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function loggedIn(role: StaffRole) {
  setState({ staff: { id: 2, name: "Can", role, default_pins: false }, pinLocked: false });
}

const customer: Customer = {
  id: 5,
  name: "Defne Yıldız",
  phone: "5321112233",
  address: "",
  note: "",
  tax_no: "",
  tax_office: "",
  email: "",
  birth_date: "04-23",
  credit_limit_kurus: 0,
  is_active: 1,
};

beforeEach(() => resetStore(0));

describe("a customer row", () => {
  it.each([
    [{ points_kurus: 0, debt_kurus: 0 }, "Defne Yıldız 05321112233", null],
    [{ points_kurus: 1_250, debt_kurus: 0 }, "Defne Yıldız 05321112233 Puan 12,50 ₺", null],
    [
      { points_kurus: 0, debt_kurus: 4_000 },
      "Defne Yıldız 05321112233 Borç 40,00 ₺",
      "danger-text",
    ],
    [{ points_kurus: 0, debt_kurus: -4_000 }, "Defne Yıldız 05321112233 Alacak 40,00 ₺", "ok-text"],
  ])("with %j reads its facts", (balances, shown, toneClass) => {
    const html = renderToStaticMarkup(
      <CustomerRow
        customer={{ id: 5, name: "Defne Yıldız", phone: "5321112233", ...balances }}
        onTap={() => {}}
      />,
    );
    expect(text(html)).toBe(shown);
    if (toneClass) expect(html).toContain(`class="${toneClass}"`);
  });

  it("shows no phone when there is none", () => {
    const html = renderToStaticMarkup(
      <CustomerRow
        customer={{ id: 5, name: "Ece", phone: "", points_kurus: 0, debt_kurus: 0 }}
        onTap={() => {}}
      />,
    );
    expect(text(html)).toBe("Ece");
  });
});

describe("the customer form", () => {
  const labels = (html: string) =>
    [...html.matchAll(/<span class="field-label">([^<]*)<\/span>/g)].map((match) => match[1]);

  it.each([
    ["ADMIN", true],
    ["CASHIER", true],
    ["WAITER", false],
  ] as const)("a %s sees the credit limit and the archive button: %s", (role, manages) => {
    loggedIn(role);
    const html = renderToStaticMarkup(<CustomerForm customer={customer} onSaved={() => {}} />);
    expect(labels(html).includes("Veresiye limiti (TL, boş = sınırsız)")).toBe(manages);
    expect(html.includes("Müşteriyi arşivle")).toBe(manages);
  });

  it("a new customer has no archive button and the name field takes the focus", () => {
    loggedIn("ADMIN");
    const html = renderToStaticMarkup(<CustomerForm customer={null} onSaved={() => {}} />);
    expect(html).not.toContain("Müşteriyi arşivle");
    expect(html).toMatch(
      /<input[^>]*maxLength="80"[^>]*autofocus=""|<input[^>]*autofocus=""[^>]*maxLength="80"/i,
    );
    expect(html).toMatch(/<button type="submit" class="btn primary" disabled="">Kaydet<\/button>/);
  });

  it("prefills the phone with its leading 0, the limit as plain lira and the invoice fields", () => {
    loggedIn("CASHIER");
    const html = renderToStaticMarkup(
      <CustomerForm
        customer={{ ...customer, credit_limit_kurus: 50_050, tax_no: "1234567890" }}
        onSaved={() => {}}
      />,
    );
    expect(html).toContain('value="05321112233"');
    expect(html).toContain('value="500,50"');
    expect(html).toContain('value="1234567890"');
    expect(labels(html)).toEqual(
      expect.arrayContaining(["Vergi / TC no", "Vergi dairesi", "E-posta"]),
    );
  });

  it("keeps the invoice fields hidden without a tax number", () => {
    loggedIn("CASHIER");
    const html = renderToStaticMarkup(<CustomerForm customer={customer} onSaved={() => {}} />);
    expect(labels(html)).not.toContain("Vergi / TC no");
    expect(html).toContain('aria-checked="false"');
  });
});
