// Pure rules of the customer row and form: how a phone and a balance read, how the typed birth
// date and limit are kept, and what "Kaydet" sends.

import { formatMoney, formatMoneyPlain, parseMoney } from "../../format";

export const LIMIT_FORMAT_TEXT = "Limit 500 veya 500,50 biçiminde olmalı";

export interface CustomerRowData {
  id: number;
  name: string;
  phone: string | null;
  points_kurus: number;
  debt_kurus: number;
}

export interface Customer {
  id: number;
  name: string;
  phone: string;
  address: string;
  note: string;
  tax_no: string;
  tax_office: string;
  email: string;
  birth_date: string;
  credit_limit_kurus: number;
  is_active: boolean | number;
  points_kurus?: number;
  debt_kurus?: number;
}

export interface CustomerDraft {
  name: string;
  phone: string;
  address: string;
  note: string;
  limit: string;
  birthDate: string;
  invoice: boolean;
  taxNo: string;
  taxOffice: string;
  email: string;
}

export function shownPhone(phone: string | null | undefined): string {
  return phone ? `0${phone}` : "";
}

// The balance of a row: "Borç" in the danger colour when the customer owes, "Alacak" in the
// success colour when the business owes, nothing at 0.
export function debtLabel(debtKurus: number): { text: string; tone: "danger" | "ok" } | null {
  if (debtKurus > 0) return { text: `Borç ${formatMoney(debtKurus)}`, tone: "danger" };
  if (debtKurus < 0) return { text: `Alacak ${formatMoney(-debtKurus)}`, tone: "ok" };
  return null;
}

// The birth date field keeps digits and "-" only, at most five characters.
export function birthDateInput(text: string): string {
  return text.replace(/[^\d-]/g, "").slice(0, 5);
}

// The credit limit to send: 0 for an empty field, else the amount, or null when it does not read.
export function limitToSend(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  return parseMoney(trimmed);
}

// The fields of the form for a customer, empty for a new one. The invoice switch starts on when
// the customer has a tax number; the limit shows as plain lira when there is one.
export function customerDraft(customer: Customer | null): CustomerDraft {
  return {
    name: customer?.name ?? "",
    phone: shownPhone(customer?.phone),
    address: customer?.address ?? "",
    note: customer?.note ?? "",
    limit:
      customer && customer.credit_limit_kurus > 0
        ? formatMoneyPlain(customer.credit_limit_kurus)
        : "",
    birthDate: customer?.birth_date ?? "",
    invoice: Boolean(customer?.tax_no),
    taxNo: customer?.tax_no ?? "",
    taxOffice: customer?.tax_office ?? "",
    email: customer?.email ?? "",
  };
}

// The payload of `save_customer` (id null for a new customer), or null when the limit does not
// read. The invoice fields go as typed even while the switch hides them.
export function customerPayload(draft: CustomerDraft, id: number | null, archived: boolean) {
  const limit = limitToSend(draft.limit);
  if (limit === null) return null;
  return {
    id,
    name: draft.name,
    phone: draft.phone,
    address: draft.address,
    note: draft.note,
    tax_no: draft.taxNo,
    tax_office: draft.taxOffice,
    email: draft.email,
    birth_date: draft.birthDate,
    credit_limit_kurus: limit,
    archived,
  };
}
