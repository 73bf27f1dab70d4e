// The kitchen board ("Mutfak"): the open tickets of one station or of all, polled every 2 s, as
// cards coloured by age. A tap on a line marks it ready (a second tap takes the mark back); a
// ticket closes when every open line is ready. The station and the sound switch belong to the
// device and live in browser storage.

import { useEffect, useRef, useState } from "react";
import { runModule, useModuleList } from "../../store/modules";
import { formatMinutes, minutesSince } from "../../format";
import { markTicketDone, printTicket } from "../../store/actions";
import { useStore } from "../../store/core";
import { Chips, EmptyState, Icon, IconButton } from "../../ui";
import { chime } from "./chime";
import { readPref, writePref } from "./devicePrefs";
import {
  ageTone,
  BOARD_HINT_TEXT,
  boardHeader,
  callBadge,
  cardSubline,
  hasNewTicket,
  KITCHEN_LABEL,
  linesToMark,
  NO_TICKETS_TEXT,
  parseStation,
  STATION_CHIPS,
  ticketIds,
  type BoardLine,
  type BoardRow,
  type Station,
} from "./kitchenLogic";
import "./kitchen.css";

const POLL_MS = 2000;
const PRINT_LABEL = "Fişi yazdır";
const STATION_OPTIONS = STATION_CHIPS.map((chip) => [chip.value, chip.label] as const);

interface ReadyAnswer {
  ticket_closed: boolean;
}

export function KitchenBoard() {
  const [station, setStation] = useState<Station>(() => parseStation(readPref("station", "")));
  const [soundOn, setSoundOn] = useState(() => readPref("kitchen-sound", "1") !== "0");
  const [lastClosed, setLastClosed] = useState<number | null>(null);
  // Tickets with a mark on its way. A second "Hepsi hazır" on a stale card would send the same
  // lines again and take their marks back, so a card waits for its answer before the next tap.
  const [working, setWorking] = useState<ReadonlySet<number>>(() => new Set());
  const workingRef = useRef(new Set<number>());
  const now = useStore((s) => s.now);
  const { data, reload } = useModuleList<BoardRow[]>("kitchen_board", { target: station }, POLL_MS);
  const rows = data ?? [];

  // The ids of the previous load; null until a load of the current station has been seen, so
  // the first load and a change of station never chime.
  const previousIds = useRef<Set<number> | null>(null);
  const soundRef = useRef(soundOn);
  soundRef.current = soundOn;

  useEffect(() => {
    if (!data) return;
    if (soundRef.current && hasNewTicket(previousIds.current, data)) chime("new");
    previousIds.current = ticketIds(data);
  }, [data]);

  function chooseStation(next: Station) {
    writePref("station", next);
    previousIds.current = null;
    setStation(next);
  }

  function toggleSound() {
    const next = !soundOn;
    writePref("kitchen-sound", next ? "1" : "0");
    setSoundOn(next);
    if (next) chime("new");
  }

  async function whileWorking(ticketId: number, action: () => Promise<void>) {
    if (workingRef.current.has(ticketId)) return;
    workingRef.current.add(ticketId);
    setWorking(new Set(workingRef.current));
    try {
      await action();
    } finally {
      workingRef.current.delete(ticketId);
      setWorking(new Set(workingRef.current));
    }
  }

  async function recall() {
    if (lastClosed === null) return;
    const ticketId = lastClosed;
    await whileWorking(ticketId, async () => {
      const answer = await runModule("kitchen_recall", { ticket_id: ticketId });
      if (answer !== undefined) setLastClosed(null);
      await reload();
    });
  }

  async function tapLine(row: BoardRow, line: BoardLine) {
    await whileWorking(row.id, async () => {
      const answer = await runModule<ReadyAnswer>("kitchen_item_ready", { id: line.id });
      if (answer?.ticket_closed) setLastClosed(row.id);
      await reload();
    });
  }

  async function allReady(row: BoardRow) {
    await whileWorking(row.id, async () => {
      const ids = linesToMark(row);
      for (const id of ids) {
        const answer = await runModule<ReadyAnswer>("kitchen_item_ready", { id });
        if (answer === undefined) break;
      }
      // A ticket whose lines are all ready or void already is closed directly.
      if (ids.length === 0) await markTicketDone(row.id);
      setLastClosed(row.id);
      await reload();
    });
  }

  const header = boardHeader(rows, now);

  return (
    <div className="kb-screen">
      <header className="kb-head">
        <div className="kb-titles">
          <h1 className="kb-title">{KITCHEN_LABEL}</h1>
          <p className="kb-count num">
            {header.openText}
            {header.lateText ? <span className="kb-late"> {header.lateText}</span> : null}
          </p>
        </div>
        <div className="kb-actions">
          {lastClosed !== null ? (
            <button
              type="button"
              className="btn"
              disabled={working.has(lastClosed)}
              onClick={() => void recall()}
            >
              Son fişi geri al
            </button>
          ) : null}
          <button type="button" className="btn" aria-pressed={soundOn} onClick={toggleSound}>
            {soundOn ? "Ses açık" : "Ses kapalı"}
          </button>
        </div>
        <Chips
          label="İstasyon"
          options={STATION_OPTIONS}
          value={station}
          onChange={chooseStation}
        />
      </header>

      {rows.length === 0 ? (
        <EmptyState text={NO_TICKETS_TEXT} />
      ) : (
        <div className="kb-cards">
          {rows.map((row) => (
            <TicketCard
              key={row.id}
              row={row}
              minutes={minutesSince(row.created_at, now)}
              busy={working.has(row.id)}
              onTapLine={(line) => void tapLine(row, line)}
              onAllReady={() => void allReady(row)}
            />
          ))}
        </div>
      )}
      <p className="kb-hint muted">{BOARD_HINT_TEXT}</p>
    </div>
  );
}

interface TicketCardProps {
  row: BoardRow;
  minutes: number;
  busy: boolean;
  onTapLine: (line: BoardLine) => void;
  onAllReady: () => void;
}

function TicketCard({ row, minutes, busy, onTapLine, onAllReady }: TicketCardProps) {
  const badge = callBadge(row);
  return (
    <article className="card kb-card">
      <header className={`kb-card-head ${ageTone(minutes)}`}>
        <div className="kb-card-place">
          {badge ? <span className="kb-badge">{badge}</span> : null}
          <span className="kb-place">{row.place_label}</span>
          <span className="kb-age num">{formatMinutes(minutes)}</span>
        </div>
        <p className="kb-subline">{cardSubline(row)}</p>
      </header>
      <ul className="kb-lines">
        {row.items.map((line) => {
          const isVoid = line.status === "VOID";
          const done = isVoid || line.is_ready;
          return (
            <li key={line.id}>
              <button
                type="button"
                className={line.is_ready && !isVoid ? "kb-line ready" : "kb-line"}
                disabled={isVoid || busy}
                aria-pressed={line.is_ready}
                onClick={() => onTapLine(line)}
              >
                <span className="kb-line-main">
                  <strong className="num">{line.quantity}×</strong>{" "}
                  <span className={done ? "kb-line-name struck" : "kb-line-name"}>
                    {line.product_name}
                  </span>
                  {isVoid ? <span className="kb-void"> İptal</span> : null}
                </span>
                {line.modifiers_text ? (
                  <span className="kb-line-mods">{line.modifiers_text}</span>
                ) : null}
                {line.note ? <span className="kb-line-note">{line.note}</span> : null}
                {line.is_ready ? (
                  <span className="kb-line-check" aria-hidden="true">
                    <Icon name="check" />
                  </span>
                ) : null}
              </button>
            </li>
          );
        })}
      </ul>
      <footer className="kb-card-foot">
        <IconButton icon="print" label={PRINT_LABEL} onClick={() => void printTicket(row.id)} />
        <button type="button" className="btn primary kb-all" disabled={busy} onClick={onAllReady}>
          <Icon name="check" />
          Hepsi hazır
        </button>
      </footer>
    </article>
  );
}
