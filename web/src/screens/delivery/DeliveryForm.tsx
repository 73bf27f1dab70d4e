// The new-delivery form: the customer's phone and name with the lookup of saved customers, the
// address, the door note, the channel, and whether the order was paid online.

import { useState } from "react";
import type { OrderResult } from "../../api/types";
import { runModule, useModuleList } from "../../store/modules";
import { ChipsField, Dialog, Field, Switch, TextInput } from "../../ui";
import { openTakeaway } from "../floor/floorActions";
import {
  canSubmitDraft,
  CHANNELS,
  chooseCustomer,
  draftPayload,
  editContact,
  emptyDraft,
  lookupText,
  suggestionLabel,
  suggestions,
  type CustomerRowLike,
} from "./deliveryLogic";

export function DeliveryForm({
  initialPhone,
  onClose,
}: {
  initialPhone: string;
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(() => emptyDraft(initialPhone));
  const [busy, setBusy] = useState(false);
  const chosen = draft.customerId !== null;
  const search = lookupText(draft.phone, draft.name);
  // The lookup runs only while no customer is chosen; its list is not polled.
  const lookup = useModuleList<CustomerRowLike[]>("customers", { search: chosen ? "" : search });
  const offered = chosen ? [] : suggestions(search, lookup.data);

  async function submit() {
    if (!canSubmitDraft(draft) || busy) return;
    setBusy(true);
    const answer = await runModule<OrderResult>("create_delivery", draftPayload(draft));
    setBusy(false);
    if (answer === undefined) return;
    onClose();
    await openTakeaway(answer.order.order.id);
  }

  return (
    <Dialog title="Yeni paket" onClose={onClose} wide>
      <form
        className="delivery-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="delivery-form-row">
          <TextInput
            label="Telefon"
            type="tel"
            inputMode="tel"
            autoFocus
            value={draft.phone}
            onChange={(text) => setDraft((d) => editContact(d, "phone", text))}
          />
          <TextInput
            label="Ad"
            maxLength={80}
            value={draft.name}
            onChange={(text) => setDraft((d) => editContact(d, "name", text))}
          />
        </div>
        {offered.length > 0 ? (
          <div className="delivery-suggestions" role="group" aria-label="Müşteri önerileri">
            {offered.map((customer) => (
              <button
                key={customer.id}
                type="button"
                className="chip"
                onClick={() => setDraft((d) => chooseCustomer(d, customer))}
              >
                {suggestionLabel(customer)}
              </button>
            ))}
          </div>
        ) : null}
        <Field label="Adres">
          <textarea
            className="field"
            rows={2}
            maxLength={300}
            value={draft.address}
            onChange={(event) => setDraft((d) => ({ ...d, address: event.target.value }))}
          />
        </Field>
        <TextInput
          label="Not (kapı kodu, zil)"
          maxLength={200}
          value={draft.note}
          onChange={(text) => setDraft((d) => ({ ...d, note: text }))}
        />
        <ChipsField
          label="Kanal"
          options={CHANNELS}
          value={draft.channel}
          onChange={(channel) => setDraft((d) => ({ ...d, channel }))}
        />
        {draft.channel !== "PHONE" ? (
          <TextInput
            label="Platform sipariş no"
            maxLength={60}
            value={draft.externalNo}
            onChange={(text) => setDraft((d) => ({ ...d, externalNo: text }))}
          />
        ) : null}
        <Switch
          label="Online ödendi (teslimde hesap kapanır)"
          checked={draft.prepaid}
          onChange={(prepaid) => setDraft((d) => ({ ...d, prepaid }))}
        />
        {!chosen ? (
          <Switch
            label="Müşteri olarak kaydet"
            checked={draft.saveCustomer}
            onChange={(saveCustomer) => setDraft((d) => ({ ...d, saveCustomer }))}
          />
        ) : null}
        <button type="submit" className="btn primary" disabled={!canSubmitDraft(draft) || busy}>
          Siparişi aç
        </button>
      </form>
    </Dialog>
  );
}
