// One line that describes a campaign of the campaign list.

import { formatMoney } from "./money";
import { minutesToClock } from "./time";
import { weekdayShort } from "./words";

export interface CampaignLike {
  kind: string;
  percent: number;
  buy_qty: number;
  get_qty: number;
  scope: string;
  target_name: string | null;
  days_mask: number;
  start_minute: number;
  end_minute: number;
  min_total_kurus: number;
}

const EVERY_DAY_MASK = 127;

export function campaignSummary(campaign: CampaignLike): string {
  const parts: string[] = [];
  parts.push(
    campaign.kind === "PERCENT"
      ? `%${campaign.percent} indirim`
      : `${campaign.buy_qty} alana ${campaign.get_qty} bedava`,
  );
  parts.push(campaign.scope === "ALL" ? "tüm menü" : (campaign.target_name ?? ""));
  parts.push(
    campaign.days_mask === EVERY_DAY_MASK
      ? "her gün"
      : weekdayShort.filter((_, bit) => (campaign.days_mask & (1 << bit)) !== 0).join(", "),
  );
  if (!(campaign.start_minute === 0 && campaign.end_minute === 1440)) {
    parts.push(`${minutesToClock(campaign.start_minute)}–${minutesToClock(campaign.end_minute)}`);
  }
  if (campaign.min_total_kurus > 0) parts.push(`en az ${formatMoney(campaign.min_total_kurus)}`);
  return parts.filter((part) => part !== "").join(" · ");
}
