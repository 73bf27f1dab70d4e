// The customer card: the debt with its collection, the customer's moves and closed orders, and
// the form. Nothing shows until the card has loaded.

import { useState } from "react";
import { formatDateTime, formatMoney, formatMoneyPlain } from "../../../format";
import { showNotice } from "../../../store/actions";
import { runModule, useModuleList } from "../../../store/modules";
import { Chips, Dialog, TextInput } from "../../../ui";
import { typedAmount } from "../amountActions";
import { CustomerForm } from "../../customers/CustomerForm";
import {
  collectedText,
  type CustomerCardData,
  isActive,
  type Method,
  METHODS,
  moveDetail,
  moveTitle,
  SAVED_TEXT,
  signedMoney,
} from "./customerLogic";
import "./customers.css";

type View = "moves" | "orders" | "info";

const VIEWS: ReadonlyArray<readonly [View, string]> = [
  ["moves", "Hareketler"],
  ["orders", "Adisyonlar"],
  ["info", "Bilgiler"],
];

export interface CustomerCardProps {
  customerId: number;
  onClose: () => void;
}

export function CustomerCard({ customerId, onClose }: CustomerCardProps) {
  const card = useModuleList<CustomerCardData>("customer_card", { id: customerId });
  const [view, setView] = useState<View>("moves");
  // The form starts again from the saved customer after each load.
  const [loads, setLoads] = useState(0);
  const data = card.data;
  if (data === undefined) return null;
  const customer = data.customer;

  async function reload() {
    await card.reload();
    setLoads((count) => count + 1);
  }

  return (
    <Dialog
      title={customer.name}
      subtitle={`Puan ${formatMoney(customer.points_kurus)}`}
      onClose={onClose}
      wide
    >
      <div className="br-form">
        {customer.debt_kurus > 0 ? (
          <CollectBox customerId={customer.id} debt={customer.debt_kurus} onCollected={reload} />
        ) : null}
        <Chips label="Görünüm" options={VIEWS} value={view} onChange={setView} />
        {view === "moves" ? (
          data.moves.length === 0 ? (
            <p className="empty-state">Hareket yok.</p>
          ) : (
            <div className="card list-card">
              {data.moves.map((move) => (
                <div key={move.id} className="list-row">
                  <div className="row-main">
                    <span>{moveTitle(move)}</span>
                    <span className="muted row-sub">{moveDetail(move, formatDateTime)}</span>
                  </div>
                  <span className="money">{signedMoney(move.delta_kurus)}</span>
                </div>
              ))}
            </div>
          )
        ) : null}
        {view === "orders" ? (
          data.orders.length === 0 ? (
            <p className="empty-state">Kapanmış adisyon yok.</p>
          ) : (
            <div className="card list-card">
              {data.orders.map((order) => (
                <div key={order.id} className="list-row">
                  <span className="muted">{formatDateTime(order.closed_at)}</span>
                  <span className="row-main">{`No ${order.id}`}</span>
                  <span className="money">{formatMoney(order.net_kurus)}</span>
                </div>
              ))}
            </div>
          )
        ) : null}
        {view === "info" ? (
          <CustomerForm
            key={loads}
            customer={customer}
            onSaved={(saved) => {
              if (!isActive(saved)) {
                onClose();
                return;
              }
              showNotice(SAVED_TEXT);
              void reload();
            }}
          />
        ) : null}
      </div>
    </Dialog>
  );
}

interface CollectBoxProps {
  customerId: number;
  debt: number;
  onCollected: () => Promise<void>;
}

function CollectBox({ customerId, debt, onCollected }: CollectBoxProps) {
  const [amount, setAmount] = useState("");
  const [method, setMethod] = useState<Method>("CASH");
  const [busy, setBusy] = useState(false);

  async function collect() {
    if (busy) return;
    const kurus = typedAmount(amount);
    if (kurus === null) return;
    setBusy(true);
    const answer = await runModule("collect_debt", {
      customer_id: customerId,
      amount_kurus: kurus,
      method,
    });
    setBusy(false);
    if (answer === undefined) return;
    setAmount("");
    showNotice(collectedText(kurus));
    await onCollected();
  }

  return (
    <form
      className="card collect-box"
      onSubmit={(event) => {
        event.preventDefault();
        void collect();
      }}
    >
      <span className="field-label">Veresiye borcu</span>
      <span className="collect-debt money">{formatMoney(debt)}</span>
      <div className="inline-fields">
        <TextInput
          label="Tahsil edilen (TL)"
          inputMode="decimal"
          value={amount}
          onChange={setAmount}
        />
        <button type="button" className="btn" onClick={() => setAmount(formatMoneyPlain(debt))}>
          Tamamı
        </button>
      </div>
      <Chips label="Ödeme yöntemi" options={METHODS} value={method} onChange={setMethod} />
      <button type="submit" className="btn primary" disabled={busy}>
        Tahsil et
      </button>
    </form>
  );
}
