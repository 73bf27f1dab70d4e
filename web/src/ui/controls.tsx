// The small shared controls of the screens: fields, switch, chips, sections, list cards, date
// ranges with their presets, the confirming button and the empty state.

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

export interface ChipProps {
  on: boolean;
  onClick: () => void;
  disabled?: boolean;
  lang?: string;
  children: ReactNode;
}

// A chip that shows pressed while its choice is the one made.
export function Chip({ on, onClick, disabled, lang, children }: ChipProps) {
  return (
    <button
      type="button"
      lang={lang}
      className={on ? "chip on" : "chip"}
      aria-pressed={on}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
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
        <Chip
          key={String(optionValue)}
          on={optionValue === value}
          onClick={() => onChange(optionValue)}
        >
          {optionLabel}
        </Chip>
      ))}
    </div>
  );
}

// A labelled field around controls that are not one input (chips, swatches): a div rather than a
// label, so that a press on the label does not press the first control.
export function BlockField({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="field-wrap">
      <span className="field-label">{label}</span>
      {children}
    </div>
  );
}

// Chips under a field label; the group is named by the same label.
export function ChipsField<T extends string | number | null>({
  label,
  ...chips
}: ChipsProps<T> & { label: string }) {
  return (
    <BlockField label={label}>
      <Chips label={label} {...chips} />
    </BlockField>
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

export interface RangeChipsProps<P extends { label: string }> {
  presets: readonly P[];
  // Whether the range shown is the preset's.
  pressed: (preset: P) => boolean;
  choose: (preset: P) => void;
}

// One chip a preset of a date range, pressed while the range shown is the preset's.
export function RangeChips<P extends { label: string }>({
  presets,
  pressed,
  choose,
}: RangeChipsProps<P>) {
  return (
    <div className="chips">
      {presets.map((preset) => (
        <Chip key={preset.label} on={pressed(preset)} onClick={() => choose(preset)}>
          {preset.label}
        </Chip>
      ))}
    </div>
  );
}

export interface RangeFieldsProps {
  range: DateRange;
  onChange: (range: DateRange) => void;
  // Whether a date may be emptied; otherwise clearing a field keeps its date.
  allowEmpty?: boolean;
}

// The start and end dates of a range.
export function RangeFields({ range, onChange, allowEmpty = false }: RangeFieldsProps) {
  const edge = (key: keyof DateRange, label: string) => (
    <Field label={label}>
      <input
        className="field"
        type="date"
        value={range[key]}
        onChange={(event) => {
          if (allowEmpty || event.target.value !== "")
            onChange({ ...range, [key]: event.target.value });
        }}
      />
    </Field>
  );
  return (
    <>
      {edge("start", "Başlangıç")}
      {edge("end", "Bitiş")}
    </>
  );
}

export interface DatePresetsProps {
  range: DateRange;
  onChange: (range: DateRange) => void;
}

export function DatePresets({ range, onChange }: DatePresetsProps) {
  return (
    <div className="date-presets">
      <RangeChips
        presets={DATE_PRESETS}
        pressed={(preset) => presetMatches(range, preset)}
        choose={(preset) => onChange(rangeDaysBack(preset.daysBack))}
      />
      <RangeFields range={range} onChange={onChange} />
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
