import { describe, expect, it } from "vitest";
import { lanAddress } from "./lanAddress";
import {
  flagShown,
  liraText,
  pressFlag,
  readLiraToKurus,
  readWholeNumber,
  savePayload,
  settingsForm,
} from "./settingsLogic";

const loaded = {
  business_name: "Kafe",
  business_tax_no: "",
  business_tax_office: "",
  business_address: "",
  branch_name: "",
  branch_folder: "",
  scale_prefix: "",
  qr_menu: false,
  qr_ordering: true,
  feedback: false,
  kiosk: true,
  kiosk_send: true,
  queue: false,
  drawer_auto: false,
  display: false,
  points_percent: 5,
  birthday_percent: 0,
  alert_voids: 3,
  alert_comp_kurus: 12550,
  alert_discount_pct: 0,
  platform_key: "abc",
  display_key: "",
  kiosk_key: "k1",
  queue_key: "",
};

describe("the settings' number fields", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["12", 12],
    [" 7 ", 7],
    ["12,5", null],
    ["12.5", null],
    ["-3", null],
    ["1e2", null],
    ["abc", null],
  ])("read the whole number %j as %j", (typed, value) => {
    expect(readWholeNumber(typed)).toBe(value);
  });

  it.each([
    ["", 0],
    ["12,50", 1250],
    ["12,5", 1250],
    ["12.5", 1250],
    ["125.5", 12550],
    ["0,015", 2],
    ["0,014", 1],
    ["12,505", 1251],
    ["1,2,3", null],
    ["1.234,50", null],
    ["-1", null],
    ["abc", null],
  ])("read the lira %j as %j kuruş", (typed, value) => {
    expect(readLiraToKurus(typed)).toBe(value);
  });

  it.each([
    [12550, "125.5"],
    [1250, "12.5"],
    [100, "1"],
    [0, ""],
  ])("show %i kuruş as %j lira", (kurus, text) => {
    expect(liraText(kurus)).toBe(text);
  });
});

describe("the settings' working copy", () => {
  it("is sent with every key, the numbers as integers and the device keys unchanged", () => {
    const form = settingsForm(loaded);
    expect(form.numbers).toEqual({
      points_percent: "5",
      birthday_percent: "",
      alert_voids: "3",
      alert_discount_pct: "",
      alert_comp_kurus: "125.5",
    });
    const saved = savePayload({ ...form, numbers: { ...form.numbers, alert_comp_kurus: "12,50" } });
    expect(saved).toEqual({
      ok: true,
      payload: { ...loaded, alert_comp_kurus: 1250 },
    });
  });

  it("of a cashier carries no device keys", () => {
    const { platform_key, display_key, kiosk_key, queue_key, ...cashier } = loaded;
    void [platform_key, display_key, kiosk_key, queue_key];
    const saved = savePayload(settingsForm(cashier));
    expect(saved.ok && Object.keys(saved.payload).filter((key) => key.endsWith("_key"))).toEqual(
      [],
    );
  });

  it.each([
    ["points_percent", "12,5", "“Puan oranı (%)” tam sayı olmalı"],
    ["alert_voids", "2.5", "“Günde mutfak sonrası iptal (adet)” tam sayı olmalı"],
    ["alert_comp_kurus", "on iki", "“Kişi başı günlük ikram (₺)” 12 veya 12,50 biçiminde olmalı"],
  ] as const)("refuses %s typed as %j", (key, typed, text) => {
    const form = settingsForm(loaded);
    expect(savePayload({ ...form, numbers: { ...form.numbers, [key]: typed } })).toEqual({
      ok: false,
      text,
    });
  });

  it("shows the dependent switches off while their parent is off, stored flags unchanged", () => {
    const form = settingsForm(loaded);
    expect(flagShown(form, "qr_ordering")).toBe(false);
    expect(form.flags.qr_ordering).toBe(true);
    expect(flagShown(form, "kiosk_send")).toBe(true);
    // Pressing a switch that shows off turns it on, whatever was stored.
    expect(pressFlag(form, "qr_ordering").flags.qr_ordering).toBe(true);
    const menuOn = pressFlag(form, "qr_menu");
    expect(flagShown(menuOn, "qr_ordering")).toBe(true);
    expect(pressFlag(menuOn, "qr_ordering").flags.qr_ordering).toBe(false);
    expect(flagShown(pressFlag(form, "kiosk"), "kiosk_send")).toBe(false);
  });
});

describe("the LAN address", () => {
  const lan = (running: boolean, urls: string[]) => ({ running, port: 8788, urls, message: null });
  it.each([
    [
      "the first address off this machine",
      lan(true, ["http://127.0.0.1:8788", "http://192.168.1.20:8788"]),
      "http://192.168.1.20:8788",
    ],
    [
      "no address when only loopback ones are listed",
      lan(true, ["http://127.0.0.1:8788", "http://localhost:8788", "http://[::1]:8788"]),
      null,
    ],
    ["no address while the server is off", lan(false, ["http://192.168.1.20:8788"]), null],
    ["no address with no list", lan(true, []), null],
    [
      "the address without a closing slash",
      lan(true, ["http://10.0.0.5:8788/"]),
      "http://10.0.0.5:8788",
    ],
  ])("is %s", (_, status, address) => {
    expect(lanAddress(status)).toBe(address);
  });
});
