// The menu translation ("Menü çevirisi"): the guest-facing names, and the products'
// descriptions, in the four menu languages.

import { useEffect, useState } from "react";
import { runModule, useModuleList } from "../../store/modules";
import { showNotice } from "../../store/actions";
import { Chips, Section, primaryButtonClass } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  LANGUAGES,
  NO_CHANGE_TEXT,
  changedRows,
  kindLabel,
  savedCountText,
  translatedCount,
  type Language,
  type TranslationRow,
} from "./menuShareLogic";

export function TranslationsPage(_props: AdminPageProps) {
  const [lang, setLang] = useState<Language>("en");
  const list = useModuleList<TranslationRow[]>("translations", { lang });
  const [rows, setRows] = useState<TranslationRow[]>([]);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (list.data !== undefined) setRows(list.data);
  }, [list.data]);

  const save = async () => {
    const changed = changedRows(rows, list.data ?? []);
    if (changed.length === 0) {
      showNotice(NO_CHANGE_TEXT);
      return;
    }
    setSaving(true);
    const saved = await runModule("save_translations", { lang, rows: changed });
    setSaving(false);
    if (saved === undefined) return;
    showNotice(savedCountText(changed.length));
    await list.reload();
  };

  const edit = (index: number, patch: Partial<TranslationRow>) =>
    setRows((current) => current.map((row, i) => (i === index ? { ...row, ...patch } : row)));
  const dir = lang === "ar" ? "rtl" : undefined;

  return (
    <Section
      title="Menü çevirisi"
      hint="QR menü ve kiosk müşterinin diline göre açılır. Boş bırakılan yer Türkçe görünür. Ekran metinleri (Sepet, Gönder…) hazır çevrilidir."
      action={
        <button
          type="button"
          className={primaryButtonClass}
          disabled={saving}
          onClick={() => void save()}
        >
          Kaydet
        </button>
      }
    >
      <Chips label="Dil" options={LANGUAGES} value={lang} onChange={setLang} />
      <p className="muted num">{translatedCount(rows)}</p>
      {list.data !== undefined && rows.length === 0 ? (
        <p className="empty-state">Çevrilecek kayıt yok.</p>
      ) : null}
      <div className="admin-list">
        {rows.map((row, index) => {
          const caption = `${kindLabel(row.kind)} · ${row.source}`;
          return (
            <div key={`${row.kind}-${row.ref_id}`} className="card admin-translation">
              <span className="field-label">{caption}</span>
              <input
                className="field"
                dir={dir}
                aria-label={caption}
                maxLength={80}
                value={row.name}
                onChange={(event) => edit(index, { name: event.target.value })}
              />
              {row.kind === "PRODUCT" ? (
                <textarea
                  className="field"
                  dir={dir}
                  rows={2}
                  aria-label={`${caption} · açıklama`}
                  maxLength={300}
                  placeholder={row.source_description || "Açıklama"}
                  value={row.description}
                  onChange={(event) => edit(index, { description: event.target.value })}
                />
              ) : null}
            </div>
          );
        })}
      </div>
    </Section>
  );
}
