// The menu pane of the order screen: category chips, product cards, the modifier drawer in place
// of the cards, the portion and weight dialogs, and the barcode listener that lives exactly as
// long as the product cards are shown.

import { memo, useCallback, useEffect, useMemo, useState } from "react";
import type { Category, OrderDetails, Product } from "../../api/types";
import { useModuleList } from "../../store/modules";
import { formatMoney } from "../../format";
import { getState, subscribe, useStore } from "../../store/core";
import { leaveOrder } from "../../store/actions";
import { IconButton } from "../../ui/Icon";
import { Chip, EmptyState } from "../../ui/controls";
import { toggleSearch } from "../floor/floorActions";
import { isSoldOut } from "../floor/search";
import { SOLD_OUT_TEXT } from "../floor/SearchDialog";
import { BarcodeBuffer, isTypingTarget } from "./barcode";
import { liveQuantity, productQuantity } from "./lines";
import { ModifierDrawer } from "./ModifierDrawer";
import { addProduct, openModifierDrawer, scanCode } from "./pickingActions";
import { PortionDialog, type PortionRow } from "./PortionDialog";
import { useCategoryHasOptions } from "./useCategoryOptions";
import { WeightDialog } from "./WeightDialog";

type OpenDialog = { kind: "portion" | "weight"; product: Product } | null;

export interface PortionIndex {
  weighed: ReadonlySet<number>;
  byProduct: ReadonlyMap<number, PortionRow[]>;
}

export function indexPortions(rows: readonly PortionRow[] | undefined): PortionIndex {
  const weighed = new Set<number>();
  const byProduct = new Map<number, PortionRow[]>();
  for (const row of rows ?? []) {
    if (row.is_weighed) {
      weighed.add(row.product_id);
      continue;
    }
    const list = byProduct.get(row.product_id) ?? [];
    list.push(row);
    byProduct.set(row.product_id, list);
  }
  return { weighed, byProduct };
}

function useBarcodeListener(orderId: number) {
  useEffect(() => {
    const buffer = new BarcodeBuffer();
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target)) return;
      const result = buffer.key(event.key, event.timeStamp);
      if (result.preventDefault) event.preventDefault();
      if (result.code !== null) void scanCode(result.code);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [orderId]);
}

// A card renders again only when something it shows changes: the product, its count on the
// order, its kind of sale or whether options are offered.
const ProductCard = memo(function ProductCard({
  product,
  onOrder,
  weighed,
  hasPortions,
  hasOptions,
  onOpen,
}: {
  product: Product;
  onOrder: number;
  weighed: boolean;
  hasPortions: boolean;
  hasOptions: boolean;
  onOpen: (product: Product) => void;
}) {
  const soldOut = isSoldOut(product);
  return (
    <div
      className={`product-card${onOrder > 0 ? " on-order" : ""}${soldOut ? " sold-out" : ""}${hasOptions && !soldOut ? " has-options" : ""}`}
    >
      <button
        type="button"
        className="product-card-main"
        disabled={soldOut}
        onClick={() => onOpen(product)}
      >
        <span className="product-card-name">{product.name}</span>
        <span className="product-card-price money">
          {formatMoney(product.price_kurus)}
          {weighed ? " / kg" : ""}
          {hasPortions ? " · porsiyon" : ""}
        </span>
        {product.track_stock ? (
          <span className="product-card-stock muted num">
            {soldOut ? SOLD_OUT_TEXT : `${product.stock_qty} kaldı`}
          </span>
        ) : null}
      </button>
      {onOrder > 0 ? <span className="product-card-badge num">{onOrder}</span> : null}
      {hasOptions && !soldOut ? (
        <IconButton
          className="btn icon-btn product-card-options"
          icon="settings"
          label={`${product.name} seçenekleri`}
          onClick={() => void openModifierDrawer(product.id, product.category_id, null)}
        />
      ) : null}
    </div>
  );
});

function ProductCards({
  details,
  menu,
  portions,
  onShowTicket,
}: {
  details: OrderDetails;
  menu: Category[];
  portions: PortionIndex;
  onShowTicket: () => void;
}) {
  const [chosen, setChosen] = useState<number | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  useBarcodeListener(details.order.id);

  const category = menu.find((c) => c.id === chosen) ?? menu[0] ?? null;
  const hasOptions = useCategoryHasOptions(category?.id ?? null);

  const open = useCallback(
    (product: Product) => {
      if (portions.weighed.has(product.id)) setDialog({ kind: "weight", product });
      else if ((portions.byProduct.get(product.id)?.length ?? 0) > 0)
        setDialog({ kind: "portion", product });
      else void addProduct(product.id);
    },
    [portions],
  );

  return (
    <>
      <div className="menu-top">
        <IconButton
          className="btn icon-btn order-narrow-only"
          icon="back"
          label="Salona dön"
          onClick={() => void leaveOrder()}
        />
        <div className="category-chips" role="group" aria-label="Kategoriler">
          {menu.map((c) => (
            <Chip key={c.id} on={c.id === category?.id} onClick={() => setChosen(c.id)}>
              <span
                className="category-dot"
                style={{ background: c.color_hex }}
                aria-hidden="true"
              />
              {c.name}
            </Chip>
          ))}
        </div>
        <IconButton icon="search" label="Ürün ara" onClick={toggleSearch} />
      </div>
      {category === null || category.products.length === 0 ? (
        <EmptyState text="Bu kategoride satışta ürün yok." />
      ) : (
        <div className="product-grid">
          {category.products.map((product) => (
            <ProductCard
              key={product.id}
              product={product}
              onOrder={productQuantity(details.items, product.id)}
              weighed={portions.weighed.has(product.id)}
              hasPortions={(portions.byProduct.get(product.id)?.length ?? 0) > 0}
              hasOptions={hasOptions}
              onOpen={open}
            />
          ))}
        </div>
      )}
      <button
        type="button"
        className="btn primary order-narrow-only menu-to-ticket"
        onClick={onShowTicket}
      >
        Adisyonu gör · {liveQuantity(details.items)} ürün ·{" "}
        {formatMoney(details.order.remaining_kurus)}
      </button>
      {dialog?.kind === "portion" ? (
        <PortionDialog
          product={dialog.product}
          portions={portions.byProduct.get(dialog.product.id) ?? []}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog?.kind === "weight" ? (
        <WeightDialog product={dialog.product} onClose={() => setDialog(null)} />
      ) : null}
    </>
  );
}

export function MenuPane({
  details,
  onShowTicket,
}: {
  details: OrderDetails;
  onShowTicket: () => void;
}) {
  const menu = useStore((s) => s.menu);
  const drawer = useStore((s) => s.modifierDrawer);
  const portionList = useModuleList<PortionRow[]>("portions");
  const portions = useMemo(() => indexPortions(portionList.data), [portionList.data]);

  // The portion list follows every menu the store takes, an unchanged one too (portions are not
  // part of the menu, so an unchanged menu says nothing about them); the first load is the
  // list's own. Watching the count outside React keeps the pane from rendering for it.
  const { reload } = portionList;
  useEffect(() => {
    let seen = getState().menuLoads;
    return subscribe(() => {
      const loads = getState().menuLoads;
      if (loads === seen) return;
      seen = loads;
      void reload();
    });
  }, [reload]);

  let drawerProduct: Product | null = null;
  if (drawer !== null) {
    for (const c of menu)
      drawerProduct = c.products.find((p) => p.id === drawer.productId) ?? drawerProduct;
  }
  const drawerItem =
    drawer?.itemId != null ? (details.items.find((i) => i.id === drawer.itemId) ?? null) : null;
  const drawerShown =
    drawer !== null && drawerProduct !== null && (drawer.itemId === null || drawerItem !== null);

  return (
    <section className="menu-pane" aria-label="Menü">
      {drawerShown ? (
        <ModifierDrawer
          product={drawerProduct!}
          categoryId={drawer!.categoryId}
          item={drawerItem}
        />
      ) : (
        <ProductCards
          details={details}
          menu={menu}
          portions={portions}
          onShowTicket={onShowTicket}
        />
      )}
    </section>
  );
}
