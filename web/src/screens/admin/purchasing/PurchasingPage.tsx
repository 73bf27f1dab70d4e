// The purchasing page ("Alış ve tedarikçi"): the suppliers with what is owed to them, paying a
// supplier, priced purchases that raise stock and the average cost, and cancelling a purchase.

import { useState } from "react";
import { formatDateTime, formatMoney, formatMoneyPlain } from "../../../format";
import { showError, showNotice } from "../../../store/actions";
import { runModule, useModuleList } from "../../../store/modules";
import {
  Chips,
  ConfirmButton,
  DatePresets,
  Dialog,
  Field,
  FieldGroup,
  Icon,
  IconButton,
  Section,
  TextInput,
  useDateRange,
} from "../../../ui";
import { typedAmount } from "../amountActions";
import { StockItemSelect } from "../stock/StockItemSelect";
import { digitsOnly, itemByKey, quantityPlaceholder, type StockItem } from "../stock/stockLogic";
import {
  EMPTY_PURCHASE_LINE,
  flag,
  joinedLines,
  PAY_SOURCES,
  type PaySource,
  type Purchase,
  PURCHASE_PAID,
  PURCHASE_SAVED_TEXT,
  type PurchaseLineInput,
  purchaseLinesToSend,
  purchaseLinesTotal,
  type PurchasePaid,
  purchaseTitle,
  type Supplier,
  supplierBalance,
} from "./purchasingLogic";
import "../stock/stock.css";

export function PurchasingPage() {
  const [range, setRange] = useDateRange(29);
  const suppliers = useModuleList<Supplier[]>("suppliers");
  const purchases = useModuleList<Purchase[]>("purchases", range);
  const [editing, setEditing] = useState<Supplier | "new" | null>(null);
  const [paying, setPaying] = useState<Supplier | null>(null);
  const [buying, setBuying] = useState(false);
  const active = (suppliers.data ?? []).filter((supplier) => flag(supplier.is_active));

  async function reloadBoth() {
    await Promise.all([suppliers.reload(), purchases.reload()]);
  }

  async function cancel(id: number) {
    if ((await runModule("cancel_purchase", { id })) !== undefined) await reloadBoth();
  }

  return (
    <div className="br-page">
      <Section
        title="Tedarikçiler"
        action={
          <button type="button" className="btn" onClick={() => setEditing("new")}>
            <Icon name="plus" /> Tedarikçi
          </button>
        }
      >
        {suppliers.data !== undefined && suppliers.data.length === 0 ? (
          <p className="empty-state">Alış girmek için önce tedarikçi ekle.</p>
        ) : null}
        <div className="card list-card">
          {(suppliers.data ?? []).map((supplier) => (
            <div
              key={supplier.id}
              className={flag(supplier.is_active) ? "list-row" : "list-row faint"}
            >
              <button
                type="button"
                className="btn row-button row-main"
                onClick={() => setEditing(supplier)}
              >
                <span>{supplier.name}</span>
                {supplier.phone ? <span className="muted row-sub">{supplier.phone}</span> : null}
              </button>
              <span className="money">{supplierBalance(supplier.debt_kurus)}</span>
              {supplier.debt_kurus > 0 ? (
                <button type="button" className="btn" onClick={() => setPaying(supplier)}>
                  Öde
                </button>
              ) : null}
            </div>
          ))}
        </div>
      </Section>
      <Section
        title="Alışlar"
        hint="Alış stoğu artırır ve ortalama maliyeti günceller. Fiyatsız giriş için Mal kabul kullanılır, maliyeti değiştirmez."
        action={
          <button
            type="button"
            className="btn"
            disabled={active.length === 0}
            onClick={() => setBuying(true)}
          >
            <Icon name="plus" /> Alış gir
          </button>
        }
      >
        <DatePresets range={range} onChange={setRange} />
        {purchases.data !== undefined && purchases.data.length === 0 ? (
          <p className="empty-state">Bu aralıkta alış yok.</p>
        ) : null}
        <div className="card list-card">
          {(purchases.data ?? []).map((purchase) => (
            <div
              key={purchase.id}
              className={flag(purchase.is_cancelled) ? "list-row faint struck" : "list-row"}
            >
              <div className="row-main">
                <span>{purchaseTitle(purchase)}</span>
                <span className="muted row-sub">
                  {`${formatDateTime(purchase.created_at)} · ${joinedLines(purchase.lines)}`}
                </span>
              </div>
              <span className="money">{formatMoney(purchase.total_kurus)}</span>
              {flag(purchase.is_cancelled) ? null : (
                <ConfirmButton
                  label="İptal"
                  confirmLabel="Stok geri alınsın mı?"
                  onConfirm={() => void cancel(purchase.id)}
                />
              )}
            </div>
          ))}
        </div>
      </Section>
      {editing !== null ? (
        <SupplierDialog
          supplier={editing === "new" ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await reloadBoth();
          }}
        />
      ) : null}
      {paying !== null ? (
        <PaymentDialog
          supplier={paying}
          onClose={() => setPaying(null)}
          onPaid={async () => {
            setPaying(null);
            await reloadBoth();
          }}
        />
      ) : null}
      {buying ? (
        <PurchaseDialog
          suppliers={active}
          onClose={() => setBuying(false)}
          onSaved={async () => {
            setBuying(false);
            await reloadBoth();
          }}
        />
      ) : null}
    </div>
  );
}

interface SupplierDialogProps {
  supplier: Supplier | null;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

function SupplierDialog({ supplier, onClose, onSaved }: SupplierDialogProps) {
  const [name, setName] = useState(supplier?.name ?? "");
  const [phone, setPhone] = useState(supplier?.phone ?? "");
  const [note, setNote] = useState(supplier?.note ?? "");
  const inactive = supplier !== null && !flag(supplier.is_active);

  async function save(archived: boolean) {
    const answer = await runModule("save_supplier", {
      id: supplier?.id ?? null,
      name,
      phone,
      note,
      archived,
    });
    if (answer !== undefined) await onSaved();
  }

  return (
    <Dialog title={supplier ? "Tedarikçiyi düzenle" : "Yeni tedarikçi"} onClose={onClose}>
      <form
        className="br-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() !== "") void save(false);
        }}
      >
        <TextInput
          label="Ad"
          maxLength={80}
          autoFocus={supplier === null}
          value={name}
          onChange={setName}
        />
        <TextInput
          label="Telefon"
          type="tel"
          inputMode="tel"
          maxLength={30}
          value={phone}
          onChange={setPhone}
        />
        <TextInput label="Not" maxLength={200} value={note} onChange={setNote} />
        <div className="form-buttons">
          <button type="submit" className="btn primary" disabled={name.trim() === ""}>
            {inactive ? "Kaydet ve yeniden kullan" : "Kaydet"}
          </button>
          {supplier !== null && !inactive ? (
            <ConfirmButton
              label="Tedarikçiyi gizle"
              confirmLabel="Gizlemek için tekrar dokun"
              onConfirm={() => void save(true)}
            />
          ) : null}
        </div>
      </form>
    </Dialog>
  );
}

interface PaymentDialogProps {
  supplier: Supplier;
  onClose: () => void;
  onPaid: () => Promise<void>;
}

function PaymentDialog({ supplier, onClose, onPaid }: PaymentDialogProps) {
  const [amount, setAmount] = useState(formatMoneyPlain(supplier.debt_kurus));
  const [method, setMethod] = useState<PaySource>("BANK");

  async function pay() {
    const kurus = typedAmount(amount);
    if (kurus === null) return;
    const answer = await runModule("pay_supplier", {
      supplier_id: supplier.id,
      amount_kurus: kurus,
      method,
    });
    if (answer !== undefined) await onPaid();
  }

  return (
    <Dialog
      title={`${supplier.name} ödemesi`}
      subtitle={`Borç ${formatMoney(supplier.debt_kurus)}`}
      onClose={onClose}
    >
      <form
        className="br-form"
        onSubmit={(event) => {
          event.preventDefault();
          void pay();
        }}
      >
        <TextInput label="Tutar (TL)" inputMode="decimal" value={amount} onChange={setAmount} />
        <FieldGroup label="Nereden">
          <Chips options={PAY_SOURCES} value={method} onChange={setMethod} />
        </FieldGroup>
        <button type="submit" className="btn primary">
          Ödemeyi kaydet
        </button>
      </form>
    </Dialog>
  );
}

interface PurchaseDialogProps {
  suppliers: Supplier[];
  onClose: () => void;
  onSaved: () => Promise<void>;
}

function PurchaseDialog({ suppliers, onClose, onSaved }: PurchaseDialogProps) {
  const items = useModuleList<StockItem[]>("stock_items");
  const [supplierId, setSupplierId] = useState<number | null>(suppliers[0]?.id ?? null);
  const [docNo, setDocNo] = useState("");
  const [lines, setLines] = useState<PurchaseLineInput[]>([EMPTY_PURCHASE_LINE]);
  const [paid, setPaid] = useState<PurchasePaid>("NONE");
  const [busy, setBusy] = useState(false);

  function change(index: number, patch: Partial<PurchaseLineInput>) {
    setLines((held) => held.map((line, at) => (at === index ? { ...line, ...patch } : line)));
  }

  async function save() {
    if (busy || supplierId === null) return;
    const payload = purchaseLinesToSend(lines);
    if (typeof payload === "string") {
      showError(payload);
      return;
    }
    setBusy(true);
    const answer = await runModule("save_purchase", {
      supplier_id: supplierId,
      doc_no: docNo,
      paid,
      lines: payload,
    });
    setBusy(false);
    if (answer === undefined) return;
    showNotice(PURCHASE_SAVED_TEXT);
    await onSaved();
  }

  return (
    <Dialog
      title="Alış gir"
      subtitle={`Toplam ${formatMoney(purchaseLinesTotal(lines))}`}
      onClose={onClose}
      wide
    >
      <form
        className="br-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <div className="inline-fields">
          <Field label="Tedarikçi">
            <select
              className="field"
              value={supplierId ?? ""}
              onChange={(event) => setSupplierId(Number(event.target.value))}
            >
              {suppliers.map((supplier) => (
                <option key={supplier.id} value={supplier.id}>
                  {supplier.name}
                </option>
              ))}
            </select>
          </Field>
          <TextInput
            label="Fatura / irsaliye no"
            maxLength={40}
            value={docNo}
            onChange={setDocNo}
          />
        </div>
        <div className="br-lines">
          {lines.map((line, index) => (
            <div key={index} className="card br-line">
              <StockItemSelect
                items={items.data ?? []}
                value={line.key}
                onChange={(key) => change(index, { key })}
                label={`${index + 1}. kalem`}
              />
              <input
                className="field"
                inputMode="numeric"
                aria-label={`${index + 1}. kalem miktarı`}
                placeholder={quantityPlaceholder(itemByKey(items.data ?? [], line.key))}
                value={line.qty}
                onChange={(event) => change(index, { qty: digitsOnly(event.target.value, 9) })}
              />
              <input
                className="field"
                inputMode="decimal"
                aria-label={`${index + 1}. kalem tutarı`}
                placeholder="Tutar (TL)"
                value={line.amount}
                onChange={(event) => change(index, { amount: event.target.value })}
              />
              <IconButton
                icon="close"
                label="Satırı sil"
                disabled={lines.length === 1}
                onClick={() => setLines((held) => held.filter((_, at) => at !== index))}
              />
            </div>
          ))}
        </div>
        <button
          type="button"
          className="btn"
          onClick={() => setLines((held) => [...held, EMPTY_PURCHASE_LINE])}
        >
          Kalem ekle
        </button>
        <p className="muted">Maliyetin doğru olması için tutarları KDV hariç yaz.</p>
        <FieldGroup label="Ödeme">
          <Chips options={PURCHASE_PAID} value={paid} onChange={setPaid} />
        </FieldGroup>
        <button type="submit" className="btn primary" disabled={busy}>
          Alışı kaydet
        </button>
      </form>
    </Dialog>
  );
}
