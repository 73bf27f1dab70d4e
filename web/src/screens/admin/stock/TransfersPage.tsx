// The branch transfers page ("Şube aktarımı"): transfers sent to this branch and accepted into
// stock, stock sent to another branch through the shared folder, and the recent transfers.

import { useState } from "react";
import { formatDateTime } from "../../../format";
import { showError, showNotice } from "../../../store/actions";
import { runModule, useModuleList } from "../../../store/modules";
import { Section, TextInput } from "../../../ui";
import { digitsOnly, isTracked, itemKey, type StockItem } from "./stockLogic";
import {
  ACCEPTED_TEXT,
  historyLines,
  linesText,
  NO_OTHER_BRANCH_TEXT,
  recipients,
  type SendLineInput,
  sentText,
  transferToSend,
  type TransfersOverview,
  unmatchedNames,
} from "./transferLogic";
import "./stock.css";

const EMPTY_LINE: SendLineInput = { key: "", qty: "" };

export function TransfersPage() {
  const overview = useModuleList<TransfersOverview>("transfers");
  const items = useModuleList<StockItem[]>("stock_items");
  const [recipient, setRecipient] = useState("");
  const [lines, setLines] = useState<SendLineInput[]>([EMPTY_LINE]);
  const [note, setNote] = useState("");
  const data = overview.data;
  const tracked = (items.data ?? []).filter(isTracked);

  async function reload() {
    await Promise.all([overview.reload(), items.reload()]);
  }

  async function accept(id: string) {
    if ((await runModule("accept_transfer", { id })) === undefined) return;
    showNotice(ACCEPTED_TEXT);
    await reload();
  }

  async function send() {
    const payload = transferToSend(lines, recipient, note);
    if (typeof payload === "string") {
      showError(payload);
      return;
    }
    if ((await runModule("send_transfer", payload)) === undefined) return;
    showNotice(sentText(recipient));
    setLines([EMPTY_LINE]);
    setNote("");
    await reload();
  }

  if (data !== undefined && !data.ready) {
    return (
      <div className="br-page">
        <Section
          title="Şube aktarımı"
          hint="Şubeler arası mal gönderimi ortak klasör üzerinden yapılır."
        >
          <div className="card br-form">
            <p>
              Önce Ayarlar → Şubeler bölümünden şube adını ve her şubede aynı ortak klasörü (Google
              Drive, OneDrive…) seç.
            </p>
          </div>
        </Section>
      </div>
    );
  }

  function change(index: number, patch: Partial<SendLineInput>) {
    setLines((held) => held.map((line, at) => (at === index ? { ...line, ...patch } : line)));
  }

  return (
    <div className="br-page">
      <Section
        title="Gelen aktarımlar"
        hint="Diğer şubenin gönderdiği mal. Kalem bu şubede aynı ad ve birimle kayıtlı olmalı."
      >
        {data !== undefined && (data.incoming ?? []).length === 0 ? (
          <p className="empty-state">Bekleyen aktarım yok.</p>
        ) : null}
        <div className="card list-card">
          {(data?.incoming ?? []).map((transfer) => {
            const missing = unmatchedNames(transfer);
            return (
              <div key={transfer.id} className="list-row">
                <div className="row-main">
                  <span>{`${transfer.from} → ${formatDateTime(transfer.created_at)}`}</span>
                  <span className="muted row-sub">{linesText(transfer.lines)}</span>
                  {missing.length > 0 ? (
                    <span className="danger-text row-sub">{`Bu şubede yok: ${missing.join(", ")}`}</span>
                  ) : null}
                </div>
                <button
                  type="button"
                  className="btn primary"
                  disabled={missing.length > 0}
                  onClick={() => void accept(transfer.id)}
                >
                  Kabul et
                </button>
              </div>
            );
          })}
        </div>
      </Section>
      <Section
        title="Şubeye gönder"
        hint={`Bu şube: ${data?.me ?? "—"}. Gönderince stok hemen düşer.`}
      >
        <form
          className="card br-form"
          onSubmit={(event) => {
            event.preventDefault();
            void send();
          }}
        >
          {data !== undefined && recipients(data).length === 0 ? (
            <p className="muted">{NO_OTHER_BRANCH_TEXT}</p>
          ) : null}
          <select
            className="field"
            aria-label="Alıcı şube"
            value={recipient}
            onChange={(event) => setRecipient(event.target.value)}
          >
            <option value="">Alıcı şube seç</option>
            {(data ? recipients(data) : []).map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
          <div className="br-lines">
            {lines.map((line, index) => (
              <div key={index} className="br-line">
                <select
                  className="field"
                  aria-label={`${index + 1}. kalem`}
                  value={line.key}
                  onChange={(event) => change(index, { key: event.target.value })}
                >
                  <option value="">Kalem seç</option>
                  {tracked.map((item) => (
                    <option
                      key={itemKey(item.item_kind, item.item_id)}
                      value={itemKey(item.item_kind, item.item_id)}
                    >
                      {`${item.name} (${item.stock_qty} ${item.unit})`}
                    </option>
                  ))}
                </select>
                <input
                  className="field"
                  inputMode="numeric"
                  aria-label={`${index + 1}. kalem miktarı`}
                  placeholder="Miktar"
                  value={line.qty}
                  onChange={(event) => change(index, { qty: digitsOnly(event.target.value, 9) })}
                />
              </div>
            ))}
          </div>
          <button
            type="button"
            className="btn"
            onClick={() => setLines((held) => [...held, EMPTY_LINE])}
          >
            Kalem ekle
          </button>
          <TextInput label="Not" maxLength={120} value={note} onChange={setNote} />
          <button type="submit" className="btn primary">
            Gönder
          </button>
        </form>
      </Section>
      <Section title="Son aktarımlar">
        {data !== undefined && (data.history ?? []).length === 0 ? (
          <p className="empty-state">Kayıt yok.</p>
        ) : null}
        <div className="card list-card">
          {(data?.history ?? []).map((row) => (
            <div key={`${row.direction}-${row.id}`} className="list-row">
              <div className="row-main">
                <span>{row.direction === "OUT" ? `→ ${row.branch}` : `← ${row.branch}`}</span>
                <span className="muted row-sub">{historyLines(row.lines)}</span>
              </div>
              <span className="muted">{formatDateTime(row.created_at)}</span>
            </div>
          ))}
        </div>
      </Section>
    </div>
  );
}
