// The customer form: creates, edits and archives a customer. The core normalises and checks
// what it is sent; the form reads the limit and keeps the birth date to digits and "-".

import { useState } from "react";
import { formatMoneyPlain } from "../../../format";
import { showError } from "../../../store/actions";
import { isManagerRole, useStore } from "../../../store/core";
import { runModule } from "../../../store/modules";
import { ConfirmButton, Switch } from "../../../ui";
import {
  birthDateInput,
  type Customer,
  LIMIT_FORMAT_TEXT,
  limitToSend,
  shownPhone,
} from "./customerLogic";
import "./customers.css";

export interface CustomerFormProps {
  customer: Customer | null;
  onSaved: (saved: Customer) => void;
}

export function CustomerForm({ customer, onSaved }: CustomerFormProps) {
  const manages = useStore((s) => isManagerRole(s.staff));
  const [name, setName] = useState(customer?.name ?? "");
  const [phone, setPhone] = useState(shownPhone(customer?.phone));
  const [address, setAddress] = useState(customer?.address ?? "");
  const [note, setNote] = useState(customer?.note ?? "");
  const [limit, setLimit] = useState(
    customer && customer.credit_limit_kurus > 0
      ? formatMoneyPlain(customer.credit_limit_kurus)
      : "",
  );
  const [birthDate, setBirthDate] = useState(customer?.birth_date ?? "");
  const [invoice, setInvoice] = useState(Boolean(customer?.tax_no));
  const [taxNo, setTaxNo] = useState(customer?.tax_no ?? "");
  const [taxOffice, setTaxOffice] = useState(customer?.tax_office ?? "");
  const [email, setEmail] = useState(customer?.email ?? "");
  const [busy, setBusy] = useState(false);

  async function save(archived: boolean) {
    if (busy) return;
    const limitKurus = limitToSend(limit);
    if (limitKurus === null) {
      showError(LIMIT_FORMAT_TEXT);
      return;
    }
    setBusy(true);
    const saved = await runModule<Customer>("save_customer", {
      id: customer?.id ?? null,
      name,
      phone,
      address,
      note,
      tax_no: taxNo,
      tax_office: taxOffice,
      email,
      birth_date: birthDate,
      credit_limit_kurus: limitKurus,
      archived,
    });
    setBusy(false);
    if (saved !== undefined) onSaved(saved);
  }

  return (
    <form
      className="br-form customer-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (name.trim() !== "") void save(false);
      }}
    >
      <label className="field-wrap">
        <span className="field-label">Ad veya unvan</span>
        <input
          className="field"
          maxLength={80}
          autoFocus={customer === null}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <label className="field-wrap">
        <span className="field-label">Telefon</span>
        <input
          className="field"
          type="tel"
          inputMode="tel"
          placeholder="05xx xxx xx xx"
          value={phone}
          onChange={(event) => setPhone(event.target.value)}
        />
      </label>
      <label className="field-wrap">
        <span className="field-label">Adres</span>
        <input
          className="field"
          maxLength={300}
          value={address}
          onChange={(event) => setAddress(event.target.value)}
        />
      </label>
      <label className="field-wrap">
        <span className="field-label">Not</span>
        <input
          className="field"
          maxLength={200}
          value={note}
          onChange={(event) => setNote(event.target.value)}
        />
      </label>
      {manages ? (
        <label className="field-wrap">
          <span className="field-label">Veresiye limiti (TL, boş = sınırsız)</span>
          <input
            className="field"
            inputMode="decimal"
            value={limit}
            onChange={(event) => setLimit(event.target.value)}
          />
        </label>
      ) : null}
      <label className="field-wrap">
        <span className="field-label">Doğum günü (AA-GG, örnek 04-23)</span>
        <input
          className="field"
          inputMode="numeric"
          placeholder="04-23"
          value={birthDate}
          onChange={(event) => setBirthDate(birthDateInput(event.target.value))}
        />
      </label>
      <Switch label="Fatura bilgisi" checked={invoice} onChange={setInvoice} />
      {invoice ? (
        <>
          <label className="field-wrap">
            <span className="field-label">Vergi / TC no</span>
            <input
              className="field"
              inputMode="numeric"
              maxLength={11}
              value={taxNo}
              onChange={(event) => setTaxNo(event.target.value)}
            />
          </label>
          <label className="field-wrap">
            <span className="field-label">Vergi dairesi</span>
            <input
              className="field"
              maxLength={60}
              value={taxOffice}
              onChange={(event) => setTaxOffice(event.target.value)}
            />
          </label>
          <label className="field-wrap">
            <span className="field-label">E-posta</span>
            <input
              className="field"
              type="email"
              inputMode="email"
              maxLength={120}
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </label>
        </>
      ) : null}
      <div className="form-buttons">
        <button type="submit" className="btn primary" disabled={name.trim() === "" || busy}>
          Kaydet
        </button>
        {customer !== null && manages ? (
          <ConfirmButton
            label="Müşteriyi arşivle"
            confirmLabel="Arşivlemek için tekrar dokun"
            onConfirm={() => void save(true)}
          />
        ) : null}
      </div>
    </form>
  );
}
