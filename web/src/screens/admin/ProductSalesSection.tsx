// The product editor's section "Porsiyon, kanal fiyatı, barkod, fotoğraf": the photo, the
// portions with their prices and stock shares, the prices per sales channel, the barcode and the
// sale by weight.

import { useCallback, useEffect, useRef, useState } from "react";
import type { Product } from "../../api/types";
import { formatMoney } from "../../format";
import { runModule } from "../../store/modules";
import { showError, showNotice } from "../../store/actions";
import {
  bindDraft,
  ConfirmButton,
  Field,
  Switch,
  TextInput,
  buttonClass,
  primaryButtonClass,
} from "../../ui";
import { photoDataUrl } from "./photo";
import {
  CHANNELS,
  MAX_PORTIONS,
  PHOTO_MAX_CHARS,
  PHOTO_TOO_BIG_TEXT,
  PHOTO_UNREADABLE_TEXT,
  SALES_SAVED_TEXT,
  digitsOnly,
  newPortionRow,
  salesForm,
  salesPayload,
  salesSummary,
  type PortionRow,
  type ProductExtras,
  type SalesForm,
} from "./productExtrasLogic";
import { Fold } from "./Fold";

export function ProductSalesSection({ product }: { product: Product }) {
  const [extras, setExtras] = useState<ProductExtras | null>(null);
  const [form, setForm] = useState<SalesForm | null>(null);
  const held = useRef<string>("");

  const reload = useCallback(async () => {
    const loaded = await runModule<ProductExtras>("product_extras", { product_id: product.id });
    if (loaded === undefined) return;
    const text = JSON.stringify(loaded);
    setExtras(loaded);
    // A newly loaded value that differs from the previous one rebuilds the section.
    if (text !== held.current) {
      held.current = text;
      setForm(salesForm(loaded));
    }
  }, [product.id]);

  useEffect(() => {
    void reload();
  }, [reload]);

  if (extras === null || form === null) return null;
  const set = (patch: Partial<SalesForm>) =>
    setForm((current) => (current === null ? current : { ...current, ...patch }));
  const bind = bindDraft(form, set);
  const setRow = (index: number, patch: Partial<PortionRow>) =>
    set({ portions: form.portions.map((row, i) => (i === index ? { ...row, ...patch } : row)) });

  const save = async () => {
    const read = salesPayload(product.id, form);
    if (!read.ok) {
      showError(read.text);
      return;
    }
    const saved = await runModule("save_product_extras", read.payload);
    if (saved === undefined) return;
    showNotice(SALES_SAVED_TEXT);
    await reload();
  };

  return (
    <Fold title="Porsiyon, kanal fiyatı, barkod, fotoğraf" summary={salesSummary(extras, form)}>
      <PhotoControl productId={product.id} image={extras.image ?? ""} onChanged={reload} />
      <div className="field-group" role="group" aria-label="Porsiyonlar">
        <span className="field-label">Porsiyonlar (fiyat ve reçeteden düşülecek oran)</span>
        {form.portions.map((row, index) => (
          <div key={index} className="admin-portion-row">
            <input
              className="field"
              aria-label="Porsiyon adı"
              placeholder="Yarım"
              maxLength={30}
              value={row.name}
              onChange={(event) => setRow(index, { name: event.target.value })}
            />
            <input
              className="field"
              aria-label="Porsiyon fiyatı"
              placeholder="₺"
              inputMode="decimal"
              value={row.priceText}
              onChange={(event) => setRow(index, { priceText: event.target.value })}
            />
            <span className="admin-pct">
              <input
                className="field"
                aria-label="Reçete oranı"
                inputMode="numeric"
                value={row.pctText}
                onChange={(event) => setRow(index, { pctText: digitsOnly(event.target.value) })}
              />
              %
            </span>
            <button
              type="button"
              className={buttonClass}
              onClick={() => set({ portions: form.portions.filter((_, i) => i !== index) })}
            >
              Sil
            </button>
          </div>
        ))}
        {form.portions.length < MAX_PORTIONS ? (
          <button
            type="button"
            className={buttonClass}
            onClick={() =>
              set({ portions: [...form.portions, newPortionRow(form.portions.length)] })
            }
          >
            Porsiyon ekle
          </button>
        ) : null}
      </div>
      <div
        className="field-group"
        role="group"
        aria-label={`Kanal fiyatları (boşsa menü fiyatı ${formatMoney(product.price_kurus)})`}
      >
        <span className="field-label">
          Kanal fiyatları (boşsa menü fiyatı {formatMoney(product.price_kurus)})
        </span>
        <div className="admin-fields">
          {CHANNELS.map(([code, label]) => (
            <TextInput
              key={code}
              label={label}
              placeholder="₺"
              inputMode="decimal"
              value={form.channels[code] ?? ""}
              onChange={(text) => set({ channels: { ...form.channels, [code]: text } })}
            />
          ))}
        </div>
      </div>
      <TextInput label="Barkod" inputMode="numeric" maxLength={40} {...bind.value("barcode")} />
      <Switch label="Tartıyla satılır (fiyat kilogram fiyatıdır)" {...bind.checked("weighed")} />
      {form.weighed ? (
        <TextInput
          label="Terazi PLU kodu (etiketteki 5 hane)"
          inputMode="numeric"
          maxLength={5}
          {...bind.value("scaleCode")}
        />
      ) : null}
      <button type="button" className={primaryButtonClass} onClick={() => void save()}>
        Satış ayarlarını kaydet
      </button>
    </Fold>
  );
}

interface PhotoProps {
  productId: number;
  image: string;
  onChanged: () => Promise<void>;
}

function PhotoControl({ productId, image, onChanged }: PhotoProps) {
  const [busy, setBusy] = useState(false);
  const store = async (data: string) => {
    if ((await runModule("save_image", { product_id: productId, image: data })) !== undefined)
      await onChanged();
  };
  const choose = async (file: File) => {
    setBusy(true);
    try {
      const data = await photoDataUrl(file);
      if (data === null) showError(PHOTO_UNREADABLE_TEXT);
      else if (data.length > PHOTO_MAX_CHARS) showError(PHOTO_TOO_BIG_TEXT);
      else await store(data);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="admin-photo">
      {image !== "" ? (
        <img className="admin-photo-image" src={image} alt="Ürün fotoğrafı" />
      ) : (
        <span className="admin-photo-image admin-photo-none">Fotoğraf yok</span>
      )}
      <div className="admin-actions">
        <Field label={image !== "" ? "Değiştir" : "Fotoğraf seç"}>
          <input
            type="file"
            accept="image/*"
            className="admin-file"
            disabled={busy}
            onChange={(event) => {
              const file = event.target.files?.[0];
              // Cleared at once, so that choosing the same file again fires again.
              event.target.value = "";
              if (file) void choose(file);
            }}
          />
        </Field>
        {image !== "" ? (
          <ConfirmButton
            label="Kaldır"
            confirmLabel="Fotoğrafı kaldır"
            onConfirm={() => void store("")}
          />
        ) : null}
      </div>
    </div>
  );
}
