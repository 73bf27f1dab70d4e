/*
 * Works out the automatic discount of an order and maintains the stored campaigns behind it.
 * apply_campaigns loads the active campaigns and the counting lines, gives each line its best
 * percent, and then lets each buy-get campaign compete with that total. campaign_matches decides
 * coverage for both kinds, so scope, time and minimum gross mean the same in each. The discount is
 * returned, not stored. Sums and products of amounts use checked arithmetic, so an overflow
 * becomes an error instead of a wrong total.
 */
#include "catalog/pricing_campaigns.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "staff/staff.hpp"

namespace zelvorin::pricing {
namespace {

constexpr std::string_view kBuyGetRange = "al/öde adetleri 1 ile 20 arasında olmalı";
constexpr std::string_view kPercentRange = "kampanya oranı 1 ile 90 arasında olmalı";
constexpr std::string_view kTargetNotFound = "kampanya hedefi bulunamadı";
constexpr std::string_view kNoDay = "en az bir gün seç";
constexpr std::string_view kHoursInvalid = "kampanya saatleri geçersiz";
constexpr std::string_view kCampaignNotFound = "kampanya bulunamadı";
constexpr std::string_view kNameLabel = "kampanya adı";

constexpr std::size_t kMaxNameChars = 60;
constexpr std::size_t kMaxDateChars = 10;
constexpr std::int64_t kMaxPercent = 90;
constexpr std::int64_t kMaxGroupQty = 20;
// Seven bits, one per weekday: 127 is 1111111 in binary, and a larger mask would set a bit that no
// weekday reads.
constexpr std::int64_t kEveryDayMask = 127;
constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kSecondsPerDay = 86400;
// A line of more units than this puts only this many into a buy-get pool.
constexpr std::int64_t kMaxPoolUnitsPerLine = 1000;
// Unix day 0, 1970-01-01, was a Thursday: index 3 counting from Monday.
constexpr std::int64_t kWeekdayOfDayZero = 3;

// C++ division truncates toward zero, which would put times before 1970 on the wrong day. For -1 /
// 86400 the quotient is 0 with a remainder and differing signs, so it drops to -1, the day before
// day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

// For a positive b the result lies between 0 and b - 1, also for negative a: floor_mod(-1, 86400)
// is -1 + 86400 = 86399, the last second of the day.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// The accepted words are the ones save_campaign stores. Any other stored word fails the read
// instead of falling back to a default kind, and parse_scope does the same.
CampaignKind parse_kind(std::string_view text) {
  if (text == "PERCENT") return CampaignKind::Percent;
  if (text == "BUY_GET") return CampaignKind::BuyGet;
  db::throw_unknown_value(text);
}

CampaignScope parse_scope(std::string_view text) {
  if (text == "ALL") return CampaignScope::All;
  if (text == "CATEGORY") return CampaignScope::Category;
  if (text == "PRODUCT") return CampaignScope::Product;
  db::throw_unknown_value(text);
}

std::vector<Campaign> active_campaigns(db::Connection& connection) {
  std::vector<Campaign> out;
  // Only is_active is filtered in SQL. Weekday, minutes and dates depend on when each line was
  // added, so they are left to campaign_matches. The row reader goes by position and has to follow
  // this column order.
  connection.for_each_row(
      "SELECT id, kind, percent, buy_qty, get_qty, scope, target_id, days_mask, start_minute,\n"
      "end_minute, start_date, end_date, min_total_kurus FROM campaigns WHERE is_active = 1\n"
      "ORDER BY id",
      [&out](const db::Statement& row) {
        Campaign c;
        c.id = row.int64(0);
        c.kind = parse_kind(row.text(1));
        c.percent = row.int64(2);
        c.buy_qty = row.int64(3);
        c.get_qty = row.int64(4);
        c.scope = parse_scope(row.text(5));
        c.target_id = row.opt_int64(6);
        c.days_mask = row.int64(7);
        c.start_minute = row.int64(8);
        c.end_minute = row.int64(9);
        c.start_date = row.text(10);
        c.end_date = row.text(11);
        c.min_total_kurus = row.int64(12);
        out.push_back(std::move(c));
      });
  return out;
}

std::vector<CampaignLine> counting_lines(db::Connection& connection, std::int64_t order_id) {
  // Modifier deltas are summed here with checked arithmetic; SQLite's SUM would fail with a
  // message of its own on overflow.
  std::unordered_map<std::int64_t, std::int64_t> deltas;
  connection.for_each_row(
      "SELECT m.order_item_id, m.price_delta_kurus FROM order_item_modifiers AS m\n"
      "JOIN order_items AS i ON i.id = m.order_item_id\n"
      "WHERE i.order_id = ?1 AND i.status != 'VOID' AND i.is_comp = 0",
      [&deltas](const db::Statement& row) {
        // The map creates a missing entry as 0, so the first delta of a line starts its sum.
        std::int64_t& sum = deltas[row.int64(0)];
        sum = modules::checked_add(sum, row.int64(1));
      },
      order_id);

  std::vector<CampaignLine> lines;
  // The filter on void and comped lines has to stay the same as in the query above, or lines would
  // lose their deltas. The LEFT JOIN keeps a line whose product row is gone; its category is then
  // empty, so no category campaign covers it.
  connection.for_each_row(
      "SELECT i.id, i.product_id, p.category_id, i.quantity, i.created_at, i.unit_price_kurus\n"
      "FROM order_items AS i LEFT JOIN products AS p ON p.id = i.product_id\n"
      "WHERE i.order_id = ?1 AND i.status != 'VOID' AND i.is_comp = 0 ORDER BY i.id",
      [&](const db::Statement& row) {
        CampaignLine line;
        line.product_id = row.int64(1);
        line.category_id = row.opt_int64(2);
        line.quantity = row.int64(3);
        line.created_at = row.int64(4);
        const auto delta = deltas.find(row.int64(0));
        const std::int64_t delta_sum = delta == deltas.end() ? 0 : delta->second;
        // A unit price of 12000 with deltas of 1500 and -500 at quantity 3 gives 36000 + 3000 =
        // 39000. Lines without modifiers have no map entry and use a delta of 0.
        line.line_kurus = modules::checked_add(modules::checked_mul(row.int64(5), line.quantity),
                                               modules::checked_mul(delta_sum, line.quantity));
        lines.push_back(line);
      },
      order_id);
  return lines;
}

// The buy-get candidate: the cheapest units in the campaign's pool are free, and the lines it
// does not cover keep their percent discounts.
std::int64_t buy_get_candidate(const Campaign& campaign, std::span<const CampaignLine> lines,
                               std::span<const std::int64_t> percent_discounts,
                               std::int64_t gross_kurus) {
  std::int64_t candidate = 0;
  std::vector<std::int64_t> pool;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CampaignLine& line = lines[i];
    if (!campaign_matches(campaign, line, gross_kurus)) {
      // An uncovered line adds its percent discount to the candidate. A covered line gives that
      // discount up and puts its units into the pool instead.
      candidate = modules::checked_add(candidate, percent_discounts[i]);
      continue;
    }
    // A quantity of zero or less adds no units, and the upper bound limits how far one line can
    // grow the pool: 1500 units add 1000 entries.
    const std::int64_t units = std::clamp<std::int64_t>(line.quantity, 0, kMaxPoolUnitsPerLine);
    // The line amount was built as a multiple of the quantity, so this division returns the exact
    // unit price with modifiers. Quantities below 2 divide by 1, which also avoids a division by
    // zero.
    const std::int64_t unit_kurus = line.line_kurus / (line.quantity < 2 ? 1 : line.quantity);
    pool.insert(pool.end(), static_cast<std::size_t>(units), unit_kurus);
  }
  // Ascending order puts the cheapest units at the front, where the final loop takes them.
  std::sort(pool.begin(), pool.end());

  // The save rules keep both group sizes at 1 or more; a stored row outside them frees nothing
  // rather than dividing by zero or freeing more units than the pool holds.
  std::int64_t group = 0;
  std::size_t free_units = 0;
  if (campaign.buy_qty >= 0 && campaign.get_qty > 0 &&
      !__builtin_add_overflow(campaign.buy_qty, campaign.get_qty, &group)) {
    // Only full groups count. With buy 2, get 1 and a pool of 500, 800, 800, 1000, 1000, 1200 and
    // 1200, 7 / 3 gives 2 groups and 2 free units, worth 500 + 800 = 1300; the seventh unit earns
    // nothing.
    const std::size_t groups = pool.size() / static_cast<std::size_t>(group);
    if (__builtin_mul_overflow(groups, static_cast<std::size_t>(campaign.get_qty), &free_units) ||
        free_units > pool.size()) {
      free_units = pool.size();
    }
  }
  for (std::size_t i = 0; i < free_units; ++i) candidate = modules::checked_add(candidate, pool[i]);
  return candidate;
}

// A campaign date: empty, or a real calendar day stored in its normalised "YYYY-MM-DD" form.
std::string read_campaign_date(const modules::ActionContext& ctx, std::string_view key) {
  const std::string text = modules::arg_text(ctx, key, kMaxDateChars);
  if (text.empty()) return text;
  // A non-blank date never reads the clock value, so none is passed.
  return admin::local_day_range(text, 0).date;
}

nlohmann::json campaign_list(db::Connection& connection) {
  // The CASE has no ELSE, so target_name is NULL for a campaign over all products. It is also NULL
  // when the target row no longer exists, and the campaign still appears in the list.
  return modules::json_or_error(modules::query_json_no_params(
      connection,
      "SELECT c.id, c.name, c.kind, c.percent, c.buy_qty, c.get_qty, c.scope, c.target_id,\n"
      "c.days_mask, c.start_minute, c.end_minute, c.start_date, c.end_date, c.min_total_kurus,\n"
      "c.is_active,\n"
      "CASE c.scope\n"
      "  WHEN 'PRODUCT' THEN (SELECT p.name FROM products AS p WHERE p.id = c.target_id)\n"
      "  WHEN 'CATEGORY' THEN (SELECT g.name FROM categories AS g WHERE g.id = c.target_id)\n"
      "END AS target_name\n"
      "FROM campaigns AS c ORDER BY c.is_active DESC, c.id DESC"));
}

}  // namespace

bool campaign_matches(const Campaign& campaign, const CampaignLine& line,
                      std::int64_t gross_kurus) {
  if (gross_kurus < campaign.min_total_kurus) return false;
  switch (campaign.scope) {
    case CampaignScope::All:
      break;
    case CampaignScope::Category:
      // The explicit test for an empty category is needed because two empty optionals compare
      // equal, so a line without a category would otherwise match a campaign without a target.
      if (!line.category_id || line.category_id != campaign.target_id) return false;
      break;
    case CampaignScope::Product:
      // A plain id never equals an empty optional, so a product campaign without a target covers
      // nothing.
      if (line.product_id != campaign.target_id) return false;
      break;
  }

  std::int64_t local = 0;
  if (__builtin_add_overflow(line.created_at, db::kLocalOffsetSeconds, &local)) {
    throw modules::amount_overflow_error();
  }
  // Day and minute are both taken from the shifted local time, so a line belongs to the local
  // calendar day and not the UTC one. The minute lies between 0 and 1439.
  std::int64_t day = floor_div(local, kSecondsPerDay);
  const std::int64_t minute = floor_mod(local, kSecondsPerDay) / 60;
  // For a window from 1320 to 120, a line at minute 1380 passes both branches and keeps its day.
  // Minute 30 is below the start and the end, so it counts for the day before, and minute 180 is
  // refused.
  if (campaign.start_minute < campaign.end_minute) {
    if (minute < campaign.start_minute || minute >= campaign.end_minute) return false;
  } else if (minute < campaign.start_minute) {
    // The small hours after midnight belong to the window that opened the evening before, and
    // so to that day's weekday and date.
    if (minute >= campaign.end_minute) return false;
    --day;
  }

  // Day 4 gives (4 + 3) mod 7 = 0, a Monday, and so tests bit 0. The floored modulo keeps the
  // shift between 0 and 6 for days before 1970 as well.
  const std::int64_t weekday = floor_mod(day + kWeekdayOfDayZero, 7);
  if (((campaign.days_mask >> weekday) & 1) == 0) return false;

  const admin::CivilDate civil = admin::civil_from_days(day);
  const std::string date = admin::format_date(civil.year, civil.month, civil.day);
  // Text comparison orders dates correctly because the form has a fixed width with the year first.
  // Both limits are inclusive, and since the day was stepped back above, a window opened on the
  // last evening still covers the hours after midnight.
  if (!campaign.start_date.empty() && date < campaign.start_date) return false;
  if (!campaign.end_date.empty() && date > campaign.end_date) return false;
  return true;
}

std::int64_t max_campaign_percent(std::span<const Campaign> campaigns, const CampaignLine& line,
                                  std::int64_t gross_kurus) {
  std::int64_t best = 0;
  for (const Campaign& campaign : campaigns) {
    // The percent is compared first, so the fuller match runs only for a campaign that could raise
    // the result. Starting from 0 also means that a stored percent of 0 or less never wins.
    if (campaign.kind == CampaignKind::Percent && campaign.percent > best &&
        campaign_matches(campaign, line, gross_kurus)) {
      best = campaign.percent;
    }
  }
  return best;
}

std::int64_t apply_campaigns(db::Connection& connection, std::int64_t order_id,
                             std::int64_t gross_kurus) {
  const std::vector<Campaign> campaigns = active_campaigns(connection);
  // Without active campaigns the order's lines are not read at all.
  if (campaigns.empty()) return 0;
  const std::vector<CampaignLine> lines = counting_lines(connection, order_id);

  std::vector<std::int64_t> percent_discounts;
  percent_discounts.reserve(lines.size());
  std::int64_t percent_total = 0;
  for (const CampaignLine& line : lines) {
    const std::int64_t percent = max_campaign_percent(campaigns, line, gross_kurus);
    // Each line is rounded before it is added, so the total can differ slightly from the
    // percentage of the summed amount. The results keep the order of the lines, because
    // buy_get_candidate pairs both lists by index.
    const std::int64_t discount = modules::mul_div_round(line.line_kurus, percent, 100);
    percent_discounts.push_back(discount);
    percent_total = modules::checked_add(percent_total, discount);
  }

  // Buy-get campaigns never combine with each other: the best single one competes with the
  // percent total.
  std::int64_t best = percent_total;
  for (const Campaign& campaign : campaigns) {
    if (campaign.kind != CampaignKind::BuyGet) continue;
    // Take 10 percent on everything, one line of two units at 5000 and another line of 5000. The
    // percent total is 1000 + 500 = 1500. A buy 1, get 1 campaign on the first line gives 5000 +
    // 500 = 5500 and wins.
    best = std::max(best, buy_get_candidate(campaign, lines, percent_discounts, gross_kurus));
  }
  return best;
}

nlohmann::json save_campaign(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
  const std::string name = modules::arg_required_text(ctx, "name", kMaxNameChars, kNameLabel);
  const std::string kind = modules::arg_choice(ctx, "kind", {"PERCENT", "BUY_GET"});
  const std::string scope = modules::arg_choice(ctx, "scope", {"ALL", "CATEGORY", "PRODUCT"});

  // The fields of the kind not chosen stay 0 and are written as such, so turning a percent
  // campaign into a buy-get one clears its old percent.
  std::int64_t percent = 0;
  std::int64_t buy_qty = 0;
  std::int64_t get_qty = 0;
  if (kind == "BUY_GET") {
    buy_qty = modules::arg_required_int(ctx, "buy_qty");
    get_qty = modules::arg_required_int(ctx, "get_qty");
    if (buy_qty < 1 || buy_qty > kMaxGroupQty || get_qty < 1 || get_qty > kMaxGroupQty) {
      throw db::invalid_input_error(kBuyGetRange);
    }
  } else {
    percent = modules::arg_required_int(ctx, "percent");
    if (percent < 1 || percent > kMaxPercent) throw db::invalid_input_error(kPercentRange);
  }

  // For scope ALL the target stays empty, and a target_id sent along with it is ignored.
  std::optional<std::int64_t> target_id;
  if (scope != "ALL") {
    target_id = modules::arg_required_int(ctx, "target_id");
    const std::int64_t found =
        scope == "CATEGORY"
            ? connection.query_int64("SELECT COUNT(*) FROM categories WHERE id = ?1", *target_id)
            : connection.query_int64("SELECT COUNT(*) FROM products WHERE id = ?1", *target_id);
    if (found == 0) throw db::not_found_error(kTargetNotFound);
  }

  const std::int64_t days_mask = modules::arg_required_int(ctx, "days_mask");
  const std::int64_t start_minute = modules::arg_required_int(ctx, "start_minute");
  const std::int64_t end_minute = modules::arg_required_int(ctx, "end_minute");
  if (days_mask < 1 || days_mask > kEveryDayMask) throw db::invalid_input_error(kNoDay);
  // The start runs from 0 to 1439 and the end from 1 to 1440, so a full day is 0 to 1440 and
  // closing at midnight is written as 1440, not 0. An end below the start is accepted as a window
  // over midnight.
  if (start_minute < 0 || start_minute > kMinutesPerDay - 1 || end_minute < 1 ||
      end_minute > kMinutesPerDay || start_minute == end_minute) {
    throw db::invalid_input_error(kHoursInvalid);
  }

  const std::string start_date = read_campaign_date(ctx, "start_date");
  const std::string end_date = read_campaign_date(ctx, "end_date");
  // Both dates are in normalised form here, so comparing them as text is enough. Equal dates pass
  // and make a campaign of one day.
  if (!start_date.empty() && !end_date.empty() && end_date < start_date) {
    throw db::invalid_input_error(modules::kStartAfterEnd);
  }

  // A missing minimum becomes 0, which an order of any non-negative gross meets.
  const std::int64_t min_total_kurus = modules::arg_opt_int(ctx, "min_total_kurus")
                                           ? modules::arg_amount(ctx, "min_total_kurus")
                                           : 0;
  const bool is_active = modules::arg_flag(ctx, "is_active");

  // The id decides between update and insert. The update writes every column, so the payload has
  // to describe the whole campaign: an optional value left out is reset, not kept.
  if (const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "id")) {
    const int changed = connection.execute(
        "UPDATE campaigns SET name = ?1, kind = ?2, percent = ?3, buy_qty = ?4, get_qty = ?5,\n"
        "scope = ?6, target_id = ?7, days_mask = ?8, start_minute = ?9, end_minute = ?10,\n"
        "start_date = ?11, end_date = ?12, min_total_kurus = ?13, is_active = ?14\n"
        "WHERE id = ?15",
        name, kind, percent, buy_qty, get_qty, scope, target_id, days_mask, start_minute,
        end_minute, start_date, end_date, min_total_kurus, is_active, *id);
    if (changed != 1) throw db::not_found_error(kCampaignNotFound);
  } else {
    connection.execute(
        "INSERT INTO campaigns (name, kind, percent, buy_qty, get_qty, scope, target_id,\n"
        "days_mask, start_minute, end_minute, start_date, end_date, min_total_kurus, is_active)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        name, kind, percent, buy_qty, get_qty, scope, target_id, days_mask, start_minute,
        end_minute, start_date, end_date, min_total_kurus, is_active);
  }
  // The list is read after the write on the same connection, so the answer already shows the saved
  // campaign.
  return campaign_list(connection);
}

nlohmann::json campaigns(db::Connection& connection, const modules::ActionContext&) {
  return campaign_list(connection);
}

}  // namespace zelvorin::pricing
