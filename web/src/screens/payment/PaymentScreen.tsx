// The payment screen ("Hesap al"), shown by the frame over the order screen while the store's
// `paymentOpen` is set. Its state is built fresh each time it opens: the frame mounts it anew.
// While it is open the store's order changes only through this screen's own answers.

import { useRef, useState } from "react";
import type { OrderItem, PaymentMethod } from "../../api/types";
import { formatMoney, parseMoney } from "../../format";
import { closePayment, showError } from "../../store/actions";
import { useStore } from "../../store/core";
import { Chips, Icon, IconButton, Keypad } from "../../ui";
import { addTip, giftBalance, pay, payGift } from "./paymentActions";
import {
  accountButton,
  afterPartialPayment,
  canAddPerson,
  changeText,
  canRemovePerson,
  changePersons,
  chooseMode,
  closePanel,
  derivePayment,
  giftBalanceAnswered,
  giftBalanceLabel,
  giftCodeGiven,
  giftPayEnabled,
  initialGiftForm,
  initialPaymentState,
  methodEnabled,
  MODE_CHIPS,
  paidItemIdsFor,
  parseTip,
  pressBack,
  pressClear,
  pressDigit,
  pressQuickAmount,
  QUICK_AMOUNTS_KURUS,
  quickAmountLabel,
  TIP_FORMAT_TEXT,
  togglePanel,
  toggleLine,
  typeGiftCode,
  type GiftForm,
  type PaymentFooter,
  type PaymentState,
  type PaymentView,
} from "./paymentLogic";
import "./payment.css";

const MODE_OPTIONS = MODE_CHIPS.map((chip) => [chip.value, chip.label] as const);

const PAYMENT_TITLE = "Hesap al";
const BACK_LABEL = "Adisyona dön";
const CASH_LABEL = "Nakit";

// The methods of the primary row; only cash may take more than the remainder.
const METHOD_BUTTONS: readonly { method: PaymentMethod; label: string; tone: string }[] = [
  { method: "CASH", label: CASH_LABEL, tone: "pay-cash" },
  { method: "CARD", label: "Kredi kartı", tone: "pay-card" },
  { method: "MEAL_CARD", label: "Yemek kartı", tone: "pay-meal" },
];

function footerText(footer: PaymentFooter): string {
  if (footer.kind === "change") return changeText(footer.kurus);
  if (footer.kind === "closes") return "Hesap kapanır";
  return `Kalan ${formatMoney(footer.kurus)}`;
}

export function PaymentScreen() {
  const details = useStore((s) => s.order);
  const [state, setPayState] = useState<PaymentState>(initialPaymentState);
  const [busy, setBusy] = useState(false);
  // A second tap can arrive before React has drawn the disabled buttons; the ref stops it.
  const inFlight = useRef(false);

  if (!details) return null;
  const view = derivePayment(details, state, busy);
  const update = (change: (current: PaymentState) => PaymentState) => setPayState(change);
  const account = accountButton(view.hasCustomer);

  // One payment at a time, whatever its way to the core; the answer is handled alike.
  async function settle(send: () => Promise<boolean | null>) {
    inFlight.current = true;
    setBusy(true);
    const result = await send();
    inFlight.current = false;
    setBusy(false);
    // After a refusal nothing changes, so that the same payment can be tried again.
    if (result === false) update(afterPartialPayment);
  }

  function payWith(method: PaymentMethod) {
    if (inFlight.current || !view.payable || !methodEnabled(view, method)) return;
    const amount = view.amountKurus;
    const lineIds = paidItemIdsFor(state);
    void settle(() => pay(amount, method, lineIds));
  }

  function payFromCard(code: string) {
    if (inFlight.current || !view.payable || !methodEnabled(view, "GIFT_CARD")) return;
    if (code.trim() === "") return;
    const amount = view.amountKurus;
    void settle(() => payGift(amount, code));
  }

  return (
    <div className="pay-screen" role="region" aria-label={PAYMENT_TITLE}>
      <div className={state.mode === "items" ? "pay-left selecting" : "pay-left"}>
        <div className="pay-title-row">
          <IconButton icon="back" label={BACK_LABEL} onClick={closePayment} />
          <h1 className="pay-title">{PAYMENT_TITLE}</h1>
        </div>
        <ul className="pay-lines">
          {view.live.map((line) => (
            <PaymentLine
              key={line.id}
              line={line}
              paid={view.paidIds.has(line.id)}
              selectable={state.mode === "items"}
              selected={state.selected.includes(line.id)}
              onToggle={() => update((s) => toggleLine(s, line.id, view.paidIds))}
            />
          ))}
        </ul>
      </div>

      <div className="pay-right">
        <Chips
          label="Ödeme biçimi"
          options={MODE_OPTIONS}
          value={state.mode}
          onChange={(mode) => update((s) => chooseMode(s, mode))}
        />

        <div className="pay-summary card">
          <span className="pay-headline">{view.headline}</span>
          <span className="pay-amount money">{formatMoney(view.amountKurus)}</span>
          <span
            className={view.footer.kind === "change" ? "pay-footer ok money" : "pay-footer money"}
          >
            {footerText(view.footer)}
          </span>
        </div>

        {state.mode === "split" ? (
          <div className="pay-split">
            <div className="pay-persons">
              <button
                type="button"
                className="btn icon-btn"
                aria-label="Kişi azalt"
                disabled={!canRemovePerson(state)}
                onClick={() => update((s) => changePersons(s, -1))}
              >
                <Icon name="minus" />
              </button>
              <span className="pay-person-count num">{state.persons} kişi</span>
              <button
                type="button"
                className="btn icon-btn"
                aria-label="Kişi artır"
                disabled={!canAddPerson(state)}
                onClick={() => update((s) => changePersons(s, 1))}
              >
                <Icon name="plus" />
              </button>
            </div>
            <p className="muted">Her ödemeden sonra kişi sayısı bir azalır.</p>
          </div>
        ) : null}

        {state.mode === "all" || state.mode === "amount" ? (
          <div className="pay-entry">
            <div className="pay-quick">
              <button
                type="button"
                className="btn"
                aria-pressed={state.mode === "all"}
                onClick={() => update((s) => chooseMode(s, "all"))}
              >
                Tam
              </button>
              {QUICK_AMOUNTS_KURUS.map((kurus) => (
                <button
                  key={kurus}
                  type="button"
                  className="btn"
                  aria-pressed={state.mode === "amount" && state.typedKurus === kurus}
                  onClick={() => update((s) => pressQuickAmount(s, kurus))}
                >
                  {quickAmountLabel(kurus)}
                </button>
              ))}
            </div>
            <Keypad
              onDigit={(digit) => update((s) => pressDigit(s, Number(digit)))}
              onClear={() => update(pressClear)}
              onBack={() => update(pressBack)}
            />
          </div>
        ) : null}

        {state.mode === "items" && state.selected.length === 0 ? (
          <p className="muted pay-pick-hint">Ödenecek ürünleri listeden seç.</p>
        ) : null}

        <div className="pay-bottom">
          {view.hasPendingLines ? (
            <p className="pay-warning">Gönderilmemiş ürünler hesap kapanınca mutfağa gider.</p>
          ) : null}

          {state.panel === "gift" ? <GiftPanel view={view} onPay={payFromCard} /> : null}
          {state.panel === "tip" ? (
            <TipPanel orderId={details.order.id} onDone={() => update(closePanel)} />
          ) : null}

          <div className="pay-extras">
            <button
              type="button"
              className="btn"
              title={account.hint}
              disabled={!view.accountEnabled}
              onClick={() => payWith("ACCOUNT")}
            >
              {account.label}
            </button>
            <button
              type="button"
              className="btn"
              aria-pressed={state.panel === "gift"}
              onClick={() => update((s) => togglePanel(s, "gift"))}
            >
              Hediye kartı
            </button>
            <button
              type="button"
              className="btn"
              aria-pressed={state.panel === "tip"}
              onClick={() => update((s) => togglePanel(s, "tip"))}
            >
              Bahşiş
            </button>
          </div>

          <div className="pay-methods">
            {METHOD_BUTTONS.map(({ method, label, tone }) => (
              <button
                key={method}
                type="button"
                className={`btn primary pay-method ${tone}`}
                disabled={!methodEnabled(view, method)}
                onClick={() => payWith(method)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}

interface PaymentLineProps {
  line: OrderItem;
  paid: boolean;
  selectable: boolean;
  selected: boolean;
  onToggle: () => void;
}

function PaymentLine({ line, paid, selectable, selected, onToggle }: PaymentLineProps) {
  const modifiers = line.modifiers.map((m) => m.modifier_name).join(", ");
  const body = (
    <>
      {selectable && !paid ? (
        <span className={selected ? "pay-check on" : "pay-check"} aria-hidden="true">
          {selected ? <Icon name="check" size={16} /> : null}
        </span>
      ) : null}
      <span className="pay-line-text">
        <span className="pay-line-name">
          <span className="num">{line.quantity}×</span> {line.product_name}
        </span>
        {modifiers !== "" ? <span className="pay-line-mods">{modifiers}</span> : null}
      </span>
      {paid ? (
        <span className="pay-line-paid">Ödendi</span>
      ) : (
        <span className="pay-line-total money">{formatMoney(line.line_total_kurus)}</span>
      )}
    </>
  );
  const className = paid ? "pay-line paid" : "pay-line";
  if (!selectable) {
    return (
      <li>
        <div className={className}>{body}</div>
      </li>
    );
  }
  return (
    <li>
      <button
        type="button"
        className={className}
        disabled={paid}
        aria-pressed={paid ? undefined : selected}
        onClick={onToggle}
      >
        {body}
      </button>
    </li>
  );
}

// The gift-card form: the code, its balance on request, and the payment from the card. The form
// is dropped when its panel closes, so a later opening starts empty.
function GiftPanel({ view, onPay }: { view: PaymentView; onPay: (code: string) => void }) {
  const [form, setForm] = useState<GiftForm>(initialGiftForm);
  const [asking, setAsking] = useState(false);

  async function askBalance() {
    const asked = form.code;
    setAsking(true);
    const balance = await giftBalance(asked);
    setAsking(false);
    if (balance !== null) setForm((current) => giftBalanceAnswered(current, asked, balance));
  }

  return (
    <form
      className="pay-panel card"
      onSubmit={(event) => {
        event.preventDefault();
        if (giftPayEnabled(view, form)) onPay(form.code);
      }}
    >
      <input
        className="field"
        aria-label="Hediye kartı kodu"
        placeholder="Kart kodu"
        autoCapitalize="characters"
        autoComplete="off"
        spellCheck={false}
        autoFocus
        value={form.code}
        onChange={(event) => {
          const text = event.target.value;
          setForm((current) => typeGiftCode(current, text));
        }}
      />
      <div className="pay-panel-buttons">
        <button
          type="button"
          className="btn money"
          disabled={asking || !giftCodeGiven(form)}
          onClick={() => void askBalance()}
        >
          {giftBalanceLabel(form)}
        </button>
        <button type="submit" className="btn" disabled={!giftPayEnabled(view, form)}>
          Karttan al
        </button>
      </div>
    </form>
  );
}

function TipPanel({ orderId, onDone }: { orderId: number; onDone: () => void }) {
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);

  async function book(method: "CASH" | "CARD") {
    const amount = parseTip(text, parseMoney);
    if (amount === null) {
      showError(TIP_FORMAT_TEXT);
      return;
    }
    setSending(true);
    const recorded = await addTip(orderId, amount, method);
    setSending(false);
    if (recorded) onDone();
  }

  return (
    <div className="pay-panel card">
      <input
        className="field"
        aria-label="Bahşiş tutarı"
        placeholder="Bahşiş (TL)"
        inputMode="decimal"
        autoFocus
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <div className="pay-panel-buttons">
        <button type="button" className="btn" disabled={sending} onClick={() => void book("CASH")}>
          {CASH_LABEL}
        </button>
        <button type="button" className="btn" disabled={sending} onClick={() => void book("CARD")}>
          Kart
        </button>
      </div>
    </div>
  );
}
