import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, refuse, uninstallFakeCore } from "../order/fakeCore";
import { renewKey, saveSettings } from "./settingsActions";
import { settingsForm } from "./settingsLogic";

const loaded = { business_name: "Kafe", qr_menu: true, points_percent: 5, alert_comp_kurus: 0 };

beforeEach(() => {
  resetStore(0);
  setState({ staff: { id: 1, name: "Ada", role: "ADMIN", default_pins: false }, pinLocked: false });
});
afterEach(() => uninstallFakeCore());

describe("saving the settings", () => {
  it("sends the numbers as integers and takes the answer into the store", async () => {
    const answer = { ...loaded, points_percent: 12 };
    const core = installFakeCore({ "module:save_settings": () => answer });
    const form = settingsForm(loaded);
    const saved = await saveSettings({
      ...form,
      numbers: { ...form.numbers, points_percent: "12" },
    });
    expect(saved).toBe(true);
    expect(core.calls).toHaveLength(1);
    expect(core.calls[0][1]).toMatchObject({
      points_percent: 12,
      alert_comp_kurus: 0,
      qr_menu: true,
    });
    expect(getState().modules).toEqual(answer);
    expect(getState().changeNotice).toBe("Ayarlar kaydedildi");
  });

  it.each(["12,5", "12.5"])(
    "refuses %j in a whole-number field and sends nothing",
    async (typed) => {
      const core = installFakeCore({});
      const form = settingsForm(loaded);
      const saved = await saveSettings({
        ...form,
        numbers: { ...form.numbers, points_percent: typed },
      });
      expect(saved).toBe(false);
      expect(core.calls).toEqual([]);
      expect(getState().error).toBe("“Puan oranı (%)” tam sayı olmalı");
      expect(getState().changeNotice).toBeNull();
    },
  );

  it("shows the core's refusal and keeps the store's settings", async () => {
    setState({ modules: loaded });
    installFakeCore({
      "module:save_settings": () => refuse("points_percent 0 ile 50 arasında olmalı"),
    });
    const form = settingsForm(loaded);
    expect(
      await saveSettings({ ...form, numbers: { ...form.numbers, points_percent: "60" } }),
    ).toBe(false);
    expect(getState().error).toBe("points_percent 0 ile 50 arasında olmalı");
    expect(getState().modules).toEqual(loaded);
  });
});

describe("renewing a key", () => {
  it.each([
    ["kiosk_key", false, "Adres yenilendi"],
    ["platform_key", false, "Anahtar yenilendi"],
    ["platform_key", true, "Anahtar oluşturuldu"],
  ] as const)("%s (creating: %s) shows %j", async (key, creating, notice) => {
    const core = installFakeCore({ "module:renew_key": () => loaded });
    expect(await renewKey(key, creating)).toBe(true);
    expect(core.calls).toEqual([["module:renew_key", { key }]]);
    expect(getState().changeNotice).toBe(notice);
  });
});
