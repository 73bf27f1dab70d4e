// The catalogue's products as the options of a select, grouped under their categories.

import type { Category } from "../../api/types";

export function ProductOptions({ catalog, except }: { catalog: Category[]; except?: number }) {
  return catalog.map((category) => (
    <optgroup key={category.id} label={category.name}>
      {category.products
        .filter((product) => product.id !== except)
        .map((product) => (
          <option key={product.id} value={product.id}>
            {product.name}
          </option>
        ))}
    </optgroup>
  ));
}
