// The tables ("Masalar"): the zones as chips, the form that adds a table to the chosen zone, and
// the zone's tables, of which an empty one can be deleted after a confirmation.

import { useState } from "react";
import type { FloorTable } from "../../api/types";
import {
  Chips,
  ChipsField,
  TextInput,
  buttonClass,
  dangerButtonClass,
  primaryButtonClass,
} from "../../ui";
import { keptZoneId } from "../../store/core";
import { createTable, removeTable } from "../../store/actions";
import type { AdminPageProps } from "./adminTabs";

const CAPACITIES = [
  [2, "2"],
  [4, "4"],
  [6, "6"],
] as const;

export function tableStatusText(table: FloorTable): string {
  return `${table.capacity} kişilik · ${table.status === "EMPTY" ? "Boş" : "Dolu"}`;
}

export function TablesPage({ zones }: AdminPageProps) {
  const [chosenZone, setChosenZone] = useState<number | null>(null);
  const [name, setName] = useState("");
  const [capacity, setCapacity] = useState(4);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<number | null>(null);
  const zoneId = keptZoneId(zones, chosenZone);
  const zone = zones.find((entry) => entry.id === zoneId) ?? null;

  const add = async () => {
    if (busy || zoneId === null) return;
    setBusy(true);
    if (await createTable(zoneId, name, capacity)) setName("");
    setBusy(false);
  };

  const remove = async (tableId: number) => {
    setBusy(true);
    await removeTable(tableId);
    setBusy(false);
    setConfirming(null);
  };

  return (
    <div className="admin-list">
      <Chips
        label="Bölüm"
        options={zones.map((entry) => [entry.id, entry.name] as const)}
        value={zoneId}
        onChange={setChosenZone}
      />
      <form
        className="card admin-form admin-inline-form"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <TextInput label="Masa adı" placeholder="Masa adı" value={name} onChange={setName} />
        <ChipsField label="Kişi" options={CAPACITIES} value={capacity} onChange={setCapacity} />
        <button type="submit" className={primaryButtonClass} disabled={busy}>
          Masa ekle
        </button>
      </form>
      <div className="admin-grid">
        {(zone?.tables ?? []).map((table) => (
          <div key={table.id} className="card admin-tile">
            <strong>{table.name}</strong>
            <span className="muted">{tableStatusText(table)}</span>
            {confirming === table.id ? (
              <div className="admin-actions">
                <button type="button" className={buttonClass} onClick={() => setConfirming(null)}>
                  Vazgeç
                </button>
                <button
                  type="button"
                  className={dangerButtonClass}
                  disabled={busy}
                  onClick={() => void remove(table.id)}
                >
                  Evet, sil
                </button>
              </div>
            ) : (
              <button
                type="button"
                className={buttonClass}
                disabled={table.status !== "EMPTY" || busy}
                onClick={() => setConfirming(table.id)}
              >
                Masayı sil
              </button>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}
