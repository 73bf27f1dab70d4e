// The settings page's working copy and the reading of its number fields. The four whole-number
// fields take digits only; the lira field takes its first comma as the decimal point. A field
// holding anything else is refused with its label, and nothing is saved.

import type { ModuleSettings } from "../../api/types";

export const TEXT_KEYS = [
  "business_name",
  "business_tax_no",
  "business_tax_office",
  "business_address",
  "branch_name",
  "branch_folder",
  "scale_prefix",
] as const;

export const FLAG_KEYS = [
  "qr_menu",
  "qr_ordering",
  "feedback",
  "kiosk",
  "kiosk_send",
  "queue",
  "drawer_auto",
  "display",
] as const;

export const WHOLE_NUMBER_FIELDS = [
  ["points_percent", "Puan oranı (%)"],
  ["birthday_percent", "Doğum günü indirimi (%)"],
  ["alert_voids", "Günde mutfak sonrası iptal (adet)"],
  ["alert_discount_pct", "Adisyonda indirim (%)"],
] as const;

export const COMP_LABEL = "Kişi başı günlük ikram (₺)";

export type TextKey = (typeof TEXT_KEYS)[number];
export type FlagKey = (typeof FLAG_KEYS)[number];
export type NumberKey = (typeof WHOLE_NUMBER_FIELDS)[number][0] | "alert_comp_kurus";

export const DEVICE_KEYS = ["platform_key", "display_key", "kiosk_key", "queue_key"] as const;
export type DeviceKey = (typeof DEVICE_KEYS)[number];

// The flags that show as on only while the flag they depend on is on in the working copy.
export const DEPENDS_ON: Partial<Record<FlagKey, FlagKey>> = {
  qr_ordering: "qr_menu",
  feedback: "qr_menu",
  kiosk_send: "kiosk",
};

export interface SettingsForm {
  texts: Record<TextKey, string>;
  flags: Record<FlagKey, boolean>;
  numbers: Record<NumberKey, string>;
  // The device keys as loaded (present for an administrator only), sent back unchanged.
  keys: Partial<Record<DeviceKey, string>>;
}

function text(settings: ModuleSettings, key: string): string {
  const value = settings[key];
  return typeof value === "string"
    ? value
    : value === undefined || value === null
      ? ""
      : String(value);
}

function integer(settings: ModuleSettings, key: string): number {
  const value = Number(settings[key]);
  return Number.isFinite(value) ? value : 0;
}

function flag(settings: ModuleSettings, key: string): boolean {
  const value = settings[key];
  return value === true || value === "1";
}

// The lira of a kuruş amount as a plain number with a decimal point: 12550 as "125.5"; empty for 0.
export function liraText(kurus: number): string {
  return kurus === 0 ? "" : String(kurus / 100);
}

export function settingsForm(settings: ModuleSettings): SettingsForm {
  const numbers = {} as Record<NumberKey, string>;
  for (const [key] of WHOLE_NUMBER_FIELDS) {
    const value = integer(settings, key);
    numbers[key] = value === 0 ? "" : String(value);
  }
  numbers.alert_comp_kurus = liraText(integer(settings, "alert_comp_kurus"));
  const keys: Partial<Record<DeviceKey, string>> = {};
  for (const key of DEVICE_KEYS) if (key in settings) keys[key] = text(settings, key);
  return {
    texts: Object.fromEntries(TEXT_KEYS.map((key) => [key, text(settings, key)])) as Record<
      TextKey,
      string
    >,
    flags: Object.fromEntries(FLAG_KEYS.map((key) => [key, flag(settings, key)])) as Record<
      FlagKey,
      boolean
    >,
    numbers,
    keys,
  };
}

// What a switch shows: a dependent flag shows off while the flag it depends on is off.
export function flagShown(form: SettingsForm, key: FlagKey): boolean {
  const parent = DEPENDS_ON[key];
  return form.flags[key] && (parent === undefined || form.flags[parent]);
}

// A switch pressed: its flag becomes the opposite of what it shows.
export function pressFlag(form: SettingsForm, key: FlagKey): SettingsForm {
  return { ...form, flags: { ...form.flags, [key]: !flagShown(form, key) } };
}

// A whole number as typed: empty is 0, digits are the number, anything else is none.
export function readWholeNumber(typed: string): number | null {
  const trimmed = typed.trim();
  if (trimmed === "") return 0;
  return /^\d{1,9}$/.test(trimmed) ? Number(trimmed) : null;
}

// Lira as typed, to kuruş: the first comma is the decimal point, the amount is rounded half up to
// the kuruş; empty is 0, anything that is not a plain decimal number is none.
export function readLiraToKurus(typed: string): number | null {
  const trimmed = typed.trim().replace(",", ".");
  if (trimmed === "") return 0;
  const match = /^(\d{1,9})(?:\.(\d*))?$/.exec(trimmed);
  if (!match) return null;
  const fraction = (match[2] ?? "").padEnd(3, "0");
  const kurus = Number(match[1]) * 100 + Number(fraction.slice(0, 2));
  return Number(fraction[2]) >= 5 ? kurus + 1 : kurus;
}

export function wholeNumberRefusal(label: string): string {
  return `“${label}” tam sayı olmalı`;
}

export function amountRefusal(label: string): string {
  return `“${label}” 12 veya 12,50 biçiminde olmalı`;
}

export type SavePayload = Record<string, string | boolean | number>;

// The payload of `save_settings`, or the refusal of the first field that cannot be read.
export function savePayload(
  form: SettingsForm,
): { ok: true; payload: SavePayload } | { ok: false; text: string } {
  const payload: SavePayload = { ...form.texts, ...form.flags, ...form.keys };
  for (const [key, label] of WHOLE_NUMBER_FIELDS) {
    const value = readWholeNumber(form.numbers[key]);
    if (value === null) return { ok: false, text: wholeNumberRefusal(label) };
    payload[key] = value;
  }
  const comp = readLiraToKurus(form.numbers.alert_comp_kurus);
  if (comp === null) return { ok: false, text: amountRefusal(COMP_LABEL) };
  payload.alert_comp_kurus = comp;
  return { ok: true, payload };
}
