// One line of the ticket with its quantity buttons, and under it, while open, the line editor:
// the kitchen note and course of a pending line, options, comp and void.

import { memo, useEffect, useState, type FormEvent } from "react";
import type { OrderItem } from "../../api/types";
import { courseNames, formatMoney, withPriceDelta } from "../../format";
import { useStore } from "../../store/core";
import { Icon } from "../../ui/Icon";
import { Chips } from "../../ui/controls";
import { bumpQuantity, compItem, saveNote, setCourse, voidItem } from "./orderActions";
import { openModifierDrawer } from "./pickingActions";
import { noteChanged } from "./lines";
import { useCategoryHasOptions } from "./useCategoryOptions";

export const PIN_DIGITS = 4;

export function modifiersText(item: Pick<OrderItem, "modifiers">): string {
  return item.modifiers.map((m) => withPriceDelta(m.modifier_name, m.price_delta_kurus)).join(", ");
}

// Only digits, at most four: what a PIN field keeps of whatever was typed or pasted.
export function pinDigits(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, PIN_DIGITS);
}

function NoteField({ item }: { item: OrderItem }) {
  const [text, setText] = useState(item.note ?? "");
  useEffect(() => setText(item.note ?? ""), [item.note]);
  return (
    <input
      className="field"
      aria-label="Mutfak notu"
      placeholder="Not: yulaf sütlü, az buzlu"
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
      onBlur={() => {
        if (noteChanged(text, item.note)) void saveNote(item, text);
      }}
    />
  );
}

function CompPinForm({ item, onDone }: { item: OrderItem; onDone: () => void }) {
  const [pin, setPin] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pin.length !== PIN_DIGITS) return;
    const typed = pin;
    setPin("");
    if (await compItem(item, typed)) onDone();
  };
  return (
    <form className="comp-pin" onSubmit={(event) => void submit(event)}>
      <input
        className="field"
        type="password"
        inputMode="numeric"
        autoComplete="off"
        aria-label="Yönetici PIN"
        placeholder="Yönetici PIN"
        value={pin}
        onChange={(event) => setPin(pinDigits(event.target.value))}
      />
      <button type="submit" className="btn primary" disabled={pin.length !== PIN_DIGITS}>
        Onayla
      </button>
    </form>
  );
}

function LineEditor({ item }: { item: OrderItem }) {
  const role = useStore((s) => s.staff?.role ?? null);
  const [compOpen, setCompOpen] = useState(false);
  const pending = item.status === "PENDING";
  const categoryId = useStore((s) =>
    pending
      ? (s.menu.find((c) => c.products.some((p) => p.id === item.product_id))?.id ?? null)
      : null,
  );
  const hasOptions = useCategoryHasOptions(categoryId);
  const courseOptions = courseNames.map((name, course) => [course, name] as const);

  return (
    <div className="line-editor">
      {pending ? <NoteField item={item} /> : null}
      {pending ? (
        <Chips
          label="Servis sırası"
          options={courseOptions}
          value={item.course ?? 0}
          onChange={(course) => void setCourse(item, course)}
        />
      ) : null}
      {!pending && item.note ? <p className="line-note">{item.note}</p> : null}
      {!item.is_comp ? (
        <div className="line-editor-actions">
          {hasOptions && categoryId !== null ? (
            <button
              type="button"
              className="btn"
              onClick={() => void openModifierDrawer(item.product_id, categoryId, item.id)}
            >
              Seçenekler
            </button>
          ) : null}
          <button
            type="button"
            className="btn"
            aria-expanded={role === "ADMIN" ? undefined : compOpen}
            onClick={() => {
              if (role === "ADMIN") void compItem(item, null);
              else setCompOpen((open) => !open);
            }}
          >
            İkram et
          </button>
          <button type="button" className="btn danger" onClick={() => void voidItem(item)}>
            İptal et
          </button>
        </div>
      ) : null}
      {!item.is_comp && compOpen && role !== "ADMIN" ? (
        <CompPinForm item={item} onDone={() => setCompOpen(false)} />
      ) : null}
    </div>
  );
}

export interface OrderLineProps {
  item: OrderItem;
  open: boolean;
  onToggle: (itemId: number) => void;
}

// A line renders again only when its record, its open state or the toggle changes; a poll that
// brings the order back unchanged keeps every record as it was.
export const OrderLine = memo(function OrderLine({ item, open, onToggle }: OrderLineProps) {
  const isVoid = item.status === "VOID";
  const mods = modifiersText(item);
  const course = item.course ?? 0;
  return (
    <li className={isVoid ? "order-line is-void" : open ? "order-line is-open" : "order-line"}>
      <div className="order-line-row">
        <button
          type="button"
          className="order-line-main"
          disabled={isVoid}
          aria-expanded={isVoid ? undefined : open}
          onClick={() => onToggle(item.id)}
        >
          <span className="order-line-name">{item.product_name}</span>
          {mods !== "" ? <span className="order-line-mods muted">{mods}</span> : null}
          {item.note && !open ? <span className="line-note">{item.note}</span> : null}
          <span className="order-line-total money">
            {formatMoney(item.line_total_kurus)}
            {item.is_comp ? <span className="text-ok"> · İkram</span> : null}
            {item.status === "PENDING" && course > 0 ? (
              <span className="text-info"> · {courseNames[course]}</span>
            ) : null}
          </span>
        </button>
        {isVoid ? (
          <span className="order-line-qty num">{item.quantity}×</span>
        ) : (
          <div className="order-line-qty-control">
            <button
              type="button"
              className="btn icon-btn"
              aria-label={`${item.product_name} azalt`}
              onClick={() => void bumpQuantity(item, -1)}
            >
              <Icon name="minus" />
            </button>
            <span className="order-line-qty num">{item.quantity}</span>
            <button
              type="button"
              className="btn icon-btn"
              aria-label={`${item.product_name} artır`}
              onClick={() => void bumpQuantity(item, 1)}
            >
              <Icon name="plus" />
            </button>
          </div>
        )}
      </div>
      {open && !isVoid ? <LineEditor item={item} /> : null}
    </li>
  );
});
