// The form of a booking or a waitlist entry: who, how many, when (a booking only), at which
// table if already chosen, and a note.

import { useState } from "react";
import { useStore } from "../../store/core";
import { showError } from "../../store/actions";
import { runModule } from "../../store/modules";
import { Dialog, Field, TextInput } from "../../ui";
import {
  canSaveDraft,
  DAY_AND_TIME_TEXT,
  draftFor,
  reservationPayload,
  type ReservationKind,
  type ReservationRow,
} from "./bookingLogic";

export function ReservationForm({
  kind,
  row,
  shownDay,
  onClose,
  onSaved,
}: {
  kind: ReservationKind;
  row: ReservationRow | null;
  shownDay: string;
  onClose: () => void;
  onSaved: () => void;
}) {
  const zones = useStore((s) => s.zones);
  const [draft, setDraft] = useState(() => draftFor(kind, row, shownDay));
  const [busy, setBusy] = useState(false);
  const booking = kind === "BOOKING";

  async function submit() {
    if (!canSaveDraft(draft) || busy) return;
    const payload = reservationPayload(draft);
    if (payload === null) {
      showError(DAY_AND_TIME_TEXT);
      return;
    }
    setBusy(true);
    const answer = await runModule("save_reservation", payload);
    setBusy(false);
    if (answer !== undefined) onSaved();
  }

  return (
    <Dialog title={booking ? "Rezervasyon" : "Bekleme listesi"} onClose={onClose}>
      <form
        className="booking-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextInput
          label="Ad"
          autoFocus
          maxLength={80}
          value={draft.name}
          onChange={(name) => setDraft((d) => ({ ...d, name }))}
        />
        <div className="booking-form-row">
          <TextInput
            label="Telefon"
            type="tel"
            inputMode="tel"
            value={draft.phone}
            onChange={(phone) => setDraft((d) => ({ ...d, phone }))}
          />
          <TextInput
            label="Kişi sayısı"
            inputMode="numeric"
            value={draft.party}
            onChange={(party) => setDraft((d) => ({ ...d, party }))}
          />
        </div>
        {booking ? (
          <>
            <div className="booking-form-row">
              <TextInput
                label="Gün"
                type="date"
                value={draft.day}
                onChange={(day) => setDraft((d) => ({ ...d, day }))}
              />
              <TextInput
                label="Saat"
                type="time"
                value={draft.time}
                onChange={(time) => setDraft((d) => ({ ...d, time }))}
              />
            </div>
            <Field label="Masa (istersen sonra seç)">
              <select
                className="field"
                value={draft.tableId ?? ""}
                onChange={(event) =>
                  setDraft((d) => ({
                    ...d,
                    tableId: event.target.value === "" ? null : Number(event.target.value),
                  }))
                }
              >
                <option value="">Masa seçilmedi</option>
                {zones.map((zone) => (
                  <optgroup key={zone.id} label={zone.name}>
                    {zone.tables.map((table) => (
                      <option key={table.id} value={table.id}>
                        {table.name} · {table.capacity} kişilik
                      </option>
                    ))}
                  </optgroup>
                ))}
              </select>
            </Field>
          </>
        ) : null}
        <TextInput
          label="Not"
          maxLength={200}
          value={draft.note}
          onChange={(note) => setDraft((d) => ({ ...d, note }))}
        />
        <button type="submit" className="btn primary" disabled={!canSaveDraft(draft) || busy}>
          Kaydet
        </button>
      </form>
    </Dialog>
  );
}
