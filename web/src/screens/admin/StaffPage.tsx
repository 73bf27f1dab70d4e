// The staff accounts ("Personel", administrators only): the members on the left, the form on
// the right. A stored PIN is never shown; an empty PIN field keeps a member's PIN.

import { useState } from "react";
import type { Staff, StaffRole } from "../../api/types";
import { roleLabels } from "../../format";
import { bindDraft, ChipsField, Switch, TextInput } from "../../ui";
import { saveStaff, showNotice } from "../../store/actions";
import { getState } from "../../store/core";
import type { AdminPageProps } from "./adminTabs";
import { SAVE_INCOMPLETE_TEXT } from "./catalogActions";
import { editTitle, EntryForm, ListBesideForm, ListRow, useFirstField } from "./ListForm";
import { pinDigits, staffFormProblem } from "./staffLogic";

export const STAFF_SAVED_TEXT = "Personel kaydedildi";

const ROLES = (["ADMIN", "CASHIER", "WAITER"] as const).map(
  (role) => [role, roleLabels[role]] as const,
);

interface StaffForm {
  name: string;
  role: StaffRole;
  pin: string;
  isActive: boolean;
}

const NEW_FORM: StaffForm = { name: "", role: "WAITER", pin: "", isActive: true };

export function StaffPage({ staffList, onStaffChanged }: AdminPageProps) {
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [form, setForm] = useState<StaffForm>(NEW_FORM);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [nameField, focusName] = useFirstField();
  const selected = staffList.find((member) => member.id === selectedId) ?? null;
  const set = (patch: Partial<StaffForm>) => setForm((current) => ({ ...current, ...patch }));
  const bind = bindDraft(form, set);

  const startNew = () => {
    setSelectedId(null);
    setForm(NEW_FORM);
    setError(null);
    focusName();
  };

  const choose = (member: Staff) => {
    setSelectedId(member.id);
    setForm({ name: member.name, role: member.role, pin: "", isActive: member.is_active });
    setError(null);
  };

  const submit = async () => {
    if (saving) return;
    const problem = staffFormProblem(form.name, form.pin, selected !== null);
    if (problem !== null) {
      setError(problem);
      return;
    }
    setSaving(true);
    const saved = await saveStaff({
      id: selected?.id ?? null,
      name: form.name,
      role: form.role,
      pinCode: form.pin.trim(),
      isActive: form.isActive,
    });
    setSaving(false);
    if (!saved) {
      setError(SAVE_INCOMPLETE_TEXT);
      return;
    }
    // A member who changed their own PIN is at the lock screen now, which says so.
    if (getState().pinLocked) return;
    setError(null);
    showNotice(selected === null ? `${form.name.trim()} eklendi` : STAFF_SAVED_TEXT);
    await onStaffChanged();
    if (selected === null) setForm(NEW_FORM);
    else set({ pin: "" });
  };

  return (
    <ListBesideForm
      newLabel="Yeni personel"
      onNew={startNew}
      list={staffList.map((member) => (
        <ListRow key={member.id} on={member.id === selectedId} onClick={() => choose(member)}>
          <span>
            {member.name} <span className="muted">{roleLabels[member.role]}</span>
          </span>
          <span className={member.is_active ? "admin-badge ok" : "admin-badge"}>
            {member.is_active ? "Aktif" : "Pasif"}
          </span>
        </ListRow>
      ))}
    >
      <EntryForm
        title={editTitle(selected, "Yeni personel")}
        onSubmit={() => void submit()}
        saving={saving}
      >
        <div ref={nameField}>
          <TextInput label="Ad soyad" placeholder="Ad soyad" {...bind.value("name")} />
        </div>
        <ChipsField label="Görevi" options={ROLES} {...bind.value("role")} />
        <TextInput
          label="PIN (4 hane)"
          placeholder="PIN (4 hane)"
          inputMode="numeric"
          maxLength={4}
          value={form.pin}
          onChange={(pin) => set({ pin: pinDigits(pin) })}
        />
        <Switch label="Giriş yapabilir" {...bind.checked("isActive")} />
        <p className="admin-error" role="alert">
          {error ?? ""}
        </p>
      </EntryForm>
    </ListBesideForm>
  );
}
