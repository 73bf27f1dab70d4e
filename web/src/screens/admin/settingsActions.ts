// The settings page's calls: saving the working copy and renewing a device key. A success puts the
// new object into the store's `modules` and shows its notice; a failure shows in the error toast.

import type { ModuleSettings } from "../../api/types";
import { setState } from "../../store/core";
import { showError, showNotice } from "../../store/actions";
import { runModule } from "../../store/modules";
import { savePayload, type DeviceKey, type SettingsForm } from "./settingsLogic";

export const SETTINGS_SAVED_TEXT = "Ayarlar kaydedildi";
export const ADDRESS_RENEWED_TEXT = "Adres yenilendi";
export const KEY_RENEWED_TEXT = "Anahtar yenilendi";
export const KEY_CREATED_TEXT = "Anahtar oluşturuldu";

export async function saveSettings(form: SettingsForm): Promise<boolean> {
  const read = savePayload(form);
  if (!read.ok) {
    showError(read.text);
    return false;
  }
  const saved = await runModule<ModuleSettings>("save_settings", read.payload);
  if (saved === undefined) return false;
  setState({ modules: saved });
  showNotice(SETTINGS_SAVED_TEXT);
  return true;
}

export async function renewKey(key: DeviceKey, creating: boolean): Promise<boolean> {
  const renewed = await runModule<ModuleSettings>("renew_key", { key });
  if (renewed === undefined) return false;
  setState({ modules: renewed });
  showNotice(
    key !== "platform_key" ? ADDRESS_RENEWED_TEXT : creating ? KEY_CREATED_TEXT : KEY_RENEWED_TEXT,
  );
  return true;
}
