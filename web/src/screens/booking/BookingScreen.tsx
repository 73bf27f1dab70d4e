// The reservations screen ("Rezervasyon"): one day's bookings and the waitlist, the form that
// adds or edits an entry, and the dialog that seats a guest at a free table.

import { memo, useState } from "react";
import type { OrderResult } from "../../api/types";
import { dayString, formatMinutes, formatTime } from "../../format";
import { useStore } from "../../store/core";
import { load, openOrderScreen } from "../../store/actions";
import { runModule, useModuleList } from "../../store/modules";
import { ConfirmButton, Dialog } from "../../ui";
import { Icon } from "../../ui/Icon";
import {
  bookingHeadline,
  CONFIRM_TEXT,
  isLate,
  NO_BOOKINGS_TEXT,
  NO_WAITLIST_TEXT,
  noShowLabel,
  noShowStatus,
  rowDetails,
  seatingCandidates,
  statusLabel,
  waitedMinutes,
  type ReservationKind,
  type ReservationRow,
  type TableChoice,
} from "./bookingLogic";
import { ReservationForm } from "./ReservationForm";
import "../delivery/delivery.css";
import "./booking.css";

export const BOOKING_POLL_MS = 15_000;

interface FormState {
  kind: ReservationKind;
  row: ReservationRow | null;
}

const RowTime = memo(function RowTime({ row }: { row: ReservationRow }) {
  const late = useStore((s) => row.kind === "BOOKING" && isLate(row, s.now));
  const waited = useStore((s) => (row.kind === "WAITLIST" ? waitedMinutes(row, s.now) : 0));
  if (row.kind === "WAITLIST")
    return <span className="booking-time num">{formatMinutes(waited)}</span>;
  return (
    <span className={late ? "booking-time num is-late" : "booking-time num"}>
      {formatTime(row.at)}
    </span>
  );
});

function ReservationLine({
  row,
  onEdit,
  onSeat,
  reload,
}: {
  row: ReservationRow;
  onEdit: () => void;
  onSeat: () => void;
  reload: () => Promise<void>;
}) {
  const waiting = row.status === "WAITING";
  const details = rowDetails(row);
  return (
    <li className={waiting ? "list-row booking-row" : "list-row booking-row is-done"}>
      <RowTime row={row} />
      <div className="booking-who">
        <span className="booking-name">
          {row.name} · {row.party} kişi
        </span>
        {details !== "" ? <span className="muted booking-details">{details}</span> : null}
      </div>
      {waiting ? (
        <div className="booking-buttons">
          <button type="button" className="btn" onClick={onEdit}>
            Düzenle
          </button>
          <ConfirmButton
            label={noShowLabel(row.kind)}
            confirmLabel={CONFIRM_TEXT}
            onConfirm={async () => {
              const answer = await runModule("reservation_status", {
                id: row.id,
                status: noShowStatus(row.kind),
              });
              if (answer !== undefined) await reload();
            }}
          />
          <button type="button" className="btn primary" onClick={onSeat}>
            Oturt
          </button>
        </div>
      ) : (
        <span className="muted booking-status">{statusLabel(row.status)}</span>
      )}
    </li>
  );
}

function SeatDialog({ row, onClose }: { row: ReservationRow; onClose: () => void }) {
  const zones = useStore((s) => s.zones);
  const tables: TableChoice[] = zones.flatMap((zone) =>
    zone.tables.map((t) => ({
      id: t.id,
      name: t.name,
      capacity: t.capacity,
      status: t.status,
      zoneName: zone.name,
    })),
  );
  const candidates = seatingCandidates(tables, row.party, row.table_id);

  async function seat(tableId: number) {
    const answer = await runModule<OrderResult>("seat_reservation", {
      id: row.id,
      table_id: tableId,
    });
    if (answer === undefined) return;
    onClose();
    openOrderScreen(answer.order, tableId);
    await load();
  }

  return (
    <Dialog
      title={`${row.name} · ${row.party} kişi`}
      subtitle="Boş masa seç"
      onClose={onClose}
      wide
    >
      <div className="seat-grid">
        {candidates.map((table) => (
          <button
            key={table.id}
            type="button"
            className="btn seat-table"
            aria-pressed={table.id === row.table_id}
            onClick={() => void seat(table.id)}
          >
            <span className="seat-table-name">{table.name}</span>
            <span className="muted">
              {table.zoneName} · {table.capacity} kişilik
            </span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}

function RowList({
  rows,
  emptyText,
  onEdit,
  onSeat,
  reload,
}: {
  rows: readonly ReservationRow[] | undefined;
  emptyText: string;
  onEdit: (row: ReservationRow) => void;
  onSeat: (row: ReservationRow) => void;
  reload: () => Promise<void>;
}) {
  if (rows === undefined) return <div className="card list-card" />;
  if (rows.length === 0) {
    return (
      <div className="card list-card">
        <p className="list-card-empty">{emptyText}</p>
      </div>
    );
  }
  return (
    <ul className="card list-card booking-list">
      {rows.map((row) => (
        <ReservationLine
          key={row.id}
          row={row}
          onEdit={() => onEdit(row)}
          onSeat={() => onSeat(row)}
          reload={reload}
        />
      ))}
    </ul>
  );
}

export function BookingScreen() {
  const [day, setDay] = useState(() => dayString(0));
  const [form, setForm] = useState<FormState | null>(null);
  const [seating, setSeating] = useState<ReservationRow | null>(null);
  const list = useModuleList<ReservationRow[]>(
    "reservations",
    { start: day, end: day },
    BOOKING_POLL_MS,
  );
  const rows = list.data;
  const bookings = rows?.filter((row) => row.kind === "BOOKING");
  const waitlist = rows?.filter((row) => row.kind === "WAITLIST");

  return (
    <div className="booking-screen">
      <header className="screen-head">
        <div>
          <h1 className="screen-title">Rezervasyon</h1>
          <p className="muted">{bookingHeadline(rows ?? [])}</p>
        </div>
        <div className="booking-actions">
          <input
            className="field"
            type="date"
            aria-label="Gün"
            value={day}
            onChange={(event) => {
              if (event.target.value !== "") setDay(event.target.value);
            }}
          />
          <button
            type="button"
            className="btn"
            onClick={() => setForm({ kind: "WAITLIST", row: null })}
          >
            Sıraya ekle
          </button>
          <button
            type="button"
            className="btn primary"
            onClick={() => setForm({ kind: "BOOKING", row: null })}
          >
            <Icon name="plus" />
            <span>Rezervasyon</span>
          </button>
        </div>
      </header>
      <section className="booking-section" aria-label="Rezervasyonlar">
        <h2 className="section-title">Rezervasyonlar</h2>
        <RowList
          rows={bookings}
          emptyText={NO_BOOKINGS_TEXT}
          onEdit={(row) => setForm({ kind: row.kind, row })}
          onSeat={setSeating}
          reload={list.reload}
        />
      </section>
      <section className="booking-section" aria-label="Bekleme listesi">
        <h2 className="section-title">Bekleme listesi</h2>
        <RowList
          rows={waitlist}
          emptyText={NO_WAITLIST_TEXT}
          onEdit={(row) => setForm({ kind: row.kind, row })}
          onSeat={setSeating}
          reload={list.reload}
        />
      </section>
      {form !== null ? (
        <ReservationForm
          kind={form.kind}
          row={form.row}
          shownDay={day}
          onClose={() => setForm(null)}
          onSaved={() => {
            setForm(null);
            void list.reload();
          }}
        />
      ) : null}
      {seating !== null ? <SeatDialog row={seating} onClose={() => setSeating(null)} /> : null}
    </div>
  );
}
