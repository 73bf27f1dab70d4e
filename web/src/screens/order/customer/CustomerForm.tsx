// The form of a new customer: contact, address, note, credit limit (cashiers and administrators),
// birthday and, behind a switch, the invoice details. The saved customer goes to the caller.

import { useState } from "react";
import { isManagerRole, useStore } from "../../../store/core";
import { showError } from "../../../store/actions";
import { runModule } from "../../../store/modules";
import { Switch, TextInput } from "../../../ui";
import {
  birthDateText,
  EMPTY_CUSTOMER,
  LIMIT_FORMAT_TEXT,
  newCustomerPayload,
} from "./customerFormLogic";
import type { CustomerRowData } from "./CustomerRow";

export function CustomerForm({ onSaved }: { onSaved: (customer: CustomerRowData) => void }) {
  const manager = useStore((s) => isManagerRole(s.staff));
  const [draft, setDraft] = useState(EMPTY_CUSTOMER);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<typeof draft>) => setDraft((d) => ({ ...d, ...patch }));

  async function save() {
    if (draft.name.trim() === "" || busy) return;
    const payload = newCustomerPayload(draft);
    if (payload === null) {
      showError(LIMIT_FORMAT_TEXT);
      return;
    }
    setBusy(true);
    const saved = await runModule<CustomerRowData>("save_customer", payload);
    setBusy(false);
    if (saved !== undefined) onSaved(saved);
  }

  return (
    <form
      className="order-dialog-form"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <TextInput
        label="Ad veya unvan"
        autoFocus
        maxLength={80}
        value={draft.name}
        onChange={(name) => set({ name })}
      />
      <TextInput
        label="Telefon"
        type="tel"
        inputMode="tel"
        placeholder="05xx xxx xx xx"
        value={draft.phone}
        onChange={(phone) => set({ phone })}
      />
      <TextInput
        label="Adres"
        maxLength={300}
        value={draft.address}
        onChange={(address) => set({ address })}
      />
      <TextInput
        label="Not"
        maxLength={200}
        value={draft.note}
        onChange={(note) => set({ note })}
      />
      {manager ? (
        <TextInput
          label="Veresiye limiti (TL, boş = sınırsız)"
          inputMode="decimal"
          value={draft.limit}
          onChange={(limit) => set({ limit })}
        />
      ) : null}
      <TextInput
        label="Doğum günü (AA-GG, örnek 04-23)"
        inputMode="numeric"
        placeholder="04-23"
        value={draft.birthDate}
        onChange={(typed) => set({ birthDate: birthDateText(typed) })}
      />
      <Switch
        label="Fatura bilgisi"
        checked={draft.invoice}
        onChange={(invoice) => set({ invoice })}
      />
      {draft.invoice ? (
        <>
          <TextInput
            label="Vergi / TC no"
            inputMode="numeric"
            maxLength={11}
            value={draft.taxNo}
            onChange={(taxNo) => set({ taxNo })}
          />
          <TextInput
            label="Vergi dairesi"
            maxLength={60}
            value={draft.taxOffice}
            onChange={(taxOffice) => set({ taxOffice })}
          />
          <TextInput
            label="E-posta"
            type="email"
            inputMode="email"
            maxLength={120}
            value={draft.email}
            onChange={(email) => set({ email })}
          />
        </>
      ) : null}
      <button type="submit" className="btn primary" disabled={draft.name.trim() === "" || busy}>
        Kaydet
      </button>
    </form>
  );
}
