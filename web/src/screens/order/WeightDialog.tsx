// Grams typed on the keypad for a product sold by the kilogram, with the price they come to.

import { useState } from "react";
import type { Product } from "../../api/types";
import { formatMoney } from "../../format";
import { Dialog } from "../../ui/Dialog";
import { Keypad } from "../../ui/Keypad";
import { addWeighed } from "./pickingActions";
import {
  appendGramDigit,
  formatGrams,
  gramsOf,
  removeLastGramDigit,
  weightPriceKurus,
} from "./weight";

export function WeightDialog({ product, onClose }: { product: Product; onClose: () => void }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const grams = gramsOf(text);

  const add = async () => {
    setBusy(true);
    const added = await addWeighed(product.id, grams);
    setBusy(false);
    if (added) onClose();
  };

  return (
    <Dialog
      title={product.name}
      subtitle={`Kilogramı ${formatMoney(product.price_kurus)}`}
      onClose={onClose}
    >
      <div className="weight-display">
        <p className="weight-grams num">{formatGrams(grams)}</p>
        <p className="weight-price money">
          {formatMoney(weightPriceKurus(product.price_kurus, grams))}
        </p>
      </div>
      <Keypad
        disabled={busy}
        onDigit={(digit) => setText((current) => appendGramDigit(current, digit))}
        onClear={() => setText("")}
        onBack={() => setText((current) => removeLastGramDigit(current))}
      />
      <button
        type="button"
        className="btn primary weight-add"
        disabled={grams === 0 || busy}
        onClick={() => void add()}
      >
        Ekle
      </button>
      <p className="weight-hint muted">
        Terazi etiketli (27/28 ile başlayan) barkodu okutursan ağırlık kendiliğinden gelir.
      </p>
    </Dialog>
  );
}
