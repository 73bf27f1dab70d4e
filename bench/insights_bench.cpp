// The insight screens and the accounting journal on a year of history: 300 closed orders a day,
// three lines each, paid in cash or by card (bench/history_seed.hpp), a few of them refunded.
// The grid and the menu analysis run over the last 366 days, the forecast over its four weeks
// per day, and the journal over 366 days, each inside the transaction the module runner gives it
// ("BEGIN IMMEDIATE", rolled back here as nothing is written).
//
// ZELVORIN_BENCH_ORDERS_PER_DAY sets the daily orders (default 300).
//
// Each benchmark runs five repetitions; the figure of each is the median of their times per call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/transaction.hpp"
#include "figure.hpp"
#include "money/documents.hpp"
#include "money/insights.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kDays = 366;
constexpr std::int64_t kDay = 86400;
constexpr int kRepetitions = 5;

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
    e->now = db::now_unix_seconds();
    db::set_clock_unix_seconds(e->now);
    const std::int64_t per_day = env_int64("ZELVORIN_BENCH_ORDERS_PER_DAY", 300);
    e->connection = open_seeded(e->dir, per_day * kDays, e->now);
    db::Connection& c = *e->connection;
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
BENCHMARK(BM_Heatmap)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_MenuEngineering(benchmark::State& state) {
  run_over_year(state, insights::menu_engineering);
}
BENCHMARK(BM_MenuEngineering)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_Forecast(benchmark::State& state) { run_over_year(state, insights::forecast); }
BENCHMARK(BM_Forecast)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_AccountingExport(benchmark::State& state) {
  run_over_year(state, documents::accounting_export);
}
BENCHMARK(BM_AccountingExport)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The console table as usual, and each benchmark's repetition times (ms per call) kept by name.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double ms =
          run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      times[run.run_name.function_name].push_back(ms);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zelvorin::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::pair<const char*, const char*> figures[] = {
      {"BM_Heatmap", "heatmap 1 year"},
      {"BM_MenuEngineering", "menu_engineering 1 year"},
      {"BM_Forecast", "forecast"},
      {"BM_AccountingExport", "accounting_export 366 days"},
  };
  for (const auto& [benchmark_name, figure_name] : figures) {
    const auto it = reporter.times.find(benchmark_name);
    if (it == reporter.times.end() || it->second.empty()) continue;
    zelvorin::bench::print_figure(figure_name, zelvorin::bench::median(it->second), "ms", "< 200");
  }
  return 0;
}
