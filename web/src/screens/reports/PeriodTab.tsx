// The period tab ("Dönem"): the turnover of a span of days with its payment methods, refunds,
// discounts and comps, the tables by day, hour and product, and the CSV export. Load and export
// failures show only in its message line.

import { useEffect, useRef, useState } from "react";
import { api } from "../../api/commands";
import type { PeriodReport } from "../../api/types";
import { dayString } from "../../format";
import {
  failureText,
  getState,
  LOGIN_REQUIRED_TEXT,
  lockAfterLoginText,
  useStore,
} from "../../store/core";
import { RangeChips, RangeFields } from "../../ui";
import { Money, RankedTable, TakingsCard } from "./parts";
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
        <RangeChips
          presets={PERIOD_PRESETS}
          pressed={(preset) => periodPresetPressed(span, preset)}
          choose={(preset) => setSpan(preset.range(dayString(0)))}
        />
        <RangeFields range={span} onChange={setSpan} allowEmpty />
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
          <TakingsCard
            title="Dönem cirosu"
            takings={report}
            figures={[
              ["İade", report.refund_kurus],
              ["İndirim", report.discount_kurus],
              ["İkram", report.comp_kurus],
            ]}
          />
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
