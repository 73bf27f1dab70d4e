// The cash sheet ("Kasa"): opens the drawer session with a float and closes it with the counted
// cash, records money put in or taken out with a reason, and opens the drawer by hand. The frame
// shows it while the store's `cashOpen` is set and the application is not locked; its form texts
// and lists live only while it is shown.

import { useEffect, useState } from "react";
import { api } from "../../api/commands";
import { runModule } from "../../store/modules";
import type { CashMove } from "../../api/types";
import { formatMoney, MONEY_HINT } from "../../format";
import { closeCashSheet, showNotice } from "../../store/actions";
import {
  failureText,
  getState,
  LOGIN_REQUIRED_TEXT,
  lockAfterLoginText,
  setState,
  useStore,
} from "../../store/core";
import { Chips, Dialog, TextInput } from "../../ui";
import { closeCash, openCash } from "./cashActions";
import {
  CLOSED_SUBTITLE,
  closeConfirmation,
  DRAWER_OPENED_TEXT,
  handlesCash,
  isSessionOpen,
  MOVE_CHIPS,
  MOVE_FAILED_TEXT,
  moveAmount,
  moveLabel,
  moveRecordedText,
  MOVES_FAILED_TEXT,
  MOVES_LIMIT,
  sessionAmount,
  sheetTitle,
  WAITER_CASH_TEXT,
  type MoveKind,
} from "./cashLogic";
import { ShiftPanel } from "./ShiftPanel";
import "./cash.css";

const MOVE_OPTIONS = MOVE_CHIPS.map((chip) => [chip.value, chip.label] as const);

// A failure that stays inside the sheet still locks the application on the login text, which is
// never shown.
function sheetFailure(failure: unknown, fallback: string): string | null {
  const text = failureText(failure, fallback);
  if (text === LOGIN_REQUIRED_TEXT) {
    lockAfterLoginText();
    return null;
  }
  return text;
}

export function CashSheet() {
  const cash = useStore((s) => s.cash);
  const role = useStore((s) => s.staff?.role ?? null);
  const open = isSessionOpen(cash);
  const manages = handlesCash(role);
  const [confirmation, setConfirmation] = useState<string | null>(null);
  const [moveMessage, setMoveMessage] = useState<string | null>(null);

  // The close's confirmation is about the session that closed: it goes once a session is open
  // again, whether this sheet or another device opened it.
  useEffect(() => {
    if (open) setConfirmation(null);
  }, [open]);

  async function openDrawer() {
    const answer = await runModule("open_drawer");
    if (answer !== undefined) showNotice(DRAWER_OPENED_TEXT);
  }

  return (
    <Dialog
      title={sheetTitle(cash)}
      subtitle={open ? undefined : CLOSED_SUBTITLE}
      onClose={closeCashSheet}
    >
      <div className="cash-body">
        {open && cash.session ? (
          <div className="cash-tiles">
            <div className="card cash-tile">
              <span className="cash-tile-label">Açılış</span>
              <span className="cash-tile-value money">
                {formatMoney(cash.session.opening_float_kurus)}
              </span>
            </div>
            <div className="card cash-tile">
              <span className="cash-tile-label">Beklenen nakit</span>
              <span className="cash-tile-value money">
                {formatMoney(cash.expected_cash_kurus ?? 0)}
              </span>
            </div>
          </div>
        ) : null}

        {confirmation ? <p className="cash-confirmation">{confirmation}</p> : null}

        {manages ? (
          <>
            <SessionForm open={open} onClosed={setConfirmation} />
            {open ? (
              <CashMoves
                expected={cash.expected_cash_kurus}
                message={moveMessage}
                setMessage={setMoveMessage}
              />
            ) : null}
          </>
        ) : (
          <p className="muted">{WAITER_CASH_TEXT}</p>
        )}

        <ShiftPanel />

        {open ? (
          <button type="button" className="btn cash-drawer" onClick={() => void openDrawer()}>
            Para çekmecesini aç
          </button>
        ) : null}
      </div>
    </Dialog>
  );
}

function SessionForm({ open, onClosed }: { open: boolean; onClosed: (text: string) => void }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const amount = sessionAmount(text);

  async function submit() {
    if (amount === null || busy) return;
    setBusy(true);
    if (open) {
      const difference = await closeCash(amount);
      if (difference !== null) {
        onClosed(closeConfirmation(difference));
        setText("");
      }
    } else if (await openCash(amount)) {
      setText("");
    }
    setBusy(false);
  }

  return (
    <form
      className="cash-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <TextInput
        label={open ? "Sayılan nakit" : "Açılış tutarı"}
        inputMode="decimal"
        placeholder={MONEY_HINT}
        value={text}
        onChange={setText}
      />
      <button type="submit" className="btn primary" disabled={amount === null || busy}>
        {open ? "Kasayı Kapat" : "Kasayı Aç"}
      </button>
    </form>
  );
}

interface CashMovesProps {
  expected: number | null;
  message: string | null;
  setMessage: (text: string | null) => void;
}

function CashMoves({ expected, message, setMessage }: CashMovesProps) {
  const [kind, setKind] = useState<MoveKind>("OUT");
  const [amountText, setAmountText] = useState("");
  const [reason, setReason] = useState("");
  const [busy, setBusy] = useState(false);
  const [moves, setMoves] = useState<CashMove[]>([]);
  const amount = moveAmount(amountText, reason);

  // Reloaded whenever the expected cash changes: after each move and each payment the sheet sees.
  useEffect(() => {
    let current = true;
    api
      .cashMoves(MOVES_LIMIT, getState().staff?.id ?? null)
      .then((list) => {
        if (current) setMoves(list);
      })
      .catch((failure: unknown) => {
        const text = sheetFailure(failure, MOVES_FAILED_TEXT);
        if (current && text !== null) setMessage(text);
      });
    return () => {
      current = false;
    };
  }, [expected, setMessage]);

  async function record() {
    if (amount === null || busy) return;
    setBusy(true);
    try {
      const cash = await api.cashMove(kind, amount, reason, getState().staff?.id ?? null);
      setState({ cash });
      setAmountText("");
      setReason("");
      setMessage(moveRecordedText(kind));
    } catch (failure) {
      const text = sheetFailure(failure, MOVE_FAILED_TEXT);
      if (text !== null) setMessage(text);
    }
    setBusy(false);
  }

  return (
    <section className="cash-moves">
      <Chips label="Hareket türü" options={MOVE_OPTIONS} value={kind} onChange={setKind} />
      <div className="cash-move-fields">
        <input
          className="field"
          aria-label="Tutar"
          placeholder="Tutar"
          inputMode="decimal"
          value={amountText}
          onChange={(event) => setAmountText(event.target.value)}
        />
        <input
          className="field"
          aria-label="Gerekçe"
          placeholder="Gerekçe"
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
      </div>
      <button
        type="button"
        className="btn"
        disabled={amount === null || busy}
        onClick={() => void record()}
      >
        Hareketi kaydet
      </button>
      {message ? <p className="cash-message">{message}</p> : null}
      {moves.length > 0 ? (
        <ul className="cash-move-list card">
          {moves.map((move) => (
            <li key={move.id} className="list-row cash-move">
              <span className={move.kind === "IN" ? "cash-move-kind in" : "cash-move-kind out"}>
                {moveLabel(move.kind)}
              </span>
              <span className="cash-move-reason">{move.reason}</span>
              <span className="money">{formatMoney(move.amount_kurus)}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}
