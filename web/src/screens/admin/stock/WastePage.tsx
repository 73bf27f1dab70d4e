// The waste and count page ("Fire ve sayım"): waste written off with its reason, the stock count
// dialog, and the history of waste and count corrections with their cost over a date range.

import { useState } from "react";
import { formatDateTime, formatMoney } from "../../../format";
import { showError, showNotice } from "../../../store/actions";
import { runModule, useModuleList } from "../../../store/modules";
import { DatePresets, Dialog, Section, useDateRange } from "../../../ui";
import { StockItemSelect } from "./StockItemSelect";
import {
  type Adjustment,
  costTotal,
  countButtonLabel,
  countDifference,
  countLines,
  countNotice,
  digitsOnly,
  isTracked,
  itemByKey,
  itemKey,
  quantityPlaceholder,
  signedNumber,
  type StockItem,
  tone,
  wasteToSend,
} from "./stockLogic";
import "./stock.css";

export function WastePage() {
  const [range, setRange] = useDateRange(29);
  const items = useModuleList<StockItem[]>("stock_items");
  const adjustments = useModuleList<Adjustment[]>("adjustments", range);
  const [counting, setCounting] = useState(false);

  async function reloadBoth() {
    await Promise.all([items.reload(), adjustments.reload()]);
  }

  const total = costTotal(adjustments.data ?? []);

  return (
    <div className="br-page">
      <WasteForm items={items.data ?? []} onRecorded={reloadBoth} />
      <Section
        title="Sayım ve fire geçmişi"
        hint={total !== 0 ? `Toplam maliyet ${formatMoney(total)}` : undefined}
        action={
          <button type="button" className="btn" onClick={() => setCounting(true)}>
            Stok say
          </button>
        }
      >
        <DatePresets range={range} onChange={setRange} />
        {adjustments.data !== undefined && adjustments.data.length === 0 ? (
          <p className="empty-state">Bu aralıkta kayıt yok.</p>
        ) : null}
        <div className="card list-card">
          {(adjustments.data ?? []).map((row) => (
            <div key={row.id} className="list-row adjustment-row">
              <div className="row-main">
                <span>{row.name}</span>
                <span className="muted row-sub">{`${formatDateTime(row.created_at)} · ${row.reason}`}</span>
              </div>
              <span className={`num delta ${tone(row.delta)}`}>
                {`${signedNumber(row.delta)} ${row.unit}`}
              </span>
              <span className="money">{formatMoney(row.cost_kurus)}</span>
            </div>
          ))}
        </div>
      </Section>
      {counting ? (
        <CountDialog
          items={(items.data ?? []).filter(isTracked)}
          onClose={() => setCounting(false)}
          onCounted={async () => {
            setCounting(false);
            await reloadBoth();
          }}
        />
      ) : null}
    </div>
  );
}

function WasteForm({ items, onRecorded }: { items: StockItem[]; onRecorded: () => Promise<void> }) {
  const [key, setKey] = useState("");
  const [qty, setQty] = useState("");
  const [reason, setReason] = useState("");
  const item = itemByKey(items, key);

  async function record() {
    const payload = wasteToSend(key, qty, reason);
    if (typeof payload === "string") {
      showError(payload);
      return;
    }
    if ((await runModule("record_waste", payload)) === undefined) return;
    setQty("");
    setReason("");
    await onRecorded();
  }

  return (
    <Section
      title="Fire yaz"
      hint="Bozulan, dökülen veya yanan ürün. Stoktan düşer, kâr raporuna işlenir."
    >
      <div className="inline-fields waste-fields">
        <StockItemSelect items={items} value={key} onChange={setKey} label="Fire kalemi" />
        <input
          className="field"
          inputMode="numeric"
          aria-label="Miktar"
          placeholder={quantityPlaceholder(item)}
          value={qty}
          onChange={(event) => setQty(digitsOnly(event.target.value, 9))}
        />
        <input
          className="field"
          aria-label="Neden"
          placeholder="Neden"
          maxLength={80}
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
        <button
          type="button"
          className="btn primary"
          disabled={reason.trim() === ""}
          onClick={() => void record()}
        >
          Fire yaz
        </button>
      </div>
    </Section>
  );
}

interface CountDialogProps {
  items: StockItem[];
  onClose: () => void;
  onCounted: () => Promise<void>;
}

function CountDialog({ items, onClose, onCounted }: CountDialogProps) {
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const lines = countLines(items, typed);

  async function save() {
    if (busy || lines.length === 0) return;
    setBusy(true);
    const answer = await runModule<{ changed: number }>("record_count", { lines });
    setBusy(false);
    if (answer === undefined) return;
    showNotice(countNotice(answer.changed));
    await onCounted();
  }

  return (
    <Dialog title="Stok say" subtitle="Yalnız saydığın kalemleri doldur" onClose={onClose}>
      {items.length === 0 ? <p className="empty-state">Stok takibi açık kalem yok.</p> : null}
      <div className="count-list">
        {items.map((item) => {
          const key = itemKey(item.item_kind, item.item_id);
          const text = typed[key] ?? "";
          const difference = countDifference(item.stock_qty, text);
          return (
            <div key={key} className="list-row count-row">
              <div className="row-main">
                <span>{item.name}</span>
                <span className="muted row-sub">
                  {`Kayıtlı ${item.stock_qty} ${item.unit}`}
                  {difference !== null ? (
                    <span className={`delta ${tone(difference)}`}>
                      {` · fark ${signedNumber(difference)}`}
                    </span>
                  ) : null}
                </span>
              </div>
              <input
                className="field count-field"
                inputMode="numeric"
                aria-label={`${item.name} sayılan`}
                placeholder="Sayılan"
                value={text}
                onChange={(event) =>
                  setTyped((held) => ({ ...held, [key]: digitsOnly(event.target.value, 10) }))
                }
              />
            </div>
          );
        })}
      </div>
      <button
        type="button"
        className="btn primary"
        disabled={lines.length === 0 || busy}
        onClick={() => void save()}
      >
        {countButtonLabel(lines.length)}
      </button>
    </Dialog>
  );
}
