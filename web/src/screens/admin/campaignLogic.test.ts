import { describe, expect, it } from "vitest";
import { campaignSummary } from "../../format";
import {
  MIN_TOTAL_INVALID_TEXT,
  TARGET_NEEDED_TEXT,
  campaignForm,
  campaignPayload,
  toggleDay,
  type CampaignRow,
} from "./campaignLogic";

const row: CampaignRow = {
  id: 4,
  name: "İkindi",
  kind: "PERCENT",
  percent: 20,
  buy_qty: 0,
  get_qty: 0,
  scope: "CATEGORY",
  target_id: 2,
  target_name: "Kahve",
  days_mask: 31,
  start_minute: 900,
  end_minute: 1440,
  start_date: "",
  end_date: "",
  min_total_kurus: 50050,
  is_active: 1,
};

describe("the campaign editor", () => {
  it("fills the form from a row", () => {
    expect(campaignForm(row)).toMatchObject({
      percentText: "20",
      buyText: "1",
      getText: "1",
      startClock: "15:00",
      endClock: "00:00",
      minTotalText: "500,50",
      isActive: true,
    });
  });

  it("sends the window 15:00–00:00 as 900 to 1440 and every number field", () => {
    expect(campaignPayload(4, campaignForm(row))).toEqual({
      ok: true,
      payload: {
        id: 4,
        name: "İkindi",
        kind: "PERCENT",
        percent: 20,
        buy_qty: 1,
        get_qty: 1,
        scope: "CATEGORY",
        target_id: 2,
        days_mask: 31,
        start_minute: 900,
        end_minute: 1440,
        start_date: "",
        end_date: "",
        min_total_kurus: 50050,
        is_active: true,
      },
    });
    expect(campaignSummary(row)).toBe(
      "%20 indirim · Kahve · Pzt, Sal, Çar, Per, Cum · 15:00–00:00 · en az 500,50 ₺",
    );
  });

  it.each([
    ["", 0],
    ["500,5", 50050],
    ["500", 50000],
  ])("sends the minimum %j as %d", (text, kurus) => {
    const sent = campaignPayload(null, { ...campaignForm(null), minTotalText: text });
    expect(sent.ok && sent.payload.min_total_kurus).toBe(kurus);
  });

  it.each([
    ["a minimum of 500,505", { minTotalText: "500,505" }, MIN_TOTAL_INVALID_TEXT],
    ["a grouped minimum", { minTotalText: "1.500" }, MIN_TOTAL_INVALID_TEXT],
    ["a product scope without a product", { scope: "PRODUCT" as const }, TARGET_NEEDED_TEXT],
  ])("refuses %s", (_, patch, text) => {
    expect(campaignPayload(null, { ...campaignForm(null), ...patch })).toEqual({ ok: false, text });
  });

  it("starts a new campaign on every day, all day, as a percentage of 10", () => {
    const sent = campaignPayload(null, { ...campaignForm(null), name: "Yeni" });
    expect(sent.ok && sent.payload).toMatchObject({
      days_mask: 127,
      start_minute: 0,
      end_minute: 1440,
      percent: 10,
      target_id: null,
      is_active: true,
    });
  });

  it.each([
    [127, 0, 126],
    [126, 0, 127],
    [31, 6, 95],
  ])("flips in mask %i the bit %i to %i", (mask, bit, flipped) => {
    expect(toggleDay(mask, bit)).toBe(flipped);
  });
});
