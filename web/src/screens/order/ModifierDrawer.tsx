// The modifier drawer: options of a new line before it is added, or of a pending line, saved at
// each change. A required group may never be left empty on a pending line.

import { useEffect, useState } from "react";
import type { OrderItem, Product } from "../../api/types";
import { formatMoney, withPriceDelta } from "../../format";
import { useStore } from "../../store/core";
import { Chip } from "../../ui/controls";
import { addProduct, closeModifierDrawer, setItemModifiers } from "./pickingActions";
import {
  missingRequired,
  priceWithSelection,
  REQUIRED_MISSING_TEXT,
  toggleModifier,
} from "./modifierSelection";

function selectionOf(item: OrderItem | null): number[] {
  return item === null ? [] : item.modifiers.map((m) => m.modifier_id);
}

export function ModifierDrawer({
  product,
  categoryId,
  item,
}: {
  product: Product;
  categoryId: number;
  item: OrderItem | null;
}) {
  const groups = useStore((s) => s.modifierGroups[categoryId]) ?? [];
  const [selection, setSelection] = useState<number[]>(() => selectionOf(item));
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const storedKey = JSON.stringify(selectionOf(item));

  // The selection follows the line whenever the line itself changes.
  useEffect(() => setSelection(JSON.parse(storedKey) as number[]), [storedKey, item?.id]);

  const price = priceWithSelection(product.price_kurus, groups, selection);
  const missing = missingRequired(groups, selection);

  const tap = async (groupIndex: number, modifierId: number) => {
    if (busy) return;
    const next = toggleModifier(selection, groups[groupIndex], modifierId);
    setMessage(null);
    if (item === null) {
      setSelection(next);
      return;
    }
    if (missingRequired(groups, next)) {
      setMessage(REQUIRED_MISSING_TEXT);
      return;
    }
    setSelection(next);
    setBusy(true);
    const saved = await setItemModifiers(item.id, next);
    setBusy(false);
    if (!saved) setSelection(selectionOf(item));
  };

  return (
    <section className="modifier-drawer" aria-label={`${product.name} seçenekleri`}>
      <header className="drawer-head">
        <div>
          <h2 className="drawer-title">{product.name}</h2>
          <p className="drawer-price money">{formatMoney(price)}</p>
        </div>
        <button type="button" className="btn" onClick={closeModifierDrawer}>
          Kapat
        </button>
      </header>
      {groups.map((group, index) => (
        <section key={group.id} className="drawer-group">
          <h3 className="drawer-group-title">
            {group.name}
            {group.is_required ? " · Zorunlu" : ""}
          </h3>
          <div className="chips" role="group" aria-label={group.name}>
            {group.modifiers.map((modifier) => {
              const on = selection.includes(modifier.id);
              return (
                <Chip
                  key={modifier.id}
                  on={on}
                  disabled={busy}
                  onClick={() => void tap(index, modifier.id)}
                >
                  {withPriceDelta(modifier.name, modifier.price_delta_kurus)}
                </Chip>
              );
            })}
          </div>
        </section>
      ))}
      {message !== null ? (
        <p className="drawer-message" role="alert">
          {message}
        </p>
      ) : null}
      {item === null ? (
        <button
          type="button"
          className="btn primary drawer-add"
          disabled={missing}
          onClick={() => void addProduct(product.id, selection)}
        >
          {missing ? REQUIRED_MISSING_TEXT : `Ekle · ${formatMoney(price)}`}
        </button>
      ) : null}
    </section>
  );
}
