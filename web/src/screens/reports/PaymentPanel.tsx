// The payments of a closed order with their correction and refund forms. At most one form is
// open; the parent keys the panel by the order, so another order starts it afresh. The core
// checks the rights and the manager's PIN; the panel only gathers them.

import { useState, type FormEvent } from "react";
import type { OrderDetails, Payment } from "../../api/types";
import { formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { Chips, dangerButtonClass } from "../../ui";
import { submitPanel } from "./dayEndActions";
import {
  canSubmit,
  correctionTargets,
  MANAGER_PIN_LABEL,
  managerPinInput,
  needsManagerPin,
  PAYMENT_METHOD_LABELS,
  paymentButtons,
  paymentMethodLabel,
  REASON_LABEL,
  REASON_MAX,
  refundAmount,
  REFUND_AMOUNT_LABEL,
  refundHint,
  refundPrefill,
  type PanelForm,
  type PanelMode,
} from "./paymentPanelLogic";

interface OpenForm {
  paymentId: number;
  mode: PanelMode;
}

export function PaymentPanel({
  details,
  onChanged,
}: {
  details: OrderDetails;
  onChanged: (details: OrderDetails) => void;
}) {
  const [open, setOpen] = useState<OpenForm | null>(null);
  return (
    <div className="payment-panel">
      {details.payments.map((payment) => (
        <div key={payment.id} className="payment-row">
          <div className="payment-row-head">
            <span className="payment-method">{paymentMethodLabel(payment.method)}</span>
            <span className="money">{formatMoney(payment.amount_kurus)}</span>
            {payment.refunded_kurus > 0 ? (
              <span className="tone-text-danger money">
                İade {formatMoney(payment.refunded_kurus)}
              </span>
            ) : null}
            <span className="payment-row-buttons">
              {paymentButtons(payment).map((mode) => (
                <button
                  key={mode}
                  type="button"
                  className={mode === "refund" ? dangerButtonClass : "btn"}
                  aria-expanded={open?.paymentId === payment.id && open.mode === mode}
                  onClick={() => setOpen({ paymentId: payment.id, mode })}
                >
                  {mode === "fix" ? "Yöntemi Düzelt" : "İade Et"}
                </button>
              ))}
            </span>
          </div>
          {open?.paymentId === payment.id ? (
            <PaymentForm
              key={open.mode}
              payment={payment}
              mode={open.mode}
              onCancel={() => setOpen(null)}
              onDone={(answer) => {
                setOpen(null);
                onChanged(answer);
              }}
            />
          ) : null}
        </div>
      ))}
    </div>
  );
}

function PaymentForm({
  payment,
  mode,
  onCancel,
  onDone,
}: {
  payment: Payment;
  mode: PanelMode;
  onCancel: () => void;
  onDone: (details: OrderDetails) => void;
}) {
  const role = useStore((s) => s.staff?.role ?? null);
  const [form, setForm] = useState<PanelForm>(() => ({
    mode,
    target: null,
    amountText: mode === "refund" ? refundPrefill(payment) : "",
    reason: "",
    pin: "",
    busy: false,
  }));
  const [error, setError] = useState<string | null>(null);
  const ready = canSubmit(form, role);

  async function submit(event?: FormEvent) {
    event?.preventDefault();
    if (!canSubmit(form, role)) return;
    setForm((f) => ({ ...f, busy: true }));
    const outcome = await submitPanel(payment.id, form, refundAmount(form.amountText));
    if ("details" in outcome) {
      onDone(outcome.details);
      return;
    }
    setError(outcome.error);
    setForm((f) => ({ ...f, busy: false, pin: "" }));
  }

  return (
    <form className="payment-form" onSubmit={(event) => void submit(event)}>
      {mode === "fix" ? (
        <Chips
          label="Doğru yöntem"
          options={correctionTargets(payment.method).map(
            (target) => [target, PAYMENT_METHOD_LABELS[target]] as const,
          )}
          value={form.target}
          onChange={(target) => setForm((f) => ({ ...f, target }))}
        />
      ) : (
        <>
          <input
            className="field"
            aria-label={REFUND_AMOUNT_LABEL}
            inputMode="decimal"
            value={form.amountText}
            onChange={(event) => setForm((f) => ({ ...f, amountText: event.target.value }))}
          />
          <p className="muted payment-hint">{refundHint(payment.method)}</p>
        </>
      )}
      <input
        className="field"
        placeholder={REASON_LABEL}
        aria-label={REASON_LABEL}
        maxLength={REASON_MAX}
        value={form.reason}
        onChange={(event) => setForm((f) => ({ ...f, reason: event.target.value }))}
      />
      {needsManagerPin(role) ? (
        <input
          className="field"
          type="password"
          inputMode="numeric"
          autoComplete="off"
          placeholder={MANAGER_PIN_LABEL}
          aria-label={MANAGER_PIN_LABEL}
          value={form.pin}
          onChange={(event) => setForm((f) => ({ ...f, pin: managerPinInput(event.target.value) }))}
        />
      ) : null}
      {error !== null ? (
        <p className="tone-text-danger" role="alert">
          {error}
        </p>
      ) : null}
      <div className="payment-form-buttons">
        <button type="button" className="btn" onClick={onCancel}>
          Vazgeç
        </button>
        <button
          type="submit"
          className={mode === "refund" ? dangerButtonClass : "btn primary"}
          disabled={!ready}
        >
          {mode === "fix" ? "Düzelt" : "İade Et"}
        </button>
      </div>
    </form>
  );
}
