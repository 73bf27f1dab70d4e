#pragma once
// Campaigns: automatic discounts set up in advance, either a percentage off every line they cover
// or "buy so many, get so many free" over the units they cover. Each is limited by a scope (all
// products, one category, one product), weekdays, a window of minutes of the local day (which may
// run over midnight), an optional date range and a smallest order gross. Nobody applies one by
// hand: the order totals ask apply_campaigns() every time they recompute an order.
//
// Every line is judged by its own time of adding, never by the clock, so a recompute late at
// night keeps the discount of the hour in which each line was added. Everything runs on the
// caller's connection inside the caller's immediate transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::pricing {

enum class CampaignKind { Percent, BuyGet };
enum class CampaignScope { All, Category, Product };

// One stored campaign as the discount reads it. Minutes count from local midnight; start is
// inclusive, end exclusive, and an end below the start runs the window over midnight. Dates are
// "YYYY-MM-DD" or empty for no limit; bit 0 of days_mask is Monday, bit 6 Sunday.
struct Campaign {
  std::int64_t id = 0;
  CampaignKind kind = CampaignKind::Percent;
  std::int64_t percent = 0;
  std::int64_t buy_qty = 0;
  std::int64_t get_qty = 0;
  CampaignScope scope = CampaignScope::All;
  std::optional<std::int64_t> target_id;
  std::int64_t days_mask = 127;
  std::int64_t start_minute = 0;
  std::int64_t end_minute = 1440;
  std::string start_date;
  std::string end_date;
  std::int64_t min_total_kurus = 0;
};

// One order line that counts for campaigns (neither void nor comped).
struct CampaignLine {
  std::int64_t product_id = 0;
  std::optional<std::int64_t> category_id;  // the product's current category
  std::int64_t quantity = 0;
  std::int64_t created_at = 0;  // Unix seconds
  std::int64_t line_kurus = 0;  // quantity × (unit price + modifier deltas)
};

// Whether the campaign covers the line on an order of gross `gross_kurus`: minimum gross, scope,
// minute window, weekday (a line in the small hours may belong to the previous day's window) and
// dates, in that order. Fails only with "tutar taştı" for a time at the edge of the 64-bit range.
bool campaign_matches(const Campaign& campaign, const CampaignLine& line, std::int64_t gross_kurus);

// The highest percent among the PERCENT campaigns covering the line, 0 when none does: percent
// campaigns never add up on one line.
std::int64_t max_campaign_percent(std::span<const Campaign> campaigns, const CampaignLine& line,
                                  std::int64_t gross_kurus);

// The campaign discount of the order's lines, given its gross: the best of the summed percent
// discounts and each buy-get candidate (which replaces the percent discounts of the lines it
// covers). 0 without active campaigns. Fails only with "tutar taştı" or a database error.
std::int64_t apply_campaigns(db::Connection& connection, std::int64_t order_id,
                             std::int64_t gross_kurus);

// Action `save_campaign` (admins only): inserts or updates one campaign and answers the list.
nlohmann::json save_campaign(db::Connection& connection, const modules::ActionContext& ctx);
// Action `campaigns`: every campaign with its target's name, active ones first, newest first.
nlohmann::json campaigns(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::pricing
