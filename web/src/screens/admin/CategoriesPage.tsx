// The categories ("Kategoriler"): one chip per category on the left, the form on the right.

import { useEffect, useState } from "react";
import type { Category } from "../../api/types";
import { bindDraft, BlockField, Chip, ChipsField, TextInput } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import { submitCategory, type CategoryForm } from "./catalogActions";
import { CATEGORY_COLORS, sortOrderDigits } from "./catalogLogic";
import { editTitle, EntryForm, ListBesideForm, useFirstField } from "./ListForm";

const STATIONS = [
  ["BAR", "Bar"],
  ["KITCHEN", "Mutfak"],
  ["NONE", "Yok"],
] as const;

function newForm(count: number): CategoryForm {
  return {
    name: "",
    colorHex: CATEGORY_COLORS[0],
    printerTarget: "BAR",
    sortText: String(count + 1),
  };
}

function formOf(category: Category): CategoryForm {
  return {
    name: category.name,
    colorHex: category.color_hex,
    printerTarget: category.printer_target,
    sortText: String(category.sort_order),
  };
}

export function CategoriesPage({ catalog, onCatalogChanged }: AdminPageProps) {
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [form, setForm] = useState<CategoryForm>(() => newForm(catalog.length));
  const [saving, setSaving] = useState(false);
  const [nameField, focusName] = useFirstField();
  const selected = catalog.find((category) => category.id === selectedId) ?? null;
  const count = catalog.length;
  // While no category is chosen the proposed sort order follows the number of categories.
  useEffect(() => {
    if (selectedId === null) setForm((current) => ({ ...current, sortText: String(count + 1) }));
  }, [count, selectedId]);
  const set = (patch: Partial<CategoryForm>) => setForm((current) => ({ ...current, ...patch }));
  const bind = bindDraft(form, set);

  const choose = (category: Category) => {
    setSelectedId(category.id);
    setForm(formOf(category));
  };

  const submit = async () => {
    if (saving) return;
    setSaving(true);
    const saved = await submitCategory(selected, form);
    if (saved) await onCatalogChanged();
    setSaving(false);
    if (saved && selected === null) {
      setForm(newForm(catalog.length));
      focusName();
    }
  };

  return (
    <ListBesideForm
      newLabel="Yeni kategori"
      onNew={() => {
        setSelectedId(null);
        setForm(newForm(catalog.length));
      }}
      list={
        <div className="chips">
          {catalog.map((category) => (
            <Chip
              key={category.id}
              on={category.id === selectedId}
              onClick={() => choose(category)}
            >
              <span className="admin-dot" style={{ background: category.color_hex }} />{" "}
              {category.name} <span className="muted num">{category.products.length} ürün</span>
            </Chip>
          ))}
        </div>
      }
    >
      <EntryForm
        title={editTitle(selected, "Yeni kategori")}
        onSubmit={() => void submit()}
        saving={saving}
      >
        <div ref={nameField}>
          <TextInput label="Kategori adı" placeholder="Kategori adı" {...bind.value("name")} />
        </div>
        <BlockField label="Renk">
          <div className="admin-swatches">
            {CATEGORY_COLORS.map((color) => (
              <button
                key={color}
                type="button"
                className={
                  color.toLowerCase() === form.colorHex.toLowerCase()
                    ? "admin-swatch on"
                    : "admin-swatch"
                }
                aria-label={color}
                aria-pressed={color.toLowerCase() === form.colorHex.toLowerCase()}
                style={{ background: color }}
                onClick={() => set({ colorHex: color })}
              />
            ))}
          </div>
        </BlockField>
        <ChipsField
          label="Siparişin gideceği yer"
          options={STATIONS}
          {...bind.value("printerTarget")}
        />
        <TextInput
          label="Menüdeki sırası"
          inputMode="numeric"
          maxLength={4}
          value={form.sortText}
          onChange={(text) => set({ sortText: sortOrderDigits(text) })}
        />
      </EntryForm>
    </ListBesideForm>
  );
}
