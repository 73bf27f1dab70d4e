// The portion choice of a product that has portions: the whole product at its own price, or one
// of its portions. The dialog closes after the attempt either way.

import type { Product } from "../../api/types";
import { formatMoney } from "../../format";
import { Dialog } from "../../ui/Dialog";
import { addPortion, addProduct } from "./pickingActions";

export interface PortionRow {
  id: number | null;
  product_id: number;
  name: string;
  price_kurus: number;
  is_weighed?: boolean;
}

export function PortionDialog({
  product,
  portions,
  onClose,
}: {
  product: Product;
  portions: readonly PortionRow[];
  onClose: () => void;
}) {
  const pick = async (attempt: Promise<unknown>) => {
    await attempt;
    onClose();
  };
  return (
    <Dialog title={product.name} subtitle="Porsiyon seç" onClose={onClose}>
      <div className="portion-grid">
        <button
          type="button"
          className="btn portion-btn"
          onClick={() => void pick(addProduct(product.id))}
        >
          <span>Tam</span>
          <span className="money">{formatMoney(product.price_kurus)}</span>
        </button>
        {portions.map((portion) => (
          <button
            key={portion.id}
            type="button"
            className="btn portion-btn"
            onClick={() => void pick(addPortion(product.id, portion.id as number))}
          >
            <span>{portion.name}</span>
            <span className="money">{formatMoney(portion.price_kurus)}</span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}
