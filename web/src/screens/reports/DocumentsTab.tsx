// The documents tab ("Belgeler"): the fiscal document of each closed order is prepared here and
// issued outside (cash register, e-document provider); its number is recorded here. The waiting
// documents export as JSON and the day book as CSV.

import { useState } from "react";
import { formatDateTime, formatMoney } from "../../format";
import { exportModuleFile } from "../../store/actions";
import { saveDocument } from "./tabActions";
import { useReportList } from "./useReportList";
import { bindDraft, Chips, DatePresets, Section, TextInput, useDateRange } from "../../ui";
import {
  DOCUMENT_KINDS,
  documentForm,
  documentsHint,
  DOCUMENTS_INFO,
  documentSubline,
  waitingCount,
  type DocumentForm,
  type DocumentRow,
} from "./documentsLogic";

export function DocumentsTab() {
  const [range, setRange] = useDateRange(0);
  const [expanded, setExpanded] = useState<number | null>(null);
  const { data: rows, reload } = useReportList<DocumentRow[]>("documents", range);
  const waiting = rows ? waitingCount(rows) : 0;

  return (
    <div className="report-tab">
      <p className="report-strip tone-info">{DOCUMENTS_INFO}</p>
      <div className="report-toolbar">
        <DatePresets range={range} onChange={setRange} />
        <button
          type="button"
          className="btn"
          disabled={waiting === 0}
          onClick={() => void exportModuleFile("documents_export", range)}
        >
          Bekleyenleri indir (JSON)
        </button>
        <button
          type="button"
          className="btn"
          onClick={() => void exportModuleFile("accounting_export", range)}
        >
          Yevmiye indir (CSV)
        </button>
      </div>
      <Section title="Belgeler" hint={rows ? documentsHint(waiting) : undefined}>
        {rows ? (
          <div className="card report-list">
            {rows.length === 0 ? (
              <p className="muted report-empty">Bu aralıkta kapanan adisyon yok.</p>
            ) : (
              rows.map((row) => (
                <div key={row.order_id} className="document-entry">
                  <button
                    type="button"
                    className="report-row report-row-button"
                    aria-expanded={expanded === row.order_id}
                    onClick={() => setExpanded(expanded === row.order_id ? null : row.order_id)}
                  >
                    <span className="document-text">
                      <span>
                        <span className="strong">{row.label}</span>{" "}
                        <span className="muted">No {row.order_id}</span>
                      </span>
                      <span className="muted report-small">
                        {documentSubline(row, formatDateTime(row.closed_at))}
                      </span>
                    </span>
                    <span className="money strong">{formatMoney(row.net_kurus)}</span>
                    <span className="document-status">
                      {row.status === "ISSUED" ? (
                        <span className="tone-text-ok">{row.doc_no}</span>
                      ) : (
                        <span className="tone-text-warn">Bekliyor</span>
                      )}
                    </span>
                  </button>
                  {expanded === row.order_id && row.status === "WAITING" ? (
                    <DocumentEditor
                      row={row}
                      onSaved={(issued) => {
                        if (issued) setExpanded(null);
                        void reload();
                      }}
                    />
                  ) : null}
                </div>
              ))
            )}
          </div>
        ) : null}
      </Section>
    </div>
  );
}

function DocumentEditor({
  row,
  onSaved,
}: {
  row: DocumentRow;
  onSaved: (issued: boolean) => void;
}) {
  const [form, setForm] = useState<DocumentForm>(() => documentForm(row));
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<DocumentForm>) => setForm((f) => ({ ...f, ...patch }));
  const bind = bindDraft(form, set);

  async function save() {
    setBusy(true);
    const outcome = await saveDocument(row.order_id, form);
    setBusy(false);
    if (outcome !== "refused") onSaved(outcome === "issued");
  }

  return (
    <div className="document-form">
      <Chips label="Belge türü" options={DOCUMENT_KINDS} {...bind.value("kind")} />
      {form.kind !== "RECEIPT" ? (
        <div className="document-fields">
          <TextInput label="Ad / unvan" maxLength={120} {...bind.value("title")} />
          <TextInput
            label="Vergi / TC no"
            inputMode="numeric"
            maxLength={11}
            {...bind.value("tax_no")}
          />
          <TextInput label="Vergi dairesi" maxLength={60} {...bind.value("tax_office")} />
          <TextInput label="E-posta" inputMode="email" maxLength={120} {...bind.value("email")} />
          <div className="document-wide">
            <TextInput label="Adres" maxLength={300} {...bind.value("address")} />
          </div>
        </div>
      ) : null}
      <TextInput label="Kesilen belge no (kesildiyse)" maxLength={40} {...bind.value("docNo")} />
      <button type="button" className="btn primary" disabled={busy} onClick={() => void save()}>
        Kaydet
      </button>
    </div>
  );
}
