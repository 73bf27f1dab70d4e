// The profit report on a year of history: 300 closed orders a day (three lines each, every fifth
// line with a modifier, every tenth order discounted, a few refunds), 500 stock items with a move
// each a day, daily counts and waste, 40 purchases a week with their payments, and the day's
// expenses. The report is run over the last 366 days, 30 days and one day, so that its cost can be
// seen to follow the rows of its window rather than the whole history.
//
// ZELVORIN_BENCH_ORDERS_PER_DAY sets the daily orders (default 300).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/transaction.hpp"
#include "costing/expenses.hpp"
#include "figure.hpp"
#include "money/vat.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kDays = 366;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStockItems = 500;
constexpr std::int64_t kPurchasesPerWeek = 40;
constexpr std::int64_t kLinesPerPurchase = 5;

struct Env {
  std::filesystem::path dir;
  std::unique_ptr<db::Connection> connection;
  std::int64_t now = 0;
  std::int64_t admin_id = 0;
};

// What the order seed leaves out: recorded unit costs (some missing), modifiers, discounts and
// refunds on the orders, and the stock, purchasing and expense history of the same year.
void seed_back_room(db::Connection& c, std::int64_t now) {
  db::WriteScope scope(c);
  c.execute(
      "UPDATE order_items SET unit_cost_kurus = CASE WHEN id % 17 = 0 THEN 0 "
      "ELSE 3000 + id % 400 END");
  const std::int64_t modifier_id = c.query_int64("SELECT MIN(id) FROM modifiers");
  c.execute(
      "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name, "
      "price_delta_kurus) SELECT id, ?1, 'Ekstra', 500 FROM order_items WHERE id % 5 = 0",
      modifier_id);
  c.execute("UPDATE orders SET discount_kurus = total_kurus / 10 WHERE id % 10 = 0");
  c.execute(
      "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at) "
      "SELECT p.id, p.order_id, 1000, p.method, 'İade', p.created_at + 600 FROM payments p "
      "WHERE p.id % 150 = 0");

  const std::int64_t start = now - kDays * kDay;
  for (std::int64_t item = 0; item < kStockItems; ++item) {
    c.execute("INSERT INTO ingredients (name, unit, stock_qty) VALUES (?1, 'gr', 100000)",
              "Malzeme " + std::to_string(item));
  }
  const std::int64_t first_item = c.query_int64("SELECT MIN(id) FROM ingredients");
  for (std::int64_t day = 0; day < kDays; ++day) {
    const std::int64_t at = start + day * kDay + 3600;
    c.execute(
        "INSERT INTO ingredient_moves (ingredient_id, delta, reason, created_at) "
        "SELECT id, -50, 'SATIS', ?1 FROM ingredients WHERE id >= ?2",
        at, first_item);
    for (std::int64_t k = 0; k < 10; ++k) {
      const std::int64_t item = first_item + (day * 10 + k) % kStockItems;
      c.execute(
          "INSERT INTO stock_adjustments (kind, item_kind, item_id, name, unit, delta, "
          "cost_kurus, reason, created_at) VALUES (?1, 'INGREDIENT', ?2, 'Malzeme', 'gr', ?3, "
          "?4, 'Sayım farkı', ?5)",
          k % 2 == 0 ? "COUNT" : "WASTE", item, k % 3 == 0 ? 5 : -5, k % 3 == 0 ? -40 : 120,
          at + k);
    }
    for (std::int64_t k = 0; k < 3; ++k) {
      c.execute(
          "INSERT INTO expenses (category, amount_kurus, method, created_at, is_cancelled) "
          "VALUES ('Kira', ?1, ?2, ?3, ?4)",
          25000 + k * 100, k == 0 ? "CASH" : "BANK", at + 7200 + k, day % 9 == 0 ? 1 : 0);
    }
  }
  c.execute("INSERT INTO suppliers (name) VALUES ('Toptancı')");
  const std::int64_t supplier = c.last_insert_rowid();
  const std::int64_t purchases = kDays * kPurchasesPerWeek / 7;
  for (std::int64_t p = 0; p < purchases; ++p) {
    const std::int64_t at = start + p * (kDays * kDay / purchases);
    c.execute(
        "INSERT INTO purchases (supplier_id, doc_no, total_kurus, created_at) "
        "VALUES (?1, 'F', ?2, ?3)",
        supplier, kLinesPerPurchase * 10000, at);
    const std::int64_t purchase = c.last_insert_rowid();
    for (std::int64_t line = 0; line < kLinesPerPurchase; ++line) {
      const std::int64_t item = first_item + (p * kLinesPerPurchase + line) % kStockItems;
      c.execute(
          "INSERT INTO purchase_lines (purchase_id, item_kind, item_id, name, qty, cost_kurus) "
          "VALUES (?1, 'INGREDIENT', ?2, 'Malzeme', 1000, 10000)",
          purchase, item);
      c.execute(
          "INSERT INTO ingredient_moves (ingredient_id, delta, reason, created_at) "
          "VALUES (?1, 1000, 'ALIS', ?2)",
          item, at);
    }
    c.execute(
        "INSERT INTO supplier_payments (supplier_id, amount_kurus, method, created_at) "
        "VALUES (?1, ?2, 'BANK', ?3)",
        supplier, kLinesPerPurchase * 10000, at);
  }
  scope.commit();
}

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->dir = bench_folder();
    e->now = db::now_unix_seconds();
    db::set_clock_unix_seconds(e->now);
    const std::int64_t per_day = env_int64("ZELVORIN_BENCH_ORDERS_PER_DAY", 300);
    e->connection = open_seeded(e->dir, per_day * kDays, e->now);
    db::Connection& c = *e->connection;
    seed_back_room(c, e->now);
    e->admin_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN'");
    return e;
  }();
  return *instance;
}

// The wall time of each report made, by the number of days it covered.
std::map<std::int64_t, std::vector<double>>& report_samples() {
  static std::map<std::int64_t, std::vector<double>> samples;
  return samples;
}

// The upper median: the middle sample, or the higher of the two middle ones.
double upper_median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return at_percent(samples, 50);
}

// The report over the last `days` calendar days, today included, in the transaction the module
// runner gives it: "BEGIN IMMEDIATE", rolled back here as nothing is written. Besides its wall
// time, each report's processor time over every thread of the process (counter
// process_cpu_ms), which the slices read at once add up to.
void BM_ProfitReport(benchmark::State& state) {
  Env& e = env();
  const std::int64_t days = state.range(0);
  modules::ActionContext ctx;
  ctx.staff_id = e.admin_id;
  ctx.payload = {{"start", admin::local_day_range(std::nullopt, e.now - (days - 1) * kDay).date},
                 {"end", admin::local_day_range(std::nullopt, e.now).date}};
  std::int64_t products = 0;
  std::vector<double>& samples = report_samples()[days];
  double cpu = 0;
  for (auto _ : state) {
    const double cpu_start = process_cpu_ms();
    samples.push_back(time_ms([&] {
      db::WriteScope transaction(*e.connection);
      const nlohmann::json report = costing::profit_report(*e.connection, ctx);
      products = static_cast<std::int64_t>(report.at("products").size());
      benchmark::DoNotOptimize(report);
    }));
    cpu += process_cpu_ms() - cpu_start;
  }
  state.counters["products"] = static_cast<double>(products);
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProfitReport)->Arg(366)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond);

// The report's net sales alone: the VAT breakdown of the same days, which the period report and
// the daily summary read too, here in a read transaction, where the period is read on the
// caller's connection alone.
void BM_PeriodVatBreakdown(benchmark::State& state) {
  Env& e = env();
  const std::int64_t days = state.range(0);
  const std::int64_t to = admin::local_day_range(std::nullopt, e.now).end;
  for (auto _ : state) {
    db::Transaction transaction(*e.connection, db::Begin::Deferred);
    benchmark::DoNotOptimize(vat::vat_breakdown_for_period(*e.connection, to - days * kDay, to));
  }
}
BENCHMARK(BM_PeriodVatBreakdown)->Arg(366)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The median of every report made, warm-up runs included.
  using zelvorin::bench::print_figure;
  using zelvorin::bench::report_samples;
  const auto figure = [](std::int64_t days, std::string_view name, std::string_view goal) {
    const auto found = report_samples().find(days);
    if (found == report_samples().end() || found->second.empty()) return;
    print_figure(name, zelvorin::bench::upper_median(found->second), "ms", goal);
  };
  figure(366, "profit_report 366 days", "< 100");
  figure(30, "profit_report 30 days", "");
  figure(1, "profit_report 1 day", "");
  return 0;
}
