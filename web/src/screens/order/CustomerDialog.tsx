// The customer dialog of the order: finds and attaches a customer (or saves a new one), and for
// an order with a customer shows the customer's points and account, spends or returns points,
// and detaches the customer.

import { useState } from "react";
import { formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { showError } from "../../store/actions";
import { useModuleList } from "../../store/modules";
import { Dialog, TextInput } from "../../ui";
import { Icon } from "../../ui/Icon";
import { redeemPoints, setOrderCustomer } from "./discountActions";
import {
  CUSTOMER_LIST_LIMIT,
  mostPointsText,
  NO_CUSTOMER_TEXT,
  NO_MATCH_TEXT,
  pointsAmount,
  POINTS_FORMAT_TEXT,
  removePointsLabel,
  usablePoints,
} from "./discountLogic";
import { CustomerForm } from "../customers/CustomerForm";
import type { CustomerRowData } from "../customers/customerLogic";
import { CustomerRow } from "../customers/CustomerRow";

interface CustomerCardData {
  customer: CustomerRowData;
}

function SearchView({ onAttached }: { onAttached: () => void }) {
  const [search, setSearch] = useState("");
  const [creating, setCreating] = useState(false);
  const list = useModuleList<CustomerRowData[]>("customers", { search });

  async function attach(customer: { id: number }) {
    if (await setOrderCustomer(customer.id)) onAttached();
  }

  if (creating)
    return <CustomerForm customer={null} onSaved={(customer) => void attach(customer)} />;
  const rows = list.data;
  return (
    <div className="order-dialog-form">
      <div className="customer-search">
        <input
          className="field"
          aria-label="Müşteri ara"
          placeholder="Ad veya telefon"
          autoFocus
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button type="button" className="btn primary" onClick={() => setCreating(true)}>
          <Icon name="plus" />
          <span>Yeni</span>
        </button>
      </div>
      {rows === undefined ? null : rows.length === 0 ? (
        <p className="muted">{NO_MATCH_TEXT}</p>
      ) : (
        <div className="card customer-list">
          {rows.slice(0, CUSTOMER_LIST_LIMIT).map((customer) => (
            <CustomerRow key={customer.id} customer={customer} onTap={(c) => void attach(c)} />
          ))}
        </div>
      )}
    </div>
  );
}

function CardView({ customerId, onDone }: { customerId: number; onDone: () => void }) {
  const order = useStore((s) => s.order?.order ?? null);
  const card = useModuleList<CustomerCardData>("customer_card", { id: customerId });
  const [pointsText, setPointsText] = useState("");
  if (order === null || card.data === undefined) return null;
  const customer = card.data.customer;
  const usable = usablePoints(customer.points_kurus, order.remaining_kurus, order.points_kurus);

  async function redeem(amountKurus: number) {
    if (await redeemPoints(amountKurus)) onDone();
  }

  function usePoints() {
    const amount = pointsAmount(pointsText);
    if (amount === null) {
      showError(POINTS_FORMAT_TEXT);
      return;
    }
    void redeem(amount);
  }

  return (
    <div className="order-dialog-form">
      <div className="customer-tiles">
        <div className="card customer-tile">
          <span className="customer-tile-label">Puan</span>
          <span className="customer-tile-value money">{formatMoney(customer.points_kurus)}</span>
        </div>
        <div className="card customer-tile">
          <span className="customer-tile-label">Veresiye</span>
          <span className="customer-tile-value money">{formatMoney(customer.debt_kurus)}</span>
        </div>
      </div>
      {order.points_kurus > 0 ? (
        <button type="button" className="btn" onClick={() => void redeem(0)}>
          {removePointsLabel(order.points_kurus)}
        </button>
      ) : usable > 0 ? (
        <form
          className="customer-points"
          onSubmit={(event) => {
            event.preventDefault();
            usePoints();
          }}
        >
          <TextInput
            label="Kullanılacak puan (TL)"
            inputMode="decimal"
            value={pointsText}
            onChange={setPointsText}
          />
          <div className="customer-points-buttons">
            <button
              type="button"
              className="btn"
              onClick={() => setPointsText(mostPointsText(usable))}
            >
              En çok
            </button>
            <button type="submit" className="btn primary">
              Kullan
            </button>
          </div>
        </form>
      ) : null}
      <button type="button" className="btn danger" onClick={() => void setOrderCustomer(null)}>
        Müşteriyi adisyondan çıkar
      </button>
    </div>
  );
}

export function CustomerDialog({ onClose }: { onClose: () => void }) {
  const customerId = useStore((s) => s.order?.order.customer_id ?? null);
  const customerName = useStore((s) => s.order?.order.customer_name ?? null);
  return (
    <Dialog title="Müşteri" subtitle={customerName ?? NO_CUSTOMER_TEXT} onClose={onClose}>
      {customerId !== null ? (
        <CardView key={customerId} customerId={customerId} onDone={onClose} />
      ) : (
        <SearchView onAttached={onClose} />
      )}
    </Dialog>
  );
}
