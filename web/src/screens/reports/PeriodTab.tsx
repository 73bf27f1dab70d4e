// The period tab ("Dönem"): the turnover of a span of days with its payment methods, refunds,
// discounts and comps, the tables by day, hour and product, and the CSV export. Load and export
// failures show only in its message line.

import { useEffect, useRef, useState } from "react";
import { api } from "../../api/commands";
import type { PeriodReport } from "../../api/types";
import { dayString, formatMoney } from "../../format";
import {
  failureText,
  getState,
  LOGIN_REQUIRED_TEXT,
  lockAfterLoginText,
  useStore,
} from "../../store/core";
import { Field } from "../../ui";
import { FigureRow, Money, PaymentMethodBreakdown, RankedTable } from "./parts";
import {
  EXPORT_FAILED_TEXT,
  hourLabel,
  initialPeriod,
  newestFirst,
  PERIOD_FAILED_TEXT,
  PERIOD_PRESETS,
  periodDayLabel,
  periodPresetPressed,
  SAVED_PREFIX,
  spanComplete,
  type PeriodSpan,
} from "./periodLogic";

// The message for a failure; null when the login text locked the application.
function messageFor(failure: unknown, fallback: string): string | null {
  const text = failureText(failure, fallback);
  if (text !== LOGIN_REQUIRED_TEXT) return text;
  lockAfterLoginText();
  return null;
}

export function PeriodTab() {
  const [span, setSpan] = useState<PeriodSpan>(() => initialPeriod());
  const [report, setReport] = useState<PeriodReport | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const generation = useRef(0);

  useEffect(() => {
    generation.current += 1;
    setReport(null);
    setMessage(null);
    if (!spanComplete(span) || staffId === null || locked) return;
    const asked = generation.current;
    api.periodReport(span.start, span.end, staffId).then(
      (answer) => {
        if (asked === generation.current) setReport(answer);
      },
      (failure: unknown) => {
        if (asked !== generation.current) return;
        setMessage(messageFor(failure, PERIOD_FAILED_TEXT));
      },
    );
  }, [span, staffId, locked]);

  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  async function exportCsv() {
    try {
      const saved = await api.exportPeriod(span.start, span.end, getState().staff?.id ?? null);
      setMessage(SAVED_PREFIX + saved);
    } catch (failure) {
      setMessage(messageFor(failure, EXPORT_FAILED_TEXT));
    }
  }

  return (
    <div className="report-tab">
      <div className="report-toolbar">
        <div className="chips">
          {PERIOD_PRESETS.map((preset) => {
            const pressed = periodPresetPressed(span, preset);
            return (
              <button
                key={preset.label}
                type="button"
                className={pressed ? "chip on" : "chip"}
                aria-pressed={pressed}
                onClick={() => setSpan(preset.range(dayString(0)))}
              >
                {preset.label}
              </button>
            );
          })}
        </div>
        <Field label="Başlangıç">
          <input
            className="field"
            type="date"
            value={span.start}
            onChange={(event) => setSpan({ ...span, start: event.target.value })}
          />
        </Field>
        <Field label="Bitiş">
          <input
            className="field"
            type="date"
            value={span.end}
            onChange={(event) => setSpan({ ...span, end: event.target.value })}
          />
        </Field>
        <button
          type="button"
          className="btn report-toolbar-end"
          disabled={report === null}
          onClick={() => void exportCsv()}
        >
          Excel'e Aktar
        </button>
      </div>
      {message !== null ? (
        <p className="report-message report-message-warn" role="status">
          {message}
        </p>
      ) : null}

      {report ? (
        <>
          <div className="card report-summary">
            <span className="muted">Dönem cirosu</span>
            <span className="report-big money">{formatMoney(report.total_kurus)}</span>
            <span className="muted">
              {report.closed_order_count} adisyon, ortalama{" "}
              {formatMoney(report.average_ticket_kurus)}
            </span>
            <PaymentMethodBreakdown
              cash={report.cash_kurus}
              card={report.card_kurus}
              mealCard={report.meal_card_kurus}
              account={report.account_kurus}
              giftCard={report.gift_card_kurus}
              online={report.online_kurus}
            />
            <FigureRow
              figures={[
                ["İade", report.refund_kurus],
                ["İndirim", report.discount_kurus],
                ["İkram", report.comp_kurus],
              ]}
            />
          </div>
          <div className="report-columns">
            <RankedTable
              title="Günler"
              header={["Gün", "Adisyon", "Ciro"]}
              rows={newestFirst(report.days).map((day) => ({
                key: day.date,
                cells: [
                  periodDayLabel(day.date),
                  day.order_count,
                  <Money kurus={day.total_kurus} />,
                ],
                weight: day.total_kurus,
              }))}
            />
            <div className="report-stack">
              <RankedTable
                title="Saatler"
                header={["Saat", "Adisyon", "Satış"]}
                rows={report.hours.map((hour) => ({
                  key: String(hour.hour),
                  cells: [
                    hourLabel(hour.hour),
                    hour.order_count,
                    <Money kurus={hour.total_kurus} />,
                  ],
                  weight: hour.total_kurus,
                }))}
                emptyText="Bu dönemde kapanan adisyon yok."
              />
              <RankedTable
                title="Ürünler"
                header={["Ürün", "Adet", "Tutar"]}
                rows={report.products.map((product, index) => ({
                  key: `${product.product_name}-${index}`,
                  cells: [
                    product.product_name,
                    product.quantity,
                    <Money kurus={product.total_kurus} />,
                  ],
                }))}
                emptyText="Bu dönemde satış yok."
              />
            </div>
          </div>
        </>
      ) : null}
    </div>
  );
}
