// The settings ("Ayarlar"): the business texts, loyalty, the warning thresholds, the module
// switches with their device addresses, the branch folder and the outside-feed key. Every member
// who reaches it sees the values; only an administrator changes them.

import { useEffect, useRef, useState, type ReactNode } from "react";
import type { ModuleSettings } from "../../api/types";
import { hasIpcBridge } from "../../api/transport";
import { useStore } from "../../store/core";
import { useModuleList } from "../../store/modules";
import {
  ConfirmButton,
  Section,
  Switch,
  TextInput,
  primaryButtonClass,
  buttonClass,
} from "../../ui";
import { DISPLAY_DEVICE_KEY } from "../order/display";
import type { AdminPageProps } from "./adminTabs";
import { lanAddress } from "./lanAddress";
import { renewKey, saveSettings } from "./settingsActions";
import {
  COMP_LABEL,
  flagShown,
  pressFlag,
  settingsForm,
  type DeviceKey,
  type FlagKey,
  type NumberKey,
  type SettingsForm,
  type TextKey,
} from "./settingsLogic";

export const READ_ONLY_TEXT = "Ayarları yalnız yönetici değiştirir.";

function readDeviceDisplay(): boolean {
  let stored: string | null = null;
  try {
    stored = globalThis.localStorage?.getItem(DISPLAY_DEVICE_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored === null ? hasIpcBridge() : stored === "1";
}

function writeDeviceDisplay(on: boolean): void {
  try {
    globalThis.localStorage?.setItem(DISPLAY_DEVICE_KEY, on ? "1" : "0");
  } catch {
    // The choice then lasts only while the page is open.
  }
}

interface AddressCardProps {
  label: string;
  address: string;
  disabled: boolean;
  onRenew: () => void;
}

function AddressCard({ label, address, disabled, onRenew }: AddressCardProps) {
  return (
    <div className="card admin-address">
      <span className="field-label">{label}</span>
      <code className="selectable admin-address-text">{address}</code>
      <ConfirmButton
        label="Yenile"
        confirmLabel="Eskisi çalışmaz"
        disabled={disabled}
        onConfirm={onRenew}
      />
    </div>
  );
}

function stringOf(settings: ModuleSettings, key: string): string {
  const value = settings[key];
  return typeof value === "string" ? value : "";
}

function on(settings: ModuleSettings, key: string): boolean {
  return settings[key] === true || settings[key] === "1";
}

export function SettingsPage({ role }: AdminPageProps) {
  const { data, reload } = useModuleList<ModuleSettings>("settings");
  if (data === undefined) return null;
  return <SettingsEditor loaded={data} reload={reload} admin={role === "ADMIN"} />;
}

interface FormProps {
  loaded: ModuleSettings;
  reload: () => Promise<void>;
  admin: boolean;
}

function SettingsEditor({ loaded, reload, admin }: FormProps) {
  const lan = useStore((s) => s.lan);
  const address = lanAddress(lan);
  const [form, setForm] = useState<SettingsForm>(() => settingsForm(loaded));
  const [deviceDisplay, setDeviceDisplay] = useState(readDeviceDisplay);
  const [busy, setBusy] = useState(false);
  const previous = useRef(loaded);
  // A newly loaded object that differs from the last one rebuilds the form.
  useEffect(() => {
    if (JSON.stringify(previous.current) !== JSON.stringify(loaded)) {
      previous.current = loaded;
      setForm(settingsForm(loaded));
    }
  }, [loaded]);

  const disabled = !admin;
  const setText = (key: TextKey, value: string) =>
    setForm((current) => ({ ...current, texts: { ...current.texts, [key]: value } }));
  const setNumber = (key: NumberKey, value: string) =>
    setForm((current) => ({ ...current, numbers: { ...current.numbers, [key]: value } }));

  const text = (
    key: TextKey,
    label: string,
    maxLength: number,
    numeric = false,
    placeholder?: string,
  ) => (
    <TextInput
      label={label}
      value={form.texts[key]}
      maxLength={maxLength}
      inputMode={numeric ? "numeric" : undefined}
      placeholder={placeholder}
      onChange={(value) => setText(key, value)}
    />
  );
  const number = (key: NumberKey, label: string, decimal = false) => (
    <TextInput
      label={label}
      value={form.numbers[key]}
      inputMode={decimal ? "decimal" : "numeric"}
      onChange={(value) => setNumber(key, value)}
    />
  );
  const flag = (key: FlagKey, label: string) => (
    <Switch
      label={label}
      checked={flagShown(form, key)}
      disabled={disabled}
      onChange={() => setForm((current) => pressFlag(current, key))}
    />
  );

  const after = async (work: Promise<boolean>) => {
    setBusy(true);
    const done = await work;
    setBusy(false);
    if (done) await reload();
  };
  const renew = (key: DeviceKey, creating = false) => void after(renewKey(key, creating));

  const card = (flagKey: string, key: DeviceKey, label: string, path: string): ReactNode => {
    const value = stringOf(loaded, key);
    if (!on(loaded, flagKey) || value === "" || address === null) return null;
    return (
      <AddressCard
        label={label}
        address={`${address}/${path}/${value}`}
        disabled={disabled || busy}
        onRenew={() => renew(key)}
      />
    );
  };

  const platformKey = stringOf(loaded, "platform_key");

  return (
    <form
      className="admin-settings"
      onSubmit={(event) => {
        event.preventDefault();
        if (!disabled && !busy) void after(saveSettings(form));
      }}
    >
      {disabled ? <p className="admin-notice-line">{READ_ONLY_TEXT}</p> : null}
      <fieldset disabled={disabled} className="admin-fieldset">
        <Section title="İşletme" hint="QR menüde, müşteri ekranında ve belge dosyasında görünür.">
          <div className="admin-fields">
            {text("business_name", "İşletme adı", 80)}
            {text("business_tax_no", "Vergi / TC no", 11, true)}
            {text("business_tax_office", "Vergi dairesi", 60)}
            {text("business_address", "Adres", 200)}
          </div>
        </Section>
        <Section
          title="Sadakat puanı ve doğum günü"
          hint="Puan: ödenen tutarın yüzdesi kadar TL puan. Doğum günü: müşteri adisyona seçilince, başka indirim yoksa uygulanır. 0 ise kapalı."
        >
          <div className="admin-fields">
            {number("points_percent", "Puan oranı (%)")}
            {number("birthday_percent", "Doğum günü indirimi (%)")}
          </div>
        </Section>
        <Section
          title="Olağandışı işlem uyarısı"
          hint="Eşiği geçen işlem Raporlar → Kayıp ve uyarılar'da görünür. 0 ise kural kapalı."
        >
          <div className="admin-fields">
            {number("alert_voids", "Günde mutfak sonrası iptal (adet)")}
            {number("alert_comp_kurus", COMP_LABEL, true)}
            {number("alert_discount_pct", "Adisyonda indirim (%)")}
          </div>
        </Section>
        <Section
          title="QR menü"
          hint="Kodlar Yönetim → QR kodları'nda. Müşteri telefonu işletmenin Wi-Fi ağında olmalı."
        >
          {flag("qr_menu", "QR menü açık")}
          {flag("qr_ordering", "Masadan sipariş alınsın (personel onaylar)")}
          {flag("feedback", "Müşteri memnuniyet anketi (puan ve yorum)")}
        </Section>
        <Section
          title="Kiosk ve sıra ekranı"
          hint="Kiosk: müşteri dokunmatik ekrandan sipariş verir, sıra numarası alır, ödemeyi kasada yapar. Sıra ekranı: gel-al ve kiosk numaralarını “hazırlanıyor / hazır” diye TV'de gösterir."
        >
          {flag("kiosk", "Kiosk açık")}
          {flag("kiosk_send", "Kiosk siparişi ödeme beklemeden mutfağa gitsin")}
          {flag("queue", "Sıra ekranı açık")}
          {card("kiosk", "kiosk_key", "Kiosk adresi", "kiosk")}
          {card("queue", "queue_key", "Sıra ekranı adresi", "hazir")}
        </Section>
        <Section
          title="Cihazlar"
          hint="Para çekmecesi fiş yazıcısının arkasındaki kabloya bağlı olmalı. Barkod okuyucu klavye gibi çalışır; adisyon açıkken okutmak yeter. Terazi etiketi 27/28 ile başlayan EAN-13 barkoddur."
        >
          {flag("drawer_auto", "Nakit ödemede para çekmecesi açılsın")}
          {text("scale_prefix", "Terazi etiket ön eki (boşsa 27 ve 28)", 2, true)}
        </Section>
        <Section
          title="Müşteri ekranı"
          hint="İkinci ekranda veya tablette, kasadaki adisyonu müşteriye gösterir."
        >
          {flag("display", "Müşteri ekranı açık")}
          <Switch
            label="Bu cihazdaki adisyon gösterilsin"
            checked={deviceDisplay}
            disabled={disabled}
            onChange={(value) => {
              writeDeviceDisplay(value);
              setDeviceDisplay(value);
            }}
          />
          {card("display", "display_key", "Ekranda açılacak adres", "ekran")}
        </Section>
        <Section
          title="Şubeler ve uzaktan rapor"
          hint="Her şubede aynı bulut klasörünü seç. Özet beş dakikada bir yazılır; müşteri bilgisi içermez."
        >
          <div className="admin-fields">
            {text("branch_name", "Şube adı", 40)}
            {text(
              "branch_folder",
              "Ortak klasör yolu",
              400,
              false,
              "/Users/ad/Google Drive/Zelvorin",
            )}
          </div>
        </Section>
        <Section
          title="Dış bağlantılar: yemek platformu ve Caller ID"
          hint="Platformlar doğrudan bağlanmaz; anlaşmalı entegratörün siparişi bu adrese bu anahtarla gönderir."
        >
          {platformKey !== "" ? (
            <>
              {address !== null ? (
                <p className="admin-feed-line">
                  Caller ID: santral veya arayan numara cihazının yazılımı aynı anahtarla POST{" "}
                  <code className="selectable">{address}/api/caller</code>{" "}
                  <code>{'{"phone": "05xx…"}'}</code> gönderir.
                </p>
              ) : null}
              <div className="card admin-address">
                <span className="field-label">X-Zelvorin-Key</span>
                <code className="selectable admin-address-text">{platformKey}</code>
                <ConfirmButton
                  label="Yenile"
                  confirmLabel="Eskisi çalışmaz"
                  disabled={disabled || busy}
                  onConfirm={() => renew("platform_key")}
                />
              </div>
              {address !== null ? (
                <p className="admin-feed-line">
                  POST <code className="selectable">{address}/api/platform-order</code>
                </p>
              ) : null}
            </>
          ) : (
            <button
              type="button"
              className={buttonClass}
              disabled={disabled || busy}
              onClick={() => renew("platform_key", true)}
            >
              Bağlantı anahtarı oluştur
            </button>
          )}
        </Section>
        <button type="submit" className={primaryButtonClass} disabled={disabled || busy}>
          Ayarları kaydet
        </button>
      </fieldset>
    </form>
  );
}
