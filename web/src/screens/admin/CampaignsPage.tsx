// The campaigns ("Kampanyalar"): the list with each campaign's summary, and the editor dialog.

import { useState } from "react";
import { campaignSummary, weekdayShort } from "../../format";
import { runModule, useModuleList } from "../../store/modules";
import { showError } from "../../store/actions";
import {
  bindDraft,
  Chip,
  ChipsField,
  Dialog,
  Field,
  Icon,
  Section,
  Switch,
  TextInput,
  primaryButtonClass,
} from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  campaignForm,
  campaignPayload,
  toggleDay,
  type CampaignForm,
  type CampaignRow,
  type CampaignScope,
} from "./campaignLogic";
import { ProductOptions } from "./ProductOptions";

interface Editing {
  row: CampaignRow | null;
}

export function CampaignsPage({ catalog }: AdminPageProps) {
  const list = useModuleList<CampaignRow[]>("campaigns");
  const [editing, setEditing] = useState<Editing | null>(null);
  const rows = list.data ?? [];
  return (
    <Section
      title="Kampanyalar"
      hint="Adisyona kendiliğinden uygulanır. Aynı üründe iki kampanya birleşmez, müşteri için iyi olan geçerlidir."
      action={
        <button
          type="button"
          className={primaryButtonClass}
          onClick={() => setEditing({ row: null })}
        >
          <Icon name="plus" /> Yeni kampanya
        </button>
      }
    >
      <div className="card">
        {list.data !== undefined && rows.length === 0 ? (
          <p className="list-card-empty">
            Kampanya yok. Örnek: hafta içi 15:00–17:00 kahvelerde %20.
          </p>
        ) : null}
        {rows.map((row) => (
          <button
            key={row.id}
            type="button"
            className="list-row admin-campaign-row"
            onClick={() => setEditing({ row })}
          >
            <span className="admin-grow">
              <strong>{row.name}</strong>
              <small className="muted admin-below">{campaignSummary(row)}</small>
            </span>
            <span className={row.is_active ? "admin-badge ok" : "admin-badge"}>
              {row.is_active ? "Açık" : "Kapalı"}
            </span>
          </button>
        ))}
      </div>
      {editing ? (
        <CampaignEditor
          key={editing.row?.id ?? "new"}
          row={editing.row}
          catalog={catalog}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await list.reload();
          }}
        />
      ) : null}
    </Section>
  );
}

interface EditorProps {
  row: CampaignRow | null;
  catalog: AdminPageProps["catalog"];
  onClose: () => void;
  onSaved: () => Promise<void>;
}

const SCOPES: readonly (readonly [CampaignScope, string])[] = [
  ["ALL", "Tüm menü"],
  ["CATEGORY", "Kategori"],
  ["PRODUCT", "Ürün"],
];

function CampaignEditor({ row, catalog, onClose, onSaved }: EditorProps) {
  const [form, setForm] = useState<CampaignForm>(() => campaignForm(row));
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<CampaignForm>) => setForm((current) => ({ ...current, ...patch }));
  const bind = bindDraft(form, set);

  const submit = async () => {
    if (saving || form.name.trim() === "") return;
    const read = campaignPayload(row?.id ?? null, form);
    if (!read.ok) {
      showError(read.text);
      return;
    }
    setSaving(true);
    const saved = await runModule("save_campaign", read.payload);
    setSaving(false);
    if (saved !== undefined) await onSaved();
  };

  return (
    <Dialog title={row ? "Kampanyayı düzenle" : "Yeni kampanya"} onClose={onClose} wide>
      <form
        className="admin-list"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextInput
          label="Kampanya adı"
          maxLength={60}
          autoFocus={row === null}
          {...bind.value("name")}
        />
        <ChipsField
          label="Tür"
          options={[
            ["PERCENT", "Yüzde indirim"],
            ["BUY_GET", "Al – bedava"],
          ]}
          {...bind.value("kind")}
        />
        {form.kind === "PERCENT" ? (
          <TextInput label="İndirim (%)" inputMode="numeric" {...bind.value("percentText")} />
        ) : (
          <div className="admin-fields">
            <TextInput label="Alınan adet" inputMode="numeric" {...bind.value("buyText")} />
            <TextInput label="Bedava adet" inputMode="numeric" {...bind.value("getText")} />
          </div>
        )}
        <ChipsField
          label="Kapsam"
          options={SCOPES}
          value={form.scope}
          onChange={(scope) => set({ scope, targetId: null })}
        />
        {form.scope !== "ALL" ? (
          <Field label={form.scope === "CATEGORY" ? "Kategori" : "Ürün"}>
            <select
              className="field"
              value={form.targetId ?? ""}
              onChange={(event) =>
                set({ targetId: event.target.value === "" ? null : Number(event.target.value) })
              }
            >
              <option value="">Seç</option>
              {form.scope === "CATEGORY" ? (
                catalog.map((category) => (
                  <option key={category.id} value={category.id}>
                    {category.name}
                  </option>
                ))
              ) : (
                <ProductOptions catalog={catalog} />
              )}
            </select>
          </Field>
        ) : null}
        <div className="field-group" role="group" aria-label="Günler">
          <span className="field-label">Günler</span>
          <div className="chips">
            {weekdayShort.map((day, bit) => {
              const on = (form.daysMask & (1 << bit)) !== 0;
              return (
                <Chip
                  key={day}
                  on={on}
                  onClick={() => set({ daysMask: toggleDay(form.daysMask, bit) })}
                >
                  {day}
                </Chip>
              );
            })}
          </div>
        </div>
        <div className="admin-fields">
          <TextInput
            label="Başlangıç saati"
            type="time"
            value={form.startClock}
            onChange={(startClock) => set({ startClock: startClock || "00:00" })}
          />
          <TextInput
            label="Bitiş saati (00:00 = gün sonu)"
            type="time"
            value={form.endClock}
            onChange={(endClock) => set({ endClock: endClock || "00:00" })}
          />
          <TextInput label="Başlangıç günü" type="date" {...bind.value("startDate")} />
          <TextInput label="Son gün" type="date" {...bind.value("endDate")} />
        </div>
        <TextInput
          label="En az adisyon tutarı (TL)"
          inputMode="decimal"
          {...bind.value("minTotalText")}
        />
        <Switch label="Kampanya açık" {...bind.checked("isActive")} />
        <button
          type="submit"
          className={primaryButtonClass}
          disabled={saving || form.name.trim() === ""}
        >
          Kaydet
        </button>
      </form>
    </Dialog>
  );
}
