// The deliveries screen ("Paket servis"): the delivery orders in their states, side by side on
// wide screens and stacked on narrow ones, with the courier choice and the next step on each
// card, and the form that opens a new delivery order.

import { memo, useState } from "react";
import { formatMinutes, formatMoney, formatTime, minutesSince } from "../../format";
import { useStore } from "../../store/core";
import { runModule, useModuleList } from "../../store/modules";
import type { OrderResult } from "../../api/types";
import { Icon } from "../../ui/Icon";
import { openTakeaway } from "../floor/floorActions";
import {
  boardHeadline,
  CANCEL_DELIVERY_TEXT,
  cardStep,
  channelLine,
  columnRows,
  courierChoiceLabel,
  DELIVERY_COLUMNS,
  EMPTY_BOARD_TEXT,
  NO_LINES_TEXT,
  orderButtonLabel,
  paymentState,
  PICK_COURIER_TEXT,
  type Courier,
  type DeliveryRow,
} from "./deliveryLogic";
import { DeliveryForm } from "./DeliveryForm";
import { takeHandedPhone } from "./handover";
import "./delivery.css";

export const DELIVERY_POLL_MS = 5000;

async function updateDelivery(payload: Record<string, unknown>, reload: () => Promise<void>) {
  const answer = await runModule<OrderResult>("update_delivery", payload);
  if (answer !== undefined) await reload();
}

const DeliveryCard = memo(function DeliveryCard({
  row,
  couriers,
  reload,
}: {
  row: DeliveryRow;
  couriers: readonly Courier[];
  reload: () => Promise<void>;
}) {
  const age = useStore((s) => minutesSince(row.created_at, s.now));
  const pay = paymentState(row);
  const step = cardStep(row);
  const orderLabel = orderButtonLabel(row);
  const delivered = row.status === "DELIVERED";
  return (
    <article className="card delivery-card" aria-label={row.name}>
      <header className="delivery-card-head">
        <span className="delivery-name">{row.name}</span>
        <span className="muted num">
          {row.delivered_at !== null ? formatTime(row.delivered_at) : formatMinutes(age)}
        </span>
      </header>
      <p className="delivery-line muted selectable">{channelLine(row)}</p>
      <p className="delivery-address selectable">{row.address}</p>
      {row.note ? <p className="delivery-note">{row.note}</p> : null}
      <p className="delivery-summary">{row.summary ?? NO_LINES_TEXT}</p>
      <p className="delivery-pay">
        <span className="money">{formatMoney(row.net_kurus)}</span>{" "}
        <span className={pay.warn ? "delivery-warn" : "delivery-ok"}>{pay.text}</span>
      </p>
      {!delivered ? (
        <select
          className="field"
          aria-label={courierChoiceLabel(row.name)}
          value={row.courier_id ?? ""}
          onChange={(event) => {
            if (event.target.value === "") return;
            void updateDelivery(
              { order_id: row.order_id, courier_id: Number(event.target.value) },
              reload,
            );
          }}
        >
          <option value="">{PICK_COURIER_TEXT}</option>
          {couriers.map((courier) => (
            <option key={courier.id} value={courier.id}>
              {courier.name}
            </option>
          ))}
        </select>
      ) : row.courier_name ? (
        <p className="muted">Kurye {row.courier_name}</p>
      ) : null}
      <div className="delivery-buttons">
        {orderLabel !== null ? (
          <button type="button" className="btn" onClick={() => void openTakeaway(row.order_id)}>
            {orderLabel}
          </button>
        ) : null}
        {step.kind === "next" ? (
          <button
            type="button"
            className="btn primary"
            onClick={() =>
              void updateDelivery({ order_id: row.order_id, status: step.step.status }, reload)
            }
          >
            {step.step.label}
          </button>
        ) : step.kind === "cancel" ? (
          <button
            type="button"
            className="btn danger"
            onClick={() =>
              void updateDelivery({ order_id: row.order_id, status: "CANCELLED" }, reload)
            }
          >
            {CANCEL_DELIVERY_TEXT}
          </button>
        ) : null}
      </div>
    </article>
  );
});

export function DeliveryScreen() {
  const [handed] = useState(takeHandedPhone);
  const [formPhone, setFormPhone] = useState<string | null>(handed === "" ? null : handed);
  const deliveries = useModuleList<DeliveryRow[]>("deliveries", {}, DELIVERY_POLL_MS);
  const couriers = useModuleList<Courier[]>("couriers", {});
  const rows = deliveries.data ?? [];
  const courierList = couriers.data ?? [];

  return (
    <div className="delivery-screen">
      <header className="screen-head">
        <div>
          <h1 className="screen-title">Paket servis</h1>
          <p className="muted">{boardHeadline(rows)}</p>
        </div>
        <button type="button" className="btn primary" onClick={() => setFormPhone("")}>
          <Icon name="plus" />
          <span>Yeni paket</span>
        </button>
      </header>
      {deliveries.data !== undefined && deliveries.data.length === 0 ? (
        <p className="empty-state">{EMPTY_BOARD_TEXT}</p>
      ) : null}
      <div className="delivery-columns">
        {DELIVERY_COLUMNS.map((column) => {
          const cards = columnRows(rows, column.status);
          return (
            <section
              key={column.status}
              className={cards.length === 0 ? "delivery-column is-empty" : "delivery-column"}
              aria-label={column.label}
            >
              <h2 className="delivery-column-title">
                {column.label} <span className="num muted">{cards.length}</span>
              </h2>
              {cards.map((row) => (
                <DeliveryCard
                  key={row.order_id}
                  row={row}
                  couriers={courierList}
                  reload={deliveries.reload}
                />
              ))}
            </section>
          );
        })}
      </div>
      {formPhone !== null ? (
        <DeliveryForm initialPhone={formPhone} onClose={() => setFormPhone(null)} />
      ) : null}
    </div>
  );
}
