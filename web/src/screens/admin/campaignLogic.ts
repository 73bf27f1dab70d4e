// The campaign editor's form, built from a campaign row, and the payload it saves.

import type { SaveCampaignPayload } from "../../api/generated/actions";
import { clockToMinutes, formatMoneyPlain, minutesToClock, parseMoneyOrZero } from "../../format";
import type { CampaignLike } from "../../format";

export const MIN_TOTAL_INVALID_TEXT = "En az tutar 500 veya 500,50 biçiminde olmalı";
export const TARGET_NEEDED_TEXT = "Kampanyanın geçerli olduğu kategoriyi veya ürünü seç";

export type CampaignKind = "PERCENT" | "BUY_GET";
export type CampaignScope = "ALL" | "CATEGORY" | "PRODUCT";

export interface CampaignRow extends CampaignLike {
  id: number;
  name: string;
  target_id: number | null;
  start_date: string | null;
  end_date: string | null;
  is_active: boolean | number;
}

export interface CampaignForm {
  name: string;
  kind: CampaignKind;
  percentText: string;
  buyText: string;
  getText: string;
  scope: CampaignScope;
  targetId: number | null;
  daysMask: number;
  startClock: string;
  endClock: string;
  startDate: string;
  endDate: string;
  minTotalText: string;
  isActive: boolean;
}

export const EVERY_DAY = 127;

export function campaignForm(row: CampaignRow | null): CampaignForm {
  if (row === null) {
    return {
      name: "",
      kind: "PERCENT",
      percentText: "10",
      buyText: "1",
      getText: "1",
      scope: "ALL",
      targetId: null,
      daysMask: EVERY_DAY,
      startClock: "00:00",
      endClock: "00:00",
      startDate: "",
      endDate: "",
      minTotalText: "",
      isActive: true,
    };
  }
  return {
    name: row.name,
    kind: row.kind === "BUY_GET" ? "BUY_GET" : "PERCENT",
    percentText: String(row.percent === 0 ? 10 : row.percent),
    buyText: String(row.buy_qty === 0 ? 1 : row.buy_qty),
    getText: String(row.get_qty === 0 ? 1 : row.get_qty),
    scope: row.scope === "CATEGORY" || row.scope === "PRODUCT" ? row.scope : "ALL",
    targetId: row.target_id,
    daysMask: row.days_mask,
    startClock: minutesToClock(row.start_minute),
    endClock: minutesToClock(row.end_minute),
    startDate: row.start_date ?? "",
    endDate: row.end_date ?? "",
    minTotalText: row.min_total_kurus === 0 ? "" : formatMoneyPlain(row.min_total_kurus),
    isActive: Boolean(row.is_active),
  };
}

export function toggleDay(mask: number, bit: number): number {
  return mask ^ (1 << bit);
}

function fieldNumber(text: string): number {
  const value = Number(text.trim());
  return text.trim() === "" || !Number.isFinite(value) ? 0 : value;
}

export function campaignPayload(
  id: number | null,
  form: CampaignForm,
): { ok: true; payload: SaveCampaignPayload } | { ok: false; text: string } {
  const minTotal = parseMoneyOrZero(form.minTotalText);
  if (minTotal === null) return { ok: false, text: MIN_TOTAL_INVALID_TEXT };
  if (form.scope !== "ALL" && form.targetId === null)
    return { ok: false, text: TARGET_NEEDED_TEXT };
  const end = clockToMinutes(form.endClock);
  return {
    ok: true,
    payload: {
      id,
      name: form.name,
      kind: form.kind,
      percent: fieldNumber(form.percentText),
      buy_qty: fieldNumber(form.buyText),
      get_qty: fieldNumber(form.getText),
      scope: form.scope,
      target_id: form.scope === "ALL" ? null : form.targetId,
      days_mask: form.daysMask,
      start_minute: clockToMinutes(form.startClock),
      end_minute: end === 0 ? 1440 : end,
      start_date: form.startDate,
      end_date: form.endDate,
      min_total_kurus: minTotal,
      is_active: form.isActive,
    },
  };
}
