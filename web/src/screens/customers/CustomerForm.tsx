// The customer form: creates, edits and archives a customer. The core normalises and checks
// what it is sent; the form reads the limit and keeps the birth date to digits and "-". The
// saved customer goes to the caller.

import { useState } from "react";
import { showError } from "../../store/actions";
import { isManagerRole, useStore } from "../../store/core";
import { runModule } from "../../store/modules";
import { bindDraft, ConfirmButton, Switch, TextInput } from "../../ui";
import {
  birthDateInput,
  type Customer,
  customerDraft,
  customerPayload,
  LIMIT_FORMAT_TEXT,
} from "./customerLogic";
import "./customers.css";

export interface CustomerFormProps {
  customer: Customer | null;
  onSaved: (saved: Customer) => void;
}

export function CustomerForm({ customer, onSaved }: CustomerFormProps) {
  const manages = useStore((s) => isManagerRole(s.staff));
  const [draft, setDraft] = useState(() => customerDraft(customer));
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<typeof draft>) => setDraft((d) => ({ ...d, ...patch }));
  const bind = bindDraft(draft, set);

  async function save(archived: boolean) {
    if (busy) return;
    const payload = customerPayload(draft, customer?.id ?? null, archived);
    if (payload === null) {
      showError(LIMIT_FORMAT_TEXT);
      return;
    }
    setBusy(true);
    const saved = await runModule<Customer>("save_customer", payload);
    setBusy(false);
    if (saved !== undefined) onSaved(saved);
  }

  return (
    <form
      className="customer-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (draft.name.trim() !== "") void save(false);
      }}
    >
      <TextInput
        label="Ad veya unvan"
        maxLength={80}
        autoFocus={customer === null}
        {...bind.value("name")}
      />
      <TextInput
        label="Telefon"
        type="tel"
        inputMode="tel"
        placeholder="05xx xxx xx xx"
        {...bind.value("phone")}
      />
      <TextInput label="Adres" maxLength={300} {...bind.value("address")} />
      <TextInput label="Not" maxLength={200} {...bind.value("note")} />
      {manages ? (
        <TextInput
          label="Veresiye limiti (TL, boş = sınırsız)"
          inputMode="decimal"
          {...bind.value("limit")}
        />
      ) : null}
      <TextInput
        label="Doğum günü (AA-GG, örnek 04-23)"
        inputMode="numeric"
        placeholder="04-23"
        value={draft.birthDate}
        onChange={(typed) => set({ birthDate: birthDateInput(typed) })}
      />
      <Switch label="Fatura bilgisi" {...bind.checked("invoice")} />
      {draft.invoice ? (
        <>
          <TextInput
            label="Vergi / TC no"
            inputMode="numeric"
            maxLength={11}
            {...bind.value("taxNo")}
          />
          <TextInput label="Vergi dairesi" maxLength={60} {...bind.value("taxOffice")} />
          <TextInput
            label="E-posta"
            type="email"
            inputMode="email"
            maxLength={120}
            {...bind.value("email")}
          />
        </>
      ) : null}
      <div className="customer-form-buttons">
        <button type="submit" className="btn primary" disabled={draft.name.trim() === "" || busy}>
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
