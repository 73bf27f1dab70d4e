// The gift-card page ("Hediye kartı"): the cards sold with their balance, selling a new card and
// topping up an existing one. The code of a sale stays on screen in a lasting notice.

import { useState } from "react";
import { formatDateTime, formatMoney } from "../../../format";
import { showNotice } from "../../../store/actions";
import { runModule, useModuleList } from "../../../store/modules";
import { Chips, Dialog, Icon, Section, TextInput } from "../../../ui";
import { typedAmount } from "../amountActions";
import { type GiftCard, giftNotice, groupedCode, type Method, METHODS } from "./customerLogic";
import "../stock/stock.css";
import "./customers.css";

export function GiftCardsPage() {
  const cards = useModuleList<GiftCard[]>("gift_cards");
  // null: closed; "new": a new card; else the card being topped up.
  const [selling, setSelling] = useState<GiftCard | "new" | null>(null);
  const [method, setMethod] = useState<Method>("CASH");

  return (
    <div className="br-page">
      <Section
        title="Hediye kartları"
        hint="Kart satışı ciro değildir; kart harcandığında satışa yazılır."
        action={
          <button type="button" className="btn primary" onClick={() => setSelling("new")}>
            <Icon name="plus" /> Kart sat
          </button>
        }
      >
        {cards.data !== undefined && cards.data.length === 0 ? (
          <p className="empty-state">Henüz hediye kartı satılmadı.</p>
        ) : null}
        <div className="card list-card">
          {(cards.data ?? []).map((card) => (
            <div key={card.id} className="list-row">
              <div className="row-main">
                <span className="gift-code selectable">{groupedCode(card.code)}</span>
                <span className="muted row-sub">
                  {formatDateTime(card.created_at) + (card.note ? ` · ${card.note}` : "")}
                </span>
              </div>
              <span className="money">{formatMoney(card.balance_kurus)}</span>
              <button type="button" className="btn" onClick={() => setSelling(card)}>
                Yükle
              </button>
            </div>
          ))}
        </div>
      </Section>
      {selling !== null ? (
        <SaleDialog
          card={selling === "new" ? null : selling}
          method={method}
          setMethod={setMethod}
          onClose={() => setSelling(null)}
          onSold={async () => {
            setSelling(null);
            await cards.reload();
          }}
        />
      ) : null}
    </div>
  );
}

interface SaleDialogProps {
  card: GiftCard | null;
  method: Method;
  setMethod: (method: Method) => void;
  onClose: () => void;
  onSold: () => Promise<void>;
}

function SaleDialog({ card, method, setMethod, onClose, onSold }: SaleDialogProps) {
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);

  async function confirm() {
    if (busy) return;
    const kurus = typedAmount(amount);
    if (kurus === null) return;
    setBusy(true);
    const sold = await runModule<{ code: string; balance_kurus: number }>("sell_gift_card", {
      code: card?.code ?? "",
      amount_kurus: kurus,
      method,
      note: card === null ? note : "",
    });
    setBusy(false);
    if (sold === undefined) return;
    showNotice(giftNotice(sold.code, sold.balance_kurus), true);
    setAmount("");
    setNote("");
    await onSold();
  }

  return (
    <Dialog title={card === null ? "Hediye kartı sat" : "Karta bakiye yükle"} onClose={onClose}>
      <form
        className="br-form"
        onSubmit={(event) => {
          event.preventDefault();
          void confirm();
        }}
      >
        <TextInput
          label="Tutar (TL)"
          inputMode="decimal"
          autoFocus
          value={amount}
          onChange={setAmount}
        />
        {card === null ? (
          <TextInput label="Not" maxLength={80} value={note} onChange={setNote} />
        ) : null}
        <Chips label="Ödeme yöntemi" options={METHODS} value={method} onChange={setMethod} />
        <button type="submit" className="btn primary" disabled={busy}>
          Onayla
        </button>
      </form>
    </Dialog>
  );
}
