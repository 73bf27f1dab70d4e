// Pure rules of the customer form: the birthday's characters and what "Kaydet" sends.

import { parseMoney } from "../../../format";

export const LIMIT_FORMAT_TEXT = "Limit 500 veya 500,50 biçiminde olmalı";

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

export const EMPTY_CUSTOMER: CustomerDraft = {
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
};

// A birthday as typed: digits and "-" only, at most five characters.
export function birthDateText(typed: string): string {
  return typed.replace(/[^\d-]/g, "").slice(0, 5);
}

// The limit in kuruş: 0 for an empty field, null when it does not read.
export function limitKurus(text: string): number | null {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : parseMoney(trimmed);
}

// The payload of `save_customer` for a new customer, or null when the limit does not read.
export function newCustomerPayload(draft: CustomerDraft) {
  const limit = limitKurus(draft.limit);
  if (limit === null) return null;
  return {
    id: null,
    name: draft.name,
    phone: draft.phone,
    address: draft.address,
    note: draft.note,
    tax_no: draft.taxNo,
    tax_office: draft.taxOffice,
    email: draft.email,
    birth_date: draft.birthDate,
    credit_limit_kurus: limit,
    archived: false,
  };
}
