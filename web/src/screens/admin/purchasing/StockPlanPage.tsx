// The reorder page ("Sipariş önerisi"): how much of each item to order so that stock lasts the
// chosen number of days, the supplier orders written from it, their printout, and receiving an
// order when the goods arrive (which books a priced purchase).

import { useCallback, useState } from "react";
import { formatDateTime, formatMoney } from "../../../format";
import { showError, showNotice } from "../../../store/actions";
import { useStore } from "../../../store/core";
import { runModule, useModuleList } from "../../../store/modules";
import { Chips, ConfirmButton, Dialog, FieldGroup, Icon, Section, TextInput } from "../../../ui";
import { digitsOnly } from "../stock/stockLogic";
import { SupplierOrderPrint } from "./SupplierOrderPrint";
import {
  COVER_DAYS,
  flag,
  orderFromSuggestions,
  ORDER_SAVED_TEXT,
  orderSummary,
  RECEIVE_PAID,
  RECEIVED_TEXT,
  type ReceiveInput,
  receiveLines,
  receiveTotal,
  type PurchasePaid,
  type Suggestion,
  suggestionDetail,
  suggestionKey,
  type Supplier,
  type SupplierOrder,
} from "./purchasingLogic";
import "../stock/stock.css";

export function StockPlanPage() {
  const [cover, setCover] = useState(7);
  const suggestions = useModuleList<Suggestion[]>("reorder", { cover_days: cover });
  const orders = useModuleList<SupplierOrder[]>("supplier_orders");
  const suppliers = useModuleList<Supplier[]>("suppliers");
  const businessName = useStore((s) => {
    const name = s.modules?.business_name;
    return typeof name === "string" ? name : "";
  });
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [supplierId, setSupplierId] = useState<number | null>(null);
  const [receiving, setReceiving] = useState<SupplierOrder | null>(null);
  const [printing, setPrinting] = useState<SupplierOrder | null>(null);
  const rows = suggestions.data ?? [];
  const active = (suppliers.data ?? []).filter((supplier) => flag(supplier.is_active));
  const printDone = useCallback(() => setPrinting(null), []);

  async function createOrder() {
    const order = orderFromSuggestions(rows, typed, supplierId);
    if (typeof order === "string") {
      showError(order);
      return;
    }
    if ((await runModule("save_supplier_order", order)) === undefined) return;
    showNotice(ORDER_SAVED_TEXT);
    setTyped({});
    await orders.reload();
  }

  async function cancel(id: number) {
    if ((await runModule("cancel_supplier_order", { id })) !== undefined) await orders.reload();
  }

  return (
    <div className="br-page">
      <Section
        title="Sipariş önerisi"
        hint="Son 14 günün tüketimi ve kritik stok seviyesine göre. Öneri miktarı seçilen gün kadar yeter; istediğin gibi değiştir."
        action={
          <button type="button" className="btn primary" onClick={() => void createOrder()}>
            Sipariş fişi oluştur
          </button>
        }
      >
        <div className="inline-fields">
          <FieldGroup label="Kaç gün yetsin">
            <Chips options={COVER_DAYS} value={cover} onChange={setCover} />
          </FieldGroup>
          <select
            className="field"
            aria-label="Tedarikçi"
            value={supplierId ?? ""}
            onChange={(event) =>
              setSupplierId(event.target.value === "" ? null : Number(event.target.value))
            }
          >
            <option value="">Son alınan tedarikçi</option>
            {active.map((supplier) => (
              <option key={supplier.id} value={supplier.id}>
                {supplier.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="btn"
            onClick={() =>
              setTyped(
                Object.fromEntries(rows.map((row) => [suggestionKey(row), String(row.suggested)])),
              )
            }
          >
            Önerileri doldur
          </button>
          <button type="button" className="btn" onClick={() => void suggestions.reload()}>
            Yenile
          </button>
        </div>
        {suggestions.data !== undefined && rows.length === 0 ? (
          <p className="empty-state">
            Şu an sipariş gereken kalem yok. Kritik seviye Kritik stok sekmesinde girilir.
          </p>
        ) : null}
        <div className="card list-card">
          {rows.map((row) => {
            const key = suggestionKey(row);
            return (
              <div key={key} className="list-row">
                <div className="row-main">
                  <span>{row.name}</span>
                  <span className="muted row-sub">{suggestionDetail(row)}</span>
                </div>
                <span className="muted">{`Öneri ${row.suggested}`}</span>
                <input
                  className="field count-field"
                  inputMode="numeric"
                  aria-label={`${row.name} sipariş miktarı`}
                  value={typed[key] ?? ""}
                  onChange={(event) =>
                    setTyped((held) => ({ ...held, [key]: digitsOnly(event.target.value, 9) }))
                  }
                />
                <span>{row.unit}</span>
              </div>
            );
          })}
        </div>
      </Section>
      <Section
        title="Tedarikçi siparişleri"
        hint="Mal gelince “Teslim al” ile gerçek miktar ve tutarı gir; alış kaydı olur, stok ve maliyet güncellenir."
      >
        {orders.data !== undefined && orders.data.length === 0 ? (
          <p className="empty-state">Henüz sipariş fişi yok.</p>
        ) : null}
        <div className="card list-card">
          {(orders.data ?? []).map((order) => (
            <div
              key={order.id}
              className={order.status === "CANCELLED" ? "list-row faint" : "list-row"}
            >
              <div className="row-main">
                <span>{`#${order.id} · ${order.supplier_name}`}</span>
                <span className="muted row-sub">{orderSummary(order, formatDateTime)}</span>
              </div>
              <button type="button" className="btn" onClick={() => setPrinting(order)}>
                <Icon name="print" /> Yazdır
              </button>
              {order.status === "OPEN" ? (
                <>
                  <ConfirmButton
                    label="İptal"
                    confirmLabel="Siparişi iptal et"
                    onConfirm={() => void cancel(order.id)}
                  />
                  <button type="button" className="btn" onClick={() => setReceiving(order)}>
                    Teslim al
                  </button>
                </>
              ) : null}
            </div>
          ))}
        </div>
      </Section>
      {receiving !== null ? (
        <ReceiveDialog
          order={receiving}
          onClose={() => setReceiving(null)}
          onReceived={async () => {
            setReceiving(null);
            await Promise.all([orders.reload(), suggestions.reload()]);
          }}
        />
      ) : null}
      {printing !== null ? (
        <SupplierOrderPrint order={printing} businessName={businessName} onDone={printDone} />
      ) : null}
    </div>
  );
}

interface ReceiveDialogProps {
  order: SupplierOrder;
  onClose: () => void;
  onReceived: () => Promise<void>;
}

function ReceiveDialog({ order, onClose, onReceived }: ReceiveDialogProps) {
  const [inputs, setInputs] = useState<ReceiveInput[]>(() =>
    order.lines.map((line) => ({ qty: String(line.qty), amount: "" })),
  );
  const [docNo, setDocNo] = useState("");
  const [paid, setPaid] = useState<PurchasePaid>("NONE");
  const [busy, setBusy] = useState(false);

  function change(index: number, patch: Partial<ReceiveInput>) {
    setInputs((held) => held.map((input, at) => (at === index ? { ...input, ...patch } : input)));
  }

  async function receive() {
    if (busy) return;
    const lines = receiveLines(order.lines, inputs);
    if (typeof lines === "string") {
      showError(lines);
      return;
    }
    setBusy(true);
    const answer = await runModule("receive_supplier_order", {
      id: order.id,
      doc_no: docNo,
      paid,
      lines,
    });
    setBusy(false);
    if (answer === undefined) return;
    showNotice(RECEIVED_TEXT);
    await onReceived();
  }

  return (
    <Dialog
      title={`Teslim al · ${order.supplier_name}`}
      subtitle="Gelen miktar ve satır toplam tutarı (KDV dahil)"
      onClose={onClose}
      wide
    >
      <form
        className="br-form"
        onSubmit={(event) => {
          event.preventDefault();
          void receive();
        }}
      >
        <div className="br-lines">
          {order.lines.map((line, index) => (
            <div key={index} className="card br-line">
              <span className="row-main">{line.name}</span>
              <input
                className="field count-field"
                inputMode="numeric"
                aria-label={`${line.name} gelen miktar`}
                value={inputs[index]?.qty ?? ""}
                onChange={(event) => change(index, { qty: digitsOnly(event.target.value, 9) })}
              />
              <span>{line.unit}</span>
              <input
                className="field count-field"
                inputMode="decimal"
                aria-label={`${line.name} tutarı`}
                placeholder="₺"
                value={inputs[index]?.amount ?? ""}
                onChange={(event) => change(index, { amount: event.target.value })}
              />
            </div>
          ))}
        </div>
        <TextInput label="Fatura / irsaliye no" maxLength={40} value={docNo} onChange={setDocNo} />
        <FieldGroup label="Ödeme">
          <Chips options={RECEIVE_PAID} value={paid} onChange={setPaid} />
        </FieldGroup>
        <button type="submit" className="btn primary" disabled={busy}>
          {`Teslim al · ${formatMoney(receiveTotal(inputs))}`}
        </button>
      </form>
    </Dialog>
  );
}
