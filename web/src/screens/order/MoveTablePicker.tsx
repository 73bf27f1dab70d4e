// The move-table picker of the order screen: the empty tables of the last floor load, zone by
// zone. The core refuses a table that has become occupied since.

import { useStore } from "../../store/core";
import { Dialog } from "../../ui/Dialog";
import { EmptyState } from "../../ui/controls";
import { pickTransfer, toggleTransfer } from "../floor/floorActions";

export function MoveTablePicker() {
  const zones = useStore((s) => s.zones);
  const tableId = useStore((s) => s.tableId);
  const choices = zones
    .map((zone) => ({
      zone,
      tables: zone.tables.filter((t) => t.status === "EMPTY" && t.id !== tableId),
    }))
    .filter((entry) => entry.tables.length > 0);

  return (
    <Dialog title="Masayı taşı" subtitle="Boş masalardan birini seç" onClose={toggleTransfer}>
      {choices.length === 0 ? <EmptyState text="Boş masa yok." /> : null}
      {choices.map(({ zone, tables }) => (
        <section key={zone.id} className="picker-zone">
          <h3 className="picker-zone-title muted">{zone.name}</h3>
          <div className="picker-tables">
            {tables.map((table) => (
              <button
                key={table.id}
                type="button"
                className="btn"
                onClick={() => void pickTransfer(table.id)}
              >
                {table.name}
              </button>
            ))}
          </div>
        </section>
      ))}
    </Dialog>
  );
}
