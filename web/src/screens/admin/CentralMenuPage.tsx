// The shared menu ("Merkezden menü"): publishing this branch's menu to the shared branch folder
// and taking over the menu published there.

import { useState } from "react";
import { runModule, useModuleList } from "../../store/modules";
import { load, showNotice } from "../../store/actions";
import { ConfirmButton, Section, Switch, primaryButtonClass } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import { importText, menuSourceText, type ImportResult, type MenuSource } from "./menuShareLogic";

export const PUBLISHED_TEXT = "Menü ortak klasöre yazıldı";

export function CentralMenuPage({ onCatalogChanged }: AdminPageProps) {
  const source = useModuleList<MenuSource | null>("menu_source");
  const [hideMissing, setHideMissing] = useState(false);
  const [busy, setBusy] = useState(false);

  const publish = async () => {
    setBusy(true);
    if ((await runModule("publish_menu")) !== undefined) showNotice(PUBLISHED_TEXT);
    setBusy(false);
    await source.reload();
  };

  const take = async () => {
    setBusy(true);
    const result = await runModule<ImportResult>("import_menu", { hide_missing: hideMissing });
    if (result !== undefined) showNotice(importText(result));
    setBusy(false);
    await load();
    await onCatalogChanged();
  };

  return (
    <Section
      title="Merkezden menü"
      hint="Ortak şube klasörü seçiliyse bu şubenin menüsü yayımlanır, diğer şubeler “Menüyü al” ile aynı fiyat ve porsiyonları alır. Ürünler adıyla eşleşir; stok ve reçete değişmez."
    >
      {source.data !== undefined ? <p>{menuSourceText(source.data)}</p> : null}
      <div className="admin-actions">
        <button
          type="button"
          className={primaryButtonClass}
          disabled={busy}
          onClick={() => void publish()}
        >
          Bu menüyü yayımla
        </button>
        {source.data ? (
          <ConfirmButton
            label="Menüyü al"
            confirmLabel="Fiyatlar değişecek, onayla"
            disabled={busy}
            onConfirm={() => void take()}
          />
        ) : null}
      </div>
      <Switch
        label="Merkez menüsünde olmayan ürünleri satıştan kaldır"
        checked={hideMissing}
        onChange={setHideMissing}
      />
    </Section>
  );
}
