// The screen that faces the guest at the till: the open order's lines, discount, what was paid
// and, in large digits, what is left; a greeting when there is no order or no connection.

import { useEffect, useState } from "react";
import { formatMoney } from "../format/money";
import { segment } from "./guestHttp";
import { DISPLAY_INTERVAL_MS, displayView, type DisplayPayload } from "./deviceLogic";
import { startPoller } from "./poll";

const MINUS = "\u2212";

// A sum taken off the total (the discount, what was paid), shown only when there is one.
function Deducted({ label, kurus }: { label: string; kurus: number }) {
  if (kurus <= 0) return null;
  return (
    <p className="display-sum">
      <span>{label}</span>
      <span className="num">
        {MINUS}
        {formatMoney(kurus)}
      </span>
    </p>
  );
}

export function CustomerDisplayPage({ displayKey }: { displayKey: string }) {
  const [payload, setPayload] = useState<DisplayPayload | null>(null);
  const [waiting, setWaiting] = useState(false);

  useEffect(
    () =>
      startPoller<DisplayPayload>({
        address: `/api/ekran/${segment(displayKey)}`,
        intervalMs: DISPLAY_INTERVAL_MS,
        apply: (outcome) => {
          if (outcome.ok) {
            setPayload(outcome.value);
            setWaiting(false);
          } else setWaiting(true);
        },
      }),
    [displayKey],
  );

  const view = displayView(payload, waiting);
  if (view.kind === "greeting") {
    return (
      <div className="display-page display-greeting">
        <h1 className="display-headline">{view.headline}</h1>
        <p className="display-line" role="status">
          {view.line}
        </p>
      </div>
    );
  }
  return (
    <div className="display-page">
      <h1 className="display-business">{view.heading}</h1>
      <ul className="display-lines">
        {view.lines.map((line, index) => (
          <li key={index} className="display-item">
            <span className="display-qty num">{line.quantity}×</span>
            <span className="display-name">{line.name}</span>
            <span className="num">{formatMoney(line.total_kurus)}</span>
          </li>
        ))}
      </ul>
      <div className="display-sums">
        <Deducted label="İndirim" kurus={view.discountKurus} />
        <Deducted label="Ödenen" kurus={view.paidKurus} />
        <p className="display-total">
          <span>Toplam</span>
          <span className="num">{formatMoney(view.remainingKurus)}</span>
        </p>
      </div>
    </div>
  );
}
