// The discount dialog of the order: a manual discount on the whole order, as an amount or as a
// percentage that also covers lines added later; every role but the administrator confirms it
// with a manager's PIN.

import { useState } from "react";
import { formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { Chips, Dialog } from "../../ui";
import { applyDiscount } from "./discountActions";
import {
  canApplyDiscount,
  DISCOUNT_MODES,
  discountButtonLabel,
  discountRequest,
  initialDiscountMode,
  needsManagerPin,
  pinDigits,
  QUICK_PERCENTS,
  type DiscountMode,
} from "./discountLogic";

export function DiscountDialog({ onClose }: { onClose: () => void }) {
  const order = useStore((s) => s.order?.order ?? null);
  const role = useStore((s) => s.staff?.role ?? null);
  const [mode, setMode] = useState<DiscountMode>(() =>
    order ? initialDiscountMode(order) : "amount",
  );
  const [value, setValue] = useState("");
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);
  if (order === null) return null;
  const percent = mode === "percent";

  async function submit() {
    const request = discountRequest(mode, value, role, pin);
    if (request === null || busy) return;
    setBusy(true);
    const done = await applyDiscount(request.amountKurus, request.pin, request.percent);
    setBusy(false);
    if (done) onClose();
    else setPin("");
  }

  return (
    <Dialog
      title="İndirim"
      subtitle={`Kalan ${formatMoney(order.remaining_kurus)}`}
      onClose={onClose}
    >
      <form
        className="order-dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Chips
          label="İndirim türü"
          options={DISCOUNT_MODES}
          value={mode}
          onChange={(next) => {
            setMode(next);
            setValue("");
          }}
        />
        {percent ? (
          <div className="chips">
            {QUICK_PERCENTS.map((quick) => (
              <button
                key={quick}
                type="button"
                className="chip"
                onClick={() => setValue(String(quick))}
              >
                %{quick}
              </button>
            ))}
          </div>
        ) : null}
        <label className="field-wrap">
          <span className="field-label">
            {percent
              ? "İndirim oranı, sonradan eklenen ürünlere de uygulanır"
              : "İndirim tutarı (TL)"}
          </span>
          <input
            key={mode}
            className="field"
            inputMode="decimal"
            autoFocus
            placeholder={percent ? "10" : "0,00"}
            value={value}
            onChange={(event) => setValue(event.target.value)}
          />
        </label>
        {needsManagerPin(role) ? (
          <label className="field-wrap">
            <span className="field-label">Yönetici PIN</span>
            <input
              className="field"
              type="password"
              inputMode="numeric"
              autoComplete="off"
              value={pin}
              onChange={(event) => setPin(pinDigits(event.target.value))}
            />
          </label>
        ) : null}
        <button
          type="submit"
          className="btn primary"
          disabled={!canApplyDiscount(mode, value, role, pin) || busy}
        >
          {discountButtonLabel(mode, value)}
        </button>
      </form>
    </Dialog>
  );
}
