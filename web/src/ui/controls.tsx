// The small shared controls of the screens: fields, switch, chips, sections, list cards, date
// presets, the confirming button and the empty state.

import { useId, useState, type ReactNode } from "react";
import { DATE_PRESETS, presetMatches, rangeDaysBack, type DateRange } from "./dateRange";

export const buttonClass = "btn";
export const primaryButtonClass = "btn primary";
export const dangerButtonClass = "btn danger";
export const listRowClass = "list-row";

export function EmptyState({ text }: { text: ReactNode }) {
  return <p className="empty-state">{text}</p>;
}

export function Field({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <label className="field-wrap">
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}

export function FieldGroup({ label, children }: { label: ReactNode; children: ReactNode }) {
  const id = useId();
  return (
    <div className="field-group" role="group" aria-labelledby={id}>
      <span className="field-label" id={id}>
        {label}
      </span>
      <div className="field-group-controls">{children}</div>
    </div>
  );
}

export interface SwitchProps {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

export function Switch({ label, checked, onChange, disabled = false }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      className="switch-row"
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="switch-label">{label}</span>
      <span className={checked ? "switch-track on" : "switch-track"} aria-hidden="true">
        <span className="switch-knob" />
      </span>
    </button>
  );
}

export interface ChipsProps<T extends string | number | null> {
  options: ReadonlyArray<readonly [T, ReactNode]>;
  value: T;
  onChange: (value: T) => void;
  label?: string;
}

export function Chips<T extends string | number | null>({
  options,
  value,
  onChange,
  label,
}: ChipsProps<T>) {
  return (
    <div className="chips" role="group" aria-label={label}>
      {options.map(([optionValue, optionLabel]) => (
        <button
          key={String(optionValue)}
          type="button"
          className={optionValue === value ? "chip on" : "chip"}
          aria-pressed={optionValue === value}
          onClick={() => onChange(optionValue)}
        >
          {optionLabel}
        </button>
      ))}
    </div>
  );
}

export interface TextInputProps {
  label: ReactNode;
  value: string;
  onChange: (text: string) => void;
  type?: string;
  inputMode?: "text" | "numeric" | "decimal" | "tel" | "search" | "email" | "url" | "none";
  placeholder?: string;
  autoFocus?: boolean;
  maxLength?: number;
}

export function TextInput({
  label,
  value,
  onChange,
  type = "text",
  inputMode,
  placeholder,
  autoFocus,
  maxLength,
}: TextInputProps) {
  return (
    <Field label={label}>
      <input
        className="field"
        type={type}
        inputMode={inputMode}
        placeholder={placeholder}
        autoFocus={autoFocus}
        maxLength={maxLength}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </Field>
  );
}

export interface SectionProps {
  title: ReactNode;
  hint?: ReactNode;
  action?: ReactNode;
  children?: ReactNode;
}

export function Section({ title, hint, action, children }: SectionProps) {
  return (
    <section className="section">
      <header className="section-head">
        <div>
          <h2 className="section-title">{title}</h2>
          {hint ? <p className="section-hint">{hint}</p> : null}
        </div>
        {action ? <div className="section-action">{action}</div> : null}
      </header>
      {children}
    </section>
  );
}

export interface ListCardProps {
  children?: ReactNode;
  emptyText: ReactNode;
  // Unknown (undefined) while the list is still loading.
  count: number | undefined;
}

export function ListCard({ children, emptyText, count }: ListCardProps) {
  if (count === undefined) return <div className="card list-card" />;
  if (count === 0) {
    return (
      <div className="card list-card">
        <p className="list-card-empty">{emptyText}</p>
      </div>
    );
  }
  return <div className="card list-card">{children}</div>;
}

export function useDateRange(daysBack: number = 0) {
  return useState<DateRange>(() => rangeDaysBack(daysBack));
}

export interface DatePresetsProps {
  range: DateRange;
  onChange: (range: DateRange) => void;
}

export function DatePresets({ range, onChange }: DatePresetsProps) {
  return (
    <div className="date-presets">
      <div className="chips">
        {DATE_PRESETS.map((preset) => {
          const pressed = presetMatches(range, preset);
          return (
            <button
              key={preset.label}
              type="button"
              className={pressed ? "chip on" : "chip"}
              aria-pressed={pressed}
              onClick={() => onChange(rangeDaysBack(preset.daysBack))}
            >
              {preset.label}
            </button>
          );
        })}
      </div>
      <Field label="Başlangıç">
        <input
          className="field"
          type="date"
          value={range.start}
          onChange={(event) => {
            if (event.target.value !== "") onChange({ ...range, start: event.target.value });
          }}
        />
      </Field>
      <Field label="Bitiş">
        <input
          className="field"
          type="date"
          value={range.end}
          onChange={(event) => {
            if (event.target.value !== "") onChange({ ...range, end: event.target.value });
          }}
        />
      </Field>
    </div>
  );
}

export interface ConfirmButtonProps {
  label: ReactNode;
  confirmLabel: ReactNode;
  onConfirm: () => void;
  disabled?: boolean;
}

// The first press arms it and shows the confirm label in the danger style; a second press while
// armed confirms. Losing the focus disarms it.
export function ConfirmButton({
  label,
  confirmLabel,
  onConfirm,
  disabled = false,
}: ConfirmButtonProps) {
  const [armed, setArmed] = useState(false);
  return (
    <button
      type="button"
      className={armed ? dangerButtonClass : buttonClass}
      disabled={disabled}
      onBlur={() => setArmed(false)}
      onClick={() => {
        if (armed) {
          setArmed(false);
          onConfirm();
        } else {
          setArmed(true);
        }
      }}
    >
      {armed ? confirmLabel : label}
    </button>
  );
}
