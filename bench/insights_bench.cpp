// The insight screens and the accounting journal on a year of history: 300 closed orders a day,
// three lines each, paid in cash or by card (bench/history_seed.hpp), a few of them refunded.
// The grid and the menu analysis run over the last 366 days, the forecast over its four weeks
// per day, and the journal over 366 days, each inside the transaction the module runner gives it
// ("BEGIN IMMEDIATE", rolled back here as nothing is written).
//
// ZELVORIN_BENCH_ORDERS_PER_DAY sets the daily orders (default 300).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/open.hpp"
#include "core/transaction.hpp"
#include "history_seed.hpp"
#include "money/documents.hpp"
#include "money/insights.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kDays = 366;
constexpr std::int64_t kDay = 86400;

struct Env {
  std::filesystem::path dir;
  std::unique_ptr<db::Connection> connection;
  std::int64_t now = 0;
  std::int64_t admin_id = 0;
};

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    e->dir = bench_folder();
    e->connection = std::make_unique<db::Connection>(db::open_connection(e->dir / "zelvorin.db"));
    db::Connection& c = *e->connection;
    e->now = db::now_unix_seconds();
    db::set_clock_unix_seconds(e->now);
    const char* size = std::getenv("ZELVORIN_BENCH_ORDERS_PER_DAY");
    const std::int64_t per_day = size ? std::atoll(size) : 300;
    seed_history(c, per_day * kDays, e->now);
    {
      db::WriteScope scope(c);
      c.execute("UPDATE order_items SET unit_cost_kurus = 3000 + id % 400 WHERE id % 17 != 0");
      c.execute(
          "INSERT INTO refunds (payment_id, order_id, amount_kurus, method, reason, created_at) "
          "SELECT p.id, p.order_id, 1000, p.method, 'İade', p.created_at + 600 FROM payments p "
          "WHERE p.id % 150 = 0");
      scope.commit();
    }
    e->admin_id = c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN'");
    return e;
  }();
  return *instance;
}

modules::ActionContext year_context(const Env& e) {
  modules::ActionContext ctx;
  ctx.staff_id = e.admin_id;
  ctx.payload = {{"start", admin::local_day_range(std::nullopt, e.now - (kDays - 1) * kDay).date},
                 {"end", admin::local_day_range(std::nullopt, e.now).date}};
  return ctx;
}

template <class Handler>
void run_over_year(benchmark::State& state, Handler handler) {
  Env& e = env();
  const modules::ActionContext ctx = year_context(e);
  for (auto _ : state) {
    db::WriteScope transaction(*e.connection);
    benchmark::DoNotOptimize(handler(*e.connection, ctx));
  }
}

void BM_Heatmap(benchmark::State& state) { run_over_year(state, insights::heatmap); }
BENCHMARK(BM_Heatmap)->Unit(benchmark::kMillisecond);

void BM_MenuEngineering(benchmark::State& state) {
  run_over_year(state, insights::menu_engineering);
}
BENCHMARK(BM_MenuEngineering)->Unit(benchmark::kMillisecond);

void BM_Forecast(benchmark::State& state) { run_over_year(state, insights::forecast); }
BENCHMARK(BM_Forecast)->Unit(benchmark::kMillisecond);

void BM_AccountingExport(benchmark::State& state) {
  run_over_year(state, documents::accounting_export);
}
BENCHMARK(BM_AccountingExport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvorin::bench

BENCHMARK_MAIN();
