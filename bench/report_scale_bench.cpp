// The reports an owner reads at the end of service, over a year of a big restaurant's two years
// (bench/restaurant_scale_seed.hpp: 600 products, about 200,000 closed orders with their kitchen
// tickets), timed beside one another in one run at the server: the period report as its JSON
// answer and as CSV text, the four insight figures over the year (and over the insight tab's 30
// days), the profit report and the day end of a full past day. The period report is timed as the
// LAN answers it (its JSON text), as CSV text, and as the desktop saves it into a file.
//
// Before timing, the seed is held to the program's own figures: a sample day's day-end report
// must give the counts and sums read straight from the seeded rows of that day, and the period
// report of that one day the same.
//
// The period report runs as the command runs it (its own read transaction on the connection);
// the module actions run inside the module runner's transaction ("BEGIN IMMEDIATE", rolled back
// here as nothing is written). Each figure is the median of nine calls after one warm call.
//
// Goals at the server: every report over a year within 200 ms, which leaves a tablet's tap its
// round trip and drawing within 300 ms; every insight figure over the tab's 30 days within
// 100 ms; the profit report and the day end no slower than before.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/save_files.hpp"
#include "bench_support.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/database.hpp"
#include "core/records/cash_records.hpp"
#include "core/records/record.hpp"
#include "core/transaction.hpp"
#include "costing/expenses.hpp"
#include "figure.hpp"
#include "money/daily_summary.hpp"
#include "money/insights.hpp"
#include "money/period.hpp"
#include "restaurant_scale_seed.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr int kCalls = 9;

// Milliseconds of each of kCalls calls of `work` after one call to warm the caches, sorted.
std::vector<double> time_calls(const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int k = 0; k < kCalls; ++k) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::string date_of(std::int64_t at) { return admin::local_date_text(at); }

// Fails the run when the sample day's day-end figures are not those of the seeded rows.
bool seed_matches_day_end(db::Connection& c, std::int64_t day_start, std::int64_t admin_id) {
  const std::string date = date_of(day_start);
  const db::DailySummary summary = admin::get_daily_summary(c, date);
  const std::int64_t day_end = day_start + kDay;
  const std::int64_t closed = c.query_int64(
      "SELECT COUNT(*) FROM orders WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      day_start, day_end);
  const std::int64_t paid = c.query_int64(
      "SELECT COALESCE(SUM(amount_kurus), 0) FROM payments WHERE created_at >= ?1 AND "
      "created_at < ?2",
      day_start, day_end);
  const std::int64_t refunded = c.query_int64(
      "SELECT COALESCE(SUM(amount_kurus), 0) FROM refunds WHERE created_at >= ?1 AND "
      "created_at < ?2",
      day_start, day_end);
  const std::int64_t cash = c.query_int64(
      "SELECT COALESCE(SUM(amount_kurus), 0) FROM payments WHERE method = 'CASH' AND "
      "created_at >= ?1 AND created_at < ?2",
      day_start, day_end);
  const db::PeriodReport day = period::get_period_report(c, date, date, admin_id);
  bool ok = closed > 0 && summary.closed_order_count == closed &&
            summary.total_kurus == paid - refunded && summary.refund_kurus == refunded &&
            summary.cash_kurus >= 0 && day.closed_order_count == closed &&
            day.total_kurus == summary.total_kurus && day.cash_kurus == summary.cash_kurus &&
            day.card_kurus == summary.card_kurus && day.discount_kurus == summary.discount_kurus &&
            day.comp_kurus == summary.comp_kurus &&
            db::to_json_text(day.vat_lines) == db::to_json_text(summary.vat_lines) &&
            summary.cash_kurus == cash - c.query_int64(
                                             "SELECT COALESCE(SUM(amount_kurus), 0) FROM refunds "
                                             "WHERE method = 'CASH' AND created_at >= ?1 AND "
                                             "created_at < ?2",
                                             day_start, day_end);
  std::printf("sample day %s: %lld closed orders, takings %lld kuruş (day end %lld, period %lld)\n",
              date.c_str(), static_cast<long long>(closed), static_cast<long long>(paid - refunded),
              static_cast<long long>(summary.total_kurus), static_cast<long long>(day.total_kurus));
  return ok;
}

}  // namespace
}  // namespace zelvorin::bench

namespace zelvorin::bench {
namespace {

// Seeds the new file `file` to the scale, with a few refunds over the two years so that the
// takings and the VAT rows carry them too.
restaurant::ScaleSeed seed_reports(const std::filesystem::path& file, std::int64_t now) {
  const restaurant::ScaleSeed seed = restaurant::seed_restaurant_scale(file, now);
  db::Connection c = db::open_connection(file);
  db::WriteScope scope(c);
  c.execute(
      "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at) "
      "SELECT p.id, p.order_id, 500, p.method, 'İade', p.created_at + 900 FROM payments p "
      "WHERE p.id % 211 = 0 AND p.created_at + 900 < ?1",
      restaurant::detail::local_day_start(now));
  scope.commit();
  return seed;
}

}  // namespace
}  // namespace zelvorin::bench

// With `--seed-file <path>`, only seeds that new file (for the browser's run of the same
// reports, bench/report_scale_browser.mjs) and ends.
int main(int argc, char** argv) {
  using namespace zelvorin;
  namespace fs = std::filesystem;
  const std::int64_t now = db::now_unix_seconds();
  db::set_clock_unix_seconds(now);
  if (argc == 3 && std::string_view(argv[1]) == "--seed-file") {
    bench::seed_reports(argv[2], now);
    return 0;
  }
  const fs::path dir = bench::bench_folder();
  const bench::restaurant::ScaleSeed seed = bench::seed_reports(dir / "zelvorin.db", now);
  db::Connection c = db::open_connection(dir / "zelvorin.db");

  const std::int64_t today = bench::restaurant::detail::local_day_start(now);
  const std::int64_t sample_day = today - 40 * bench::kDay;
  if (!bench::seed_matches_day_end(c, sample_day, seed.admin_id)) {
    std::fprintf(stderr, "the seeded day does not add up to its day-end report\n");
    return 1;
  }

  const std::string year_start = bench::date_of(today - 365 * bench::kDay);
  const std::string month_start = bench::date_of(today - 29 * bench::kDay);
  const std::string end = bench::date_of(today);
  modules::ActionContext year;
  year.staff_id = seed.admin_id;
  year.payload = {{"start", year_start}, {"end", end}};
  modules::ActionContext month = year;
  month.payload = {{"start", month_start}, {"end", end}};
  modules::ActionContext none;
  none.staff_id = seed.admin_id;
  none.payload = nlohmann::json::object();

  const auto in_runner = [&](auto handler, const modules::ActionContext& ctx) {
    return [&c, handler, &ctx] {
      db::WriteScope transaction(c);
      nlohmann::json result = handler(c, ctx);
      if (result.is_null()) std::abort();
    };
  };

  // The desktop's handle on the same file, saving into a folder of its own.
  db::Database desk = db::Database::open(dir / "zelvorin.db");
  const fs::path saved = dir / "indirilenler";
  fs::create_directories(saved);
  const backup::DownloadsLookup downloads = [saved] { return std::optional<fs::path>(saved); };

  struct Step {
    const char* figure;
    std::function<void()> work;
    const char* goal;
  };
  const std::vector<Step> steps = {
      {"period report 1 year (JSON)",
       [&] {
         const std::string text =
             db::to_json_text(period::get_period_report(c, year_start, end, seed.admin_id));
         if (text.empty()) std::abort();
       },
       "<= 200"},
      {"period report 1 year (CSV)",
       [&] {
         if (period::get_period_csv(c, year_start, end, seed.admin_id).empty()) std::abort();
       },
       "<= 200"},
      {"period report 1 year (desktop's saved CSV)",
       [&] {
         if (backup::save_period_csv_in(desk, downloads, year_start, end, seed.admin_id).empty()) {
           std::abort();
         }
       },
       "<= 200"},
      {"insights heatmap 1 year", in_runner(insights::heatmap, year), "<= 200"},
      {"insights prep_times 1 year", in_runner(insights::prep_times, year), "<= 200"},
      {"insights menu_engineering 1 year", in_runner(insights::menu_engineering, year), "<= 200"},
      {"insights forecast", in_runner(insights::forecast, none), "<= 200"},
      {"insights heatmap 30 days", in_runner(insights::heatmap, month), "<= 100"},
      {"insights prep_times 30 days", in_runner(insights::prep_times, month), "<= 100"},
      {"insights menu_engineering 30 days", in_runner(insights::menu_engineering, month), "<= 100"},
      {"profit report 1 year", in_runner(costing::profit_report, year), "<= 100"},
      {"day end of a full past day",
       [&] {
         if (admin::get_daily_summary(c, bench::date_of(today - bench::kDay)).closed_order_count ==
             0) {
           std::abort();
         }
       },
       "<= 60"},
  };
  for (const Step& step : steps) {
    const std::vector<double> times = bench::time_calls(step.work);
    std::printf("%-36s median %8.2f ms  (min %.2f, max %.2f)\n", step.figure, bench::median(times),
                times.front(), times.back());
    bench::print_figure(step.figure, bench::median(times), "ms", step.goal);
  }
  return 0;
}
