// The frame of the administration pages that keep a list beside its form: the list under its
// "new" button on the left, the form on the right with its title and its save button.

import { useRef, type ReactNode } from "react";
import { primaryButtonClass } from "../../ui";

export interface ListBesideFormProps {
  newLabel: string;
  onNew: () => void;
  // The entries under the "new" button.
  list: ReactNode;
  // The right-hand side: the form, with anything shown around it.
  children: ReactNode;
}

export function ListBesideForm({ newLabel, onNew, list, children }: ListBesideFormProps) {
  return (
    <div className="admin-columns">
      <div className="admin-list">
        <button type="button" className={primaryButtonClass} onClick={onNew}>
          {newLabel}
        </button>
        {list}
      </div>
      {children}
    </div>
  );
}

// One entry of the list, marked while it is the one in the form.
export function ListRow({
  on,
  onClick,
  children,
}: {
  on: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={on ? "admin-row-button on" : "admin-row-button"}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export interface EntryFormProps {
  title: ReactNode;
  onSubmit: () => void;
  submitLabel?: string;
  // Disables the save button while a save is under way.
  saving?: boolean;
  children: ReactNode;
}

export function EntryForm({
  title,
  onSubmit,
  submitLabel = "Kaydet",
  saving,
  children,
}: EntryFormProps) {
  return (
    <form
      className="card admin-form"
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      <h3 className="admin-form-title">{title}</h3>
      {children}
      <button type="submit" className={primaryButtonClass} disabled={saving}>
        {submitLabel}
      </button>
    </form>
  );
}

// The form's title: the chosen entry's name while one is edited, else the new entry's label.
export function editTitle(selected: { name: string } | null, newLabel: string): string {
  return selected ? `${selected.name} · düzenle` : newLabel;
}

// A wrapper around the form's first field and a call that puts the cursor in it.
export function useFirstField() {
  const ref = useRef<HTMLDivElement>(null);
  const focus = () => ref.current?.querySelector("input")?.focus();
  return [ref, focus] as const;
}
