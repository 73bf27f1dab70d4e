// The live strips across the top of the staff application: the guests' requests from the QR
// table menu, the kitchen tickets ready to be picked up, and the incoming phone calls. Each
// polls its own list, hides while the list is empty and offers its answers per entry.

import { memo, useCallback, useRef, useState, type ReactNode } from "react";
import { formatMinutes, formatTime, minutesSince } from "../../format";
import { useStore } from "../../store/core";
import { useNarrowScreen } from "../../ui/narrow";
import { chime, type ChimeKind } from "../kitchen/chime";
import {
  CALLS_POLL_MS,
  callerLine,
  newArrivals,
  NOT_A_CUSTOMER_TEXT,
  QR_POLL_MS,
  READY_POLL_MS,
  readyCallPrefix,
  readyWhat,
  requestAnswers,
  requestLine,
  requestTotal,
  requestVerb,
  stripSummary,
  type GuestRequest,
  type IncomingCall,
  type ReadyTicket,
} from "./stripLogic";
import { answerRequest, deliveryForCall, dismissCall, pickReady } from "./stripActions";
import { useStripList } from "./useStripList";
import "./strips.css";

// A load handler that chimes when a load brings an id the previous one lacked.
function useArrivalChime<T>(kind: ChimeKind, idOf: (row: T) => number) {
  const seen = useRef<Set<number> | null>(null);
  const id = useRef(idOf);
  id.current = idOf;
  return useCallback(
    (rows: T[]) => {
      const { chime: arrived, seen: next } = newArrivals(seen.current, rows.map(id.current));
      seen.current = next;
      if (arrived) chime(kind);
    },
    [kind],
  );
}

const Age = memo(function Age({ since, suffix = "" }: { since: number; suffix?: string }) {
  const minutes = useStore((s) => minutesSince(since, s.now));
  return (
    <span className="num">
      {formatMinutes(minutes)}
      {suffix}
    </span>
  );
});

// A strip around its entries. On a phone it folds to one line, its name and how many entries it
// holds, and a tap opens it (another folds it again), so that the strips leave the screen its room;
// from tablet width up the entries always show.
function StripFrame({
  label,
  tone,
  count,
  children,
}: {
  label: string;
  tone: string;
  count: number;
  children: ReactNode;
}) {
  const narrow = useNarrowScreen();
  const [open, setOpen] = useState(false);
  return (
    <section className={narrow ? `strip ${tone} foldable` : `strip ${tone}`} aria-label={label}>
      {narrow ? (
        <button
          type="button"
          className="fold-toggle"
          aria-expanded={open}
          onClick={() => setOpen((shown) => !shown)}
        >
          {stripSummary(label, count)}
        </button>
      ) : null}
      {narrow && !open ? null : <ul className="strip-list">{children}</ul>}
    </section>
  );
}

// The entries of each strip, drawn from their rows; the strips below load the rows and answer.

export function QrRequestList({
  rows,
  onAnswer,
}: {
  rows: readonly GuestRequest[];
  onAnswer: (request: GuestRequest, accept: boolean) => void;
}) {
  if (rows.length === 0) return null;
  return (
    <StripFrame label="Masa istekleri" tone="strip-qr" count={rows.length}>
      {rows.map((request) => (
        <li key={request.id} className="strip-entry">
          <div className="strip-text">
            <p>
              <strong>{request.table_name}</strong> {requestVerb(request.kind)} ·{" "}
              <Age since={request.created_at} />
            </p>
            {request.kind === "ORDER" && request.item_details.length > 0 ? (
              <>
                {request.item_details.map((line, at) => (
                  <p key={at} className="strip-line">
                    {requestLine(line)}
                  </p>
                ))}
                <p className="strip-total money">{requestTotal(request.total)}</p>
              </>
            ) : null}
            {request.note ? <p className="strip-warn">{request.note}</p> : null}
          </div>
          <div className="strip-buttons">
            {requestAnswers(request.kind).map((choice) => (
              <button
                key={choice.label}
                type="button"
                className={choice.primary ? "btn primary" : "btn"}
                onClick={() => onAnswer(request, choice.accept)}
              >
                {choice.label}
              </button>
            ))}
          </div>
        </li>
      ))}
    </StripFrame>
  );
}

export function ReadyList({
  rows,
  onPick,
}: {
  rows: readonly ReadyTicket[];
  onPick: (ticket: ReadyTicket) => void;
}) {
  if (rows.length === 0) return null;
  return (
    <StripFrame label="Hazır siparişler" tone="strip-ready" count={rows.length}>
      {rows.map((ticket) => (
        <li key={ticket.ticket_id} className="strip-entry">
          <p className="strip-text">
            {readyCallPrefix(ticket)}
            <strong>{ticket.place_label}</strong>{" "}
            <span className="strip-ok">{readyWhat(ticket.printer_target)} hazır</span> ·{" "}
            <Age since={ticket.done_at} suffix=" önce" />
          </p>
          <div className="strip-buttons">
            <button type="button" className="btn primary" onClick={() => onPick(ticket)}>
              Aldım
            </button>
          </div>
        </li>
      ))}
    </StripFrame>
  );
}

export function CallList({
  rows,
  onDismiss,
  onDelivery,
}: {
  rows: readonly IncomingCall[];
  onDismiss: (call: IncomingCall) => void;
  onDelivery: (call: IncomingCall) => void;
}) {
  if (rows.length === 0) return null;
  return (
    <StripFrame label="Gelen aramalar" tone="strip-calls" count={rows.length}>
      {rows.map((call) => (
        <li key={call.id} className="strip-entry">
          <div className="strip-text">
            <p>
              <strong>{callerLine(call.phone)}</strong> ·{" "}
              <span className="num">{formatTime(call.created_at)}</span>
            </p>
            <p>
              {call.customer ? (
                <>
                  <strong>{call.customer.name}</strong>
                  {call.customer.address ? ` · ${call.customer.address}` : null}
                  {call.customer.note ? (
                    <span className="strip-warn"> · {call.customer.note}</span>
                  ) : null}
                </>
              ) : (
                NOT_A_CUSTOMER_TEXT
              )}
            </p>
            {call.last_order ? (
              <p className="muted">Son sipariş: {call.last_order.summary}</p>
            ) : null}
          </div>
          <div className="strip-buttons">
            <button type="button" className="btn" onClick={() => onDismiss(call)}>
              Kapat
            </button>
            <button type="button" className="btn primary" onClick={() => onDelivery(call)}>
              Paket aç
            </button>
          </div>
        </li>
      ))}
    </StripFrame>
  );
}

const noChime = () => undefined;

function QrRequestStrip() {
  const list = useStripList<GuestRequest>("qr_requests", QR_POLL_MS, noChime);
  return (
    <QrRequestList
      rows={list.rows ?? []}
      onAnswer={(request, accept) => void answerRequest(request, accept, list.reload)}
    />
  );
}

function ReadyStrip() {
  const onLoad = useArrivalChime<ReadyTicket>("ready", (ticket) => ticket.ticket_id);
  const list = useStripList<ReadyTicket>("ready_list", READY_POLL_MS, onLoad);
  return (
    <ReadyList
      rows={list.rows ?? []}
      onPick={(ticket) => void pickReady(ticket.ticket_id, list.reload)}
    />
  );
}

function CallStrip() {
  const onLoad = useArrivalChime<IncomingCall>("new", (call) => call.id);
  const list = useStripList<IncomingCall>("calls", CALLS_POLL_MS, onLoad);
  return (
    <CallList
      rows={list.rows ?? []}
      onDismiss={(call) => void dismissCall(call.id, list.reload)}
      onDelivery={(call) => deliveryForCall(call)}
    />
  );
}

// The strips in their order; none while the application is locked.
export function LiveStrips() {
  const locked = useStore((s) => s.pinLocked);
  const qrMenu = useStore((s) => s.modules?.qr_menu === true);
  const onKitchen = useStore((s) => s.screen === "kitchen");
  if (locked) return null;
  return (
    <>
      {qrMenu ? <QrRequestStrip /> : null}
      {onKitchen ? null : <ReadyStrip />}
      <CallStrip />
    </>
  );
}
