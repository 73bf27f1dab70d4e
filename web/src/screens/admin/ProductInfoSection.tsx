// The product editor's section "Menü bilgisi ve set içeriği": what guests read about the product,
// its code on the delivery platforms, and the products a set menu is made of.

import { useEffect, useState } from "react";
import type { Category, Product } from "../../api/types";
import { callModule, runModule } from "../../store/modules";
import { showError } from "../../store/actions";
import { failureText, setState } from "../../store/core";
import { bindDraft, Field, TextInput, buttonClass, primaryButtonClass } from "../../ui";
import {
  CALORIES_INVALID_TEXT,
  addComponent,
  costLine,
  digitsOnly,
  readCalories,
  type ComboLine,
  type ProductInfo,
} from "./productExtrasLogic";
import { Fold } from "./Fold";
import { ProductOptions } from "./ProductOptions";

interface Props {
  product: Product;
  catalog: Category[];
}

interface InfoForm {
  description: string;
  allergens: string;
  calories: string;
  externalCode: string;
}

export function ProductInfoSection({ product, catalog }: Props) {
  const [info, setInfo] = useState<ProductInfo | null>(null);
  const [form, setForm] = useState<InfoForm | null>(null);
  const [lines, setLines] = useState<ComboLine[]>([]);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    let live = true;
    Promise.all([
      callModule<ProductInfo>("product_info", { product_id: product.id }),
      callModule<ComboLine[]>("combo", { product_id: product.id }),
    ]).then(
      ([loadedInfo, loadedLines]) => {
        if (!live) return;
        setInfo(loadedInfo);
        setForm({
          description: loadedInfo.description ?? "",
          allergens: loadedInfo.allergens ?? "",
          calories: loadedInfo.calories === null ? "" : String(loadedInfo.calories),
          externalCode: loadedInfo.external_code ?? "",
        });
        setLines(loadedLines);
      },
      (failure: unknown) => {
        if (live) setState({ error: failureText(failure) });
      },
    );
    return () => {
      live = false;
    };
  }, [product.id]);

  if (info === null || form === null) return null;
  const set = (patch: Partial<InfoForm>) => {
    setSaved(false);
    setForm((current) => (current === null ? current : { ...current, ...patch }));
  };
  const bind = bindDraft(form, set);

  const save = async () => {
    const calories = readCalories(form.calories);
    if (calories === undefined) {
      showError(CALORIES_INVALID_TEXT);
      return;
    }
    const stored = await runModule("save_product_info", {
      product_id: product.id,
      description: form.description,
      allergens: form.allergens,
      calories,
      external_code: form.externalCode,
    });
    if (stored === undefined) return;
    const combo = await runModule("save_combo", {
      product_id: product.id,
      lines: lines.map((line) => ({ product_id: line.product_id, qty: line.qty })),
    });
    if (combo !== undefined) setSaved(true);
  };

  return (
    <Fold
      title="Menü bilgisi ve set içeriği"
      summary={costLine(info.cost_kurus, product.price_kurus)}
    >
      <Field label="Açıklama (QR menüde görünür)">
        <textarea
          className="field"
          rows={3}
          maxLength={300}
          value={form.description}
          onChange={(event) => set({ description: event.target.value })}
        />
      </Field>
      <TextInput
        label="Alerjenler"
        placeholder="süt, gluten"
        maxLength={200}
        {...bind.value("allergens")}
      />
      <TextInput label="Kalori (kcal)" inputMode="numeric" {...bind.value("calories")} />
      <TextInput label="Platform ürün kodu" maxLength={60} {...bind.value("externalCode")} />
      <div className="field-group" role="group" aria-label="Set menü içeriği">
        <span className="field-label">Set menü içeriği</span>
        {lines.map((line) => (
          <div key={line.product_id} className="admin-combo-line">
            <span className="admin-grow">{line.name}</span>
            <input
              className="field admin-qty"
              inputMode="numeric"
              aria-label={`${line.name} adedi`}
              value={line.qty === 0 ? "" : String(line.qty)}
              onChange={(event) => {
                setSaved(false);
                const qty = Number(digitsOnly(event.target.value) || "0");
                setLines((current) =>
                  current.map((entry) =>
                    entry.product_id === line.product_id ? { ...entry, qty } : entry,
                  ),
                );
              }}
            />
            <button
              type="button"
              className={buttonClass}
              onClick={() => {
                setSaved(false);
                setLines((current) => current.filter((entry) => entry !== line));
              }}
            >
              Çıkar
            </button>
          </div>
        ))}
        <select
          className="field"
          aria-label="Sete ürün ekle…"
          value=""
          onChange={(event) => {
            const id = Number(event.target.value);
            const chosen = catalog.flatMap((c) => c.products).find((p) => p.id === id);
            if (chosen) {
              setSaved(false);
              setLines((current) => addComponent(current, chosen.id, chosen.name));
            }
          }}
        >
          <option value="">Sete ürün ekle…</option>
          <ProductOptions catalog={catalog} except={product.id} />
        </select>
      </div>
      <button type="button" className={primaryButtonClass} onClick={() => void save()}>
        {saved ? "Kaydedildi" : "Ek bilgileri kaydet"}
      </button>
    </Fold>
  );
}
