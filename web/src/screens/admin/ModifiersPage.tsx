// The modifier groups ("Seçenekler"): the groups on the left, the group form, and the selected
// group's modifiers with the modifier form. One amber message line carries every outcome.

import { useCallback, useEffect, useRef, useState } from "react";
import type { ModifierAdmin, ModifierGroupAdmin } from "../../api/types";
import { formatMoneyDelta } from "../../format";
import {
  BlockField,
  Chip,
  Chips,
  Switch,
  TextInput,
  buttonClass,
  primaryButtonClass,
} from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  GROUP_SAVED_TEXT,
  MODIFIER_SAVED_TEXT,
  loadModifierGroups,
  saveGroup,
  saveModifier,
  type GroupForm,
  type ModifierForm,
} from "./catalogActions";
import { deltaFieldText } from "./catalogLogic";
import { EntryForm, ListBesideForm, ListRow, useFirstField } from "./ListForm";

const CHOICE_KINDS = [
  ["single", "Tek seçim"],
  ["multiple", "Çoklu seçim"],
] as const;

const NEW_GROUP: GroupForm = { name: "", multiple: false, required: false, categoryIds: [] };
const NEW_MODIFIER: ModifierForm = { name: "", deltaText: "0,00", isActive: true };

function groupForm(group: ModifierGroupAdmin): GroupForm {
  return {
    name: group.name,
    multiple: group.is_multiple_choice,
    required: group.is_required,
    categoryIds: [...group.category_ids],
  };
}

export function ModifiersPage({ catalog }: AdminPageProps) {
  const [groups, setGroups] = useState<ModifierGroupAdmin[]>([]);
  const [groupId, setGroupId] = useState<number | null>(null);
  const [group, setGroup] = useState<GroupForm>(NEW_GROUP);
  const [modifierId, setModifierId] = useState<number | null>(null);
  const [modifier, setModifier] = useState<ModifierForm>(NEW_MODIFIER);
  const [message, setMessage] = useState<string | null>(null);
  const busy = useRef(false);
  const [nameField, focusName] = useFirstField();
  const selected = groups.find((entry) => entry.id === groupId) ?? null;

  const reload = useCallback(async () => {
    const loaded = await loadModifierGroups();
    if (loaded.ok) setGroups(loaded.value);
    else setMessage(loaded.text);
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const once = async (work: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    try {
      await work();
    } finally {
      busy.current = false;
    }
  };

  const submitGroup = () =>
    once(async () => {
      const saved = await saveGroup(groupId, group);
      if (!saved.ok) {
        setMessage(saved.text);
        return;
      }
      await reload();
      setGroupId(saved.value.id);
      setGroup(groupForm(saved.value));
      setMessage(GROUP_SAVED_TEXT);
    });

  const submitModifier = () =>
    once(async () => {
      if (groupId === null) return;
      const saved = await saveModifier(modifierId, groupId, modifier);
      if (!saved.ok) {
        setMessage(saved.text);
        return;
      }
      await reload();
      setModifierId(null);
      setModifier(NEW_MODIFIER);
      setMessage(MODIFIER_SAVED_TEXT);
    });

  const chooseGroup = (entry: ModifierGroupAdmin) => {
    setGroupId(entry.id);
    setGroup(groupForm(entry));
    setModifierId(null);
    setModifier(NEW_MODIFIER);
  };

  const chooseModifier = (entry: ModifierAdmin) => {
    setModifierId(entry.id);
    setModifier({
      name: entry.name,
      deltaText: deltaFieldText(entry.price_delta_kurus),
      isActive: entry.is_active,
    });
  };

  const toggleCategory = (id: number) =>
    setGroup((current) => ({
      ...current,
      categoryIds: current.categoryIds.includes(id)
        ? current.categoryIds.filter((entry) => entry !== id)
        : [...current.categoryIds, id],
    }));

  return (
    <ListBesideForm
      newLabel="Yeni grup"
      onNew={() => {
        setGroupId(null);
        setGroup(NEW_GROUP);
        focusName();
      }}
      list={groups.map((entry) => (
        <ListRow key={entry.id} on={entry.id === groupId} onClick={() => chooseGroup(entry)}>
          <span>{entry.name}</span>
          <span className="muted num">{entry.modifiers.length} seçenek</span>
        </ListRow>
      ))}
    >
      <div className="admin-list">
        <p className="admin-message" role="status">
          {message ?? ""}
        </p>
        <EntryForm
          title={selected ? "Grup" : "Yeni grup"}
          onSubmit={() => void submitGroup()}
          submitLabel="Grubu kaydet"
        >
          <div ref={nameField}>
            <TextInput
              label="Grup adı"
              placeholder="Grup adı"
              value={group.name}
              onChange={(name) => setGroup((current) => ({ ...current, name }))}
            />
          </div>
          <Chips
            label="Seçim türü"
            options={CHOICE_KINDS}
            value={group.multiple ? "multiple" : "single"}
            onChange={(kind) =>
              setGroup((current) => ({ ...current, multiple: kind === "multiple" }))
            }
          />
          <Switch
            label="Seçim zorunlu"
            checked={group.required}
            onChange={(required) => setGroup((current) => ({ ...current, required }))}
          />
          <BlockField label="Sorulacağı kategoriler">
            <div className="chips">
              {catalog.map((category) => {
                const on = group.categoryIds.includes(category.id);
                return (
                  <Chip key={category.id} on={on} onClick={() => toggleCategory(category.id)}>
                    {category.name}
                  </Chip>
                );
              })}
            </div>
          </BlockField>
        </EntryForm>
        {selected ? (
          <div className="card admin-form">
            <h3 className="admin-form-title">Bu gruptaki seçenekler</h3>
            {selected.modifiers.map((entry) => (
              <ListRow
                key={entry.id}
                on={entry.id === modifierId}
                onClick={() => chooseModifier(entry)}
              >
                <span className={entry.is_active ? "" : "admin-struck"}>{entry.name}</span>
                <span className="num">{formatMoneyDelta(entry.price_delta_kurus) || "0 ₺"}</span>
                <span className="muted">{entry.is_active ? "Satışta" : "Kapalı"}</span>
              </ListRow>
            ))}
            <form
              className="admin-list"
              onSubmit={(event) => {
                event.preventDefault();
                void submitModifier();
              }}
            >
              <TextInput
                label="Seçenek adı"
                placeholder="Seçenek adı"
                value={modifier.name}
                onChange={(name) => setModifier((current) => ({ ...current, name }))}
              />
              <TextInput
                label="Fiyat farkı (TL)"
                inputMode="decimal"
                placeholder="30,00"
                value={modifier.deltaText}
                onChange={(deltaText) => setModifier((current) => ({ ...current, deltaText }))}
              />
              <Switch
                label="Satışta"
                checked={modifier.isActive}
                onChange={(isActive) => setModifier((current) => ({ ...current, isActive }))}
              />
              <div className="admin-actions">
                <button type="submit" className={primaryButtonClass}>
                  {modifierId === null ? "Seçenek ekle" : "Seçeneği güncelle"}
                </button>
                {modifierId !== null ? (
                  <button
                    type="button"
                    className={buttonClass}
                    onClick={() => {
                      setModifierId(null);
                      setModifier(NEW_MODIFIER);
                    }}
                  >
                    Yeni seçenek
                  </button>
                ) : null}
              </div>
            </form>
          </div>
        ) : null}
      </div>
    </ListBesideForm>
  );
}
