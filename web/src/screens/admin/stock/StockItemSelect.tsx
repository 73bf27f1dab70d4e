// The stock-item chooser of the waste, purchase and order pages: "Kalem seç", then the
// ingredients with their unit, then the products. Its value is the item's key.

import type { StockItem } from "./stockLogic";
import { itemKey } from "./stockLogic";

export interface StockItemSelectProps {
  items: readonly StockItem[];
  value: string;
  onChange: (key: string) => void;
  label: string;
}

export function StockItemSelect({ items, value, onChange, label }: StockItemSelectProps) {
  const ingredients = items.filter((item) => item.item_kind === "INGREDIENT");
  const products = items.filter((item) => item.item_kind === "PRODUCT");
  return (
    <select
      className="field"
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      <option value="">Kalem seç</option>
      <optgroup label="Hammadde">
        {ingredients.map((item) => (
          <option
            key={itemKey(item.item_kind, item.item_id)}
            value={itemKey(item.item_kind, item.item_id)}
          >
            {`${item.name} (${item.unit})`}
          </option>
        ))}
      </optgroup>
      <optgroup label="Ürün">
        {products.map((item) => (
          <option
            key={itemKey(item.item_kind, item.item_id)}
            value={itemKey(item.item_kind, item.item_id)}
          >
            {item.name}
          </option>
        ))}
      </optgroup>
    </select>
  );
}
