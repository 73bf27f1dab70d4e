// The critical stock page ("Kritik stok"): every tracked product and ingredient with its level and
// its minimum. Each load also sets the store's low-stock count, so the tab's and the navigation's
// badges follow a saved minimum at once.

import { useCallback, useEffect, useState } from "react";
import { api } from "../../../api/commands";
import { showNotice } from "../../../store/actions";
import { showPageFailure } from "./pageFailure";
import { loadStockLevels } from "./stockActions";
import {
  alertsHeading,
  LEVELS_FAILED_TEXT,
  MIN_SAVE_FAILED_TEXT,
  minimumSavable,
  minimumSavedText,
  type StockLevelRow,
} from "./stockLogic";
import "./stock.css";
import { PageLine } from "./PageLine";

export interface AlertsPageProps {
  staffId: number | null;
}

export function AlertsPage({ staffId }: AlertsPageProps) {
  const [rows, setRows] = useState<StockLevelRow[] | undefined>(undefined);
  const [line, setLine] = useState<string | null>(null);
  // Each load restarts the rows' fields from their stored minimum.
  const [loads, setLoads] = useState(0);

  const load = useCallback(async () => {
    try {
      setRows(await loadStockLevels(staffId));
      setLoads((count) => count + 1);
    } catch (failure) {
      showPageFailure(setLine, failure, LEVELS_FAILED_TEXT);
    }
  }, [staffId]);

  useEffect(() => {
    void load();
  }, [load]);

  async function save(row: StockLevelRow, minimum: number) {
    try {
      await api.setMinStock(row.kind, row.id, minimum, staffId);
    } catch (failure) {
      showPageFailure(setLine, failure, MIN_SAVE_FAILED_TEXT);
      return;
    }
    setLine(null);
    showNotice(minimumSavedText(row.name));
    await load();
  }

  return (
    <div className="br-page">
      <section className="section">
        <header className="section-head">
          <div>
            <h2 className="section-title">{alertsHeading(rows)}</h2>
            <p className="section-hint">
              Stok bu sınıra inince Yönetim düğmesinde uyarı çıkar. 0 yazarsan uyarı kapanır.
            </p>
          </div>
        </header>
        <PageLine line={line} />
        {rows !== undefined && rows.length === 0 ? (
          <p className="empty-state">Stok takibi açık ürün veya hammadde yok.</p>
        ) : null}
        <div className="card list-card">
          {(rows ?? []).map((row) => (
            <LevelRow key={`${row.kind}-${row.id}-${loads}`} row={row} onSave={save} />
          ))}
        </div>
      </section>
    </div>
  );
}

function LevelRow({
  row,
  onSave,
}: {
  row: StockLevelRow;
  onSave: (row: StockLevelRow, minimum: number) => Promise<void>;
}) {
  const [text, setText] = useState(String(row.min_qty));
  return (
    <div className={row.low ? "list-row level-row low" : "list-row level-row"}>
      <span className="row-main">{row.name}</span>
      <span className="muted">{row.kind === "PRODUCT" ? "Ürün" : "Hammadde"}</span>
      <span className={row.low ? "num level-low" : "num"}>{`${row.stock_qty} ${row.unit}`}</span>
      <label className="level-min">
        <span className="field-label">Sınır</span>
        <input
          className="field"
          inputMode="numeric"
          aria-label={`${row.name} kritik sınırı`}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </label>
      <button
        type="button"
        className="btn"
        disabled={!minimumSavable(text, row.min_qty)}
        onClick={() => void onSave(row, Number(text))}
      >
        Kaydet
      </button>
    </div>
  );
}
