// The product list ("Ürünler") with its search and on-sale switches, and the product editor
// panel that slides over the right side of the administration screen.

import { useId, useState } from "react";
import type { Product } from "../../api/types";
import { formatMoney } from "../../format";
import {
  bindDraft,
  Chips,
  ChipsField,
  Icon,
  Switch,
  TextInput,
  buttonClass,
  primaryButtonClass,
} from "../../ui";
import { load } from "../../store/actions";
import type { AdminPageProps } from "./adminTabs";
import { productForm, submitProduct, toggleOnSale, type ProductForm } from "./catalogActions";
import { noMatchText, searchCatalog } from "./catalogLogic";
import { ProductInfoSection } from "./ProductInfoSection";
import { ProductSalesSection } from "./ProductSalesSection";

interface Editing {
  product: Product | null;
  categoryId: number;
}

export function ProductsPage({ catalog, onCatalogChanged }: AdminPageProps) {
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<Editing | null>(null);
  const sections = searchCatalog(catalog, search);

  const toggle = async (product: Product) => {
    if (await toggleOnSale(product)) await onCatalogChanged();
  };

  return (
    <div className="admin-products">
      <div className="admin-toolbar">
        <TextInput label="Ürün ara" placeholder="Ürün ara" value={search} onChange={setSearch} />
        <button
          type="button"
          className={primaryButtonClass}
          onClick={() => {
            if (catalog.length > 0) setEditing({ product: null, categoryId: catalog[0].id });
          }}
        >
          <Icon name="plus" /> Yeni ürün
        </button>
      </div>
      {sections.length === 0 ? <p className="empty-state">{noMatchText(search)}</p> : null}
      {sections.map(({ category, products }) => (
        <section key={category.id} className="admin-product-section">
          <h3 className="admin-section-heading">
            <span className="admin-dot" style={{ background: category.color_hex }} />
            <span>{category.name}</span>
            <span className="muted num">{products.length}</span>
          </h3>
          <div className="card">
            {products.map((product) => (
              <div key={product.id} className="list-row admin-product-row">
                <button
                  type="button"
                  className="admin-product-open"
                  onClick={() => setEditing({ product, categoryId: product.category_id })}
                >
                  <span className={product.is_active ? "" : "admin-struck"}>{product.name}</span>
                  {product.track_stock ? (
                    <span className="muted num">{product.stock_qty} adet</span>
                  ) : null}
                  <span className="num admin-price">{formatMoney(product.price_kurus)}</span>
                </button>
                <span>
                  <button
                    type="button"
                    role="switch"
                    title={product.is_active ? "Satışta" : "Satışa kapalı"}
                    aria-checked={product.is_active}
                    aria-label={`${product.name} satışta`}
                    className="switch-button"
                    onClick={() => void toggle(product)}
                  >
                    <span
                      className={product.is_active ? "switch-track on" : "switch-track"}
                      aria-hidden="true"
                    >
                      <span className="switch-knob" />
                    </span>
                  </button>
                </span>
              </div>
            ))}
          </div>
        </section>
      ))}
      {editing ? (
        <ProductEditor
          key={editing.product?.id ?? "new"}
          product={editing.product}
          categoryId={editing.categoryId}
          props={{ catalog, onCatalogChanged }}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </div>
  );
}

interface ProductEditorProps {
  product: Product | null;
  categoryId: number;
  props: Pick<AdminPageProps, "catalog" | "onCatalogChanged">;
  onClose: () => void;
}

function ProductEditor({ product, categoryId, props, onClose }: ProductEditorProps) {
  const [form, setForm] = useState<ProductForm>(() => productForm(product, categoryId));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const formId = useId();
  const set = (patch: Partial<ProductForm>) => setForm((current) => ({ ...current, ...patch }));
  const bind = bindDraft(form, set);

  const submit = async () => {
    if (saving) return;
    setSaving(true);
    const failed = await submitProduct(product, form);
    setSaving(false);
    if (failed !== null) {
      setError(failed);
      return;
    }
    onClose();
    await props.onCatalogChanged();
    await load();
  };

  return (
    <div
      className="admin-panel-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section className="admin-panel" role="dialog" aria-modal="true" aria-label="Ürün">
        <header className="admin-panel-head">
          <h2 className="admin-form-title">{product ? "Ürünü düzenle" : "Yeni ürün"}</h2>
          <button type="button" className={buttonClass} onClick={onClose}>
            Kapat
          </button>
        </header>
        <form
          id={formId}
          className="admin-panel-body"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <TextInput label="Ürün adı" {...bind.value("name")} />
          <TextInput
            label="Fiyat (TL)"
            inputMode="decimal"
            placeholder="170,00"
            value={form.priceText}
            onChange={(priceText) => {
              setError(null);
              set({ priceText });
            }}
          />
          <Chips
            label="KDV"
            options={[
              [10, "KDV %10"],
              [20, "KDV %20"],
            ]}
            {...bind.value("vatRate")}
          />
          <ChipsField
            label="Kategori"
            options={props.catalog.map((category) => [category.id, category.name] as const)}
            value={form.categoryId}
            onChange={(id) => set({ categoryId: id })}
          />
          <Switch label="Satışta" {...bind.checked("isActive")} />
          {product ? (
            <>
              <Switch label="Stok takibi" {...bind.checked("trackStock")} />
              <TextInput label="Stok adedi" inputMode="numeric" {...bind.value("stockText")} />
            </>
          ) : null}
        </form>
        <div className="admin-panel-body admin-panel-rest">
          {product ? (
            <>
              <ProductInfoSection product={product} catalog={props.catalog} />
              <ProductSalesSection product={product} />
            </>
          ) : null}
          <p className="admin-error" role="alert">
            {error ?? ""}
          </p>
          <button type="submit" form={formId} className={primaryButtonClass} disabled={saving}>
            Kaydet
          </button>
        </div>
      </section>
    </div>
  );
}
