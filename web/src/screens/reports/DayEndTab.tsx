// The day-end tab ("Gün sonu"): the chosen day's turnover and payment methods, the VAT lines, the
// closed orders with a look into each (reprint, payment correction and refund), the best sellers
// and the latest activity records, and the Z report. Times of day here follow the device's own
// zone. It loads when shown and again when the day, the member or a change below asks for it;
// it never polls.

import { useEffect, useRef, useState } from "react";
import type { OrderDetails } from "../../api/types";
import { dayString, formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { Section } from "../../ui";
import {
  loadDayEnd,
  openClosedOrder,
  printZReport,
  reprintReceipt,
  type DayEndData,
} from "./dayEndActions";
import { TakingsCard } from "./parts";
import { PaymentPanel } from "./PaymentPanel";
import { activityRow, deviceClockTime, openedLines, shownActivity } from "./reportsLogic";

export function DayEndTab() {
  const [day, setDay] = useState(() => dayString(0));
  const [data, setData] = useState<DayEndData | null>(null);
  const [opened, setOpened] = useState<OrderDetails | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [reloads, setReloads] = useState(0);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const generation = useRef(0);

  useEffect(() => {
    generation.current += 1;
    if (staffId === null || locked) return;
    const asked = generation.current;
    void loadDayEnd(day).then((answer) => {
      if (answer !== undefined && asked === generation.current) setData(answer);
    });
  }, [day, staffId, locked, reloads]);

  // Leaving the tab makes every answer still on its way stale.
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  function chooseDay(next: string) {
    // An emptied field keeps the day shown: a report always has a day.
    if (next === "" || next === day) return;
    setOpened(null);
    setDay(next);
  }

  async function openOrder(orderId: number) {
    const details = await openClosedOrder(orderId);
    if (details !== undefined) setOpened(details);
  }

  async function print(run: () => Promise<string | null>) {
    const text = await run();
    if (text !== null) setMessage(text);
  }

  const summary = data?.summary ?? null;
  const activity = data ? shownActivity(data.logs) : [];

  return (
    <div className="report-tab">
      <div className="report-toolbar">
        <input
          className="field report-day"
          type="date"
          aria-label="Rapor günü"
          value={day}
          onChange={(event) => chooseDay(event.target.value)}
        />
        <button type="button" className="btn" onClick={() => void print(() => printZReport(day))}>
          Z Yazdır
        </button>
      </div>
      {message !== null ? (
        <p className="report-message" role="status">
          {message}
        </p>
      ) : null}

      {summary ? (
        <TakingsCard
          title="Günlük ciro"
          takings={summary}
          figures={[
            ["Açık hesaplar", summary.open_remaining_kurus],
            ["İndirim", summary.discount_kurus],
            ["İkram", summary.comp_kurus],
            ["İade", summary.refund_kurus],
            ["Kasa farkı", summary.cash_difference_kurus],
          ]}
        />
      ) : null}

      <Section title="KDV" hint="Fiyata dahil KDV. İndirim satırlara dağıtılır.">
        {summary ? (
          <div className="card report-list">
            {summary.vat_lines.length === 0 ? (
              <p className="muted report-empty">Bu gün kapanan KDV yok.</p>
            ) : (
              summary.vat_lines.map((line) => (
                <div key={line.rate} className="report-row">
                  <span className="strong">KDV %{line.rate}</span>
                  <span className="muted money">KDV {formatMoney(line.vat_kurus)}</span>
                  <span className="muted money">Matrah {formatMoney(line.net_kurus)}</span>
                  <span className="report-row-end money">{formatMoney(line.gross_kurus)}</span>
                </div>
              ))
            )}
          </div>
        ) : null}
      </Section>

      <Section title="Kapanan adisyonlar">
        {data ? (
          <div className="card report-list">
            {data.closed.length === 0 ? (
              <p className="muted report-empty">Bu gün kapanan adisyon yok.</p>
            ) : (
              data.closed.map((order) => (
                <button
                  key={order.id}
                  type="button"
                  className="report-row report-row-button"
                  aria-pressed={opened?.order.id === order.id}
                  onClick={() => void openOrder(order.id)}
                >
                  <span className="num muted">{deviceClockTime(order.closed_at)}</span>
                  <span className="strong">{order.label}</span>
                  <span className="muted">No {order.id}</span>
                  {order.refunded_kurus > 0 ? (
                    <span className="tone-text-danger money">
                      İade {formatMoney(order.refunded_kurus)}
                    </span>
                  ) : null}
                  <span className="report-row-end money">{formatMoney(order.paid_kurus)}</span>
                </button>
              ))
            )}
          </div>
        ) : null}
        {opened ? (
          <OpenedOrder
            details={opened}
            onChanged={(details) => {
              setOpened(details);
              setReloads((count) => count + 1);
            }}
            onPrint={() => void print(() => reprintReceipt(opened.order.id))}
          />
        ) : null}
      </Section>

      <div className="report-columns">
        <Section title="En çok satanlar">
          {summary ? (
            <div className="card report-list">
              {summary.top_products.length === 0 ? (
                <p className="muted report-empty">Bu gün kapanan satış yok.</p>
              ) : (
                summary.top_products.map((product, index) => (
                  <div key={`${product.product_id}-${index}`} className="report-row">
                    <span className="num muted">{index + 1}</span>
                    <span className="strong">{product.product_name}</span>
                    <span className="muted">{product.quantity} adet</span>
                    <span className="report-row-end money">{formatMoney(product.total_kurus)}</span>
                  </div>
                ))
              )}
            </div>
          ) : null}
        </Section>
        <Section title="İşlem kayıtları">
          {data ? (
            <div className="card report-list">
              {activity.length === 0 ? (
                <p className="muted report-empty">Kayıt yok.</p>
              ) : (
                activity.map((entry) => {
                  const row = activityRow(entry);
                  return (
                    <div
                      key={entry.id}
                      className={
                        row.danger ? "report-row tone-text-danger" : "report-row tone-text-warn"
                      }
                    >
                      <span className="num">{deviceClockTime(entry.created_at)}</span>
                      {row.parts.map((part, index) => (
                        <span key={index}>{part}</span>
                      ))}
                      <span className="report-row-end money">
                        {row.amount !== null ? formatMoney(row.amount) : ""}
                      </span>
                      {row.byLine !== null ? (
                        <span className="report-row-sub muted">{row.byLine}</span>
                      ) : null}
                    </div>
                  );
                })
              )}
            </div>
          ) : null}
        </Section>
      </div>
    </div>
  );
}

function OpenedOrder({
  details,
  onChanged,
  onPrint,
}: {
  details: OrderDetails;
  onChanged: (details: OrderDetails) => void;
  onPrint: () => void;
}) {
  return (
    <div className="opened-order" aria-label={`Adisyon ${details.order.id}`}>
      {openedLines(details.items).map((line) => (
        <div key={line.id} className="opened-line">
          <span>{line.text}</span>
          <span className="money">{formatMoney(line.total)}</span>
        </div>
      ))}
      {details.order.discount_kurus > 0 ? (
        <p className="tone-text-warn money">İndirim {formatMoney(details.order.discount_kurus)}</p>
      ) : null}
      <PaymentPanel key={details.order.id} details={details} onChanged={onChanged} />
      <button type="button" className="btn opened-print" onClick={onPrint}>
        Yeniden yazdır
      </button>
    </div>
  );
}
