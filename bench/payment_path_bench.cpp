// The counter's payment on a database with a year of history: an order of three lines with
// modifiers paid whole in one cash payment, and the same order paid line by line in three card
// payments (the last one closes it), each beside the floor that the disk sets for one durable
// write ("BEGIN IMMEDIATE", one small insert, "COMMIT").
//
// Every timed call reports its median and 99th percentile in microseconds (counters p50_us and
// p99_us) and the thread's CPU time per call (cpu_us). After the runs the binary prints the
// figures in the line form `make bench` gathers, and then for each write of the counter how many
// SQL statements it runs (statements started by a trigger not counted), how many of them read the
// orders table, the SQLite virtual machine steps they took and the pages the commit wrote: counts
// that do not depend on the machine's load. ZELVORIN_BENCH_SQL=1 also lists the first line of each
// statement with the time from its first step to its reset and its steps. ZELVORIN_BENCH_ORDERS
// sets the size of the history (default 50000).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "core/clock.hpp"
#include "figure.hpp"
#include "money/cash.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"

namespace zelvorin::bench {
namespace {

struct Env : TillBase {
  std::int64_t cashier_id = 0;
};

Env& env() {
  static Env* instance = [] {
    auto* e = new Env;
    open_till(*e, history_orders(), db::now_unix_seconds());
    db::Connection& c = *e->connection;
    c.execute_script("CREATE TABLE IF NOT EXISTS bench_floor (v INTEGER)");
    e->cashier_id =
        c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN' AND is_active = 1");
    // A payment with an acting member needs the drawer open.
    if (!cash::current_session(c)) cash::open_cash_session(c, 0, e->cashier_id);
    return e;
  }();
  return *instance;
}

// One timed call: wall and CPU microseconds.

// What a run measured, kept for the figures printed after all runs.
struct Result {
  double p50_us = 0;
  double p99_us = 0;
  double cpu_us = 0;
};
std::map<std::string, Result>& results() {
  static std::map<std::string, Result> all;
  return all;
}

void report(benchmark::State& state, const std::string& name, std::vector<TimedCall>& samples) {
  const std::vector<double> wall = sorted_wall_us(samples);
  Result result{at_percent(wall, 50), at_percent(wall, 99), mean_of(samples, &TimedCall::cpu_us)};
  state.counters["p50_us"] = result.p50_us;
  state.counters["p99_us"] = result.p99_us;
  state.counters["cpu_us"] = result.cpu_us;
  results()[name] = result;
}

// An open order on the bench's table with three lines of a latte with two modifiers (notes keep
// them apart), as a table orders them. A leftover open order of the table is cancelled first.
db::OrderDetails order_of_three_lines(Env& e) {
  db::Connection& c = *e.connection;
  const std::int64_t order_id = fresh_order(c, e.table_id, e.cashier_id);
  db::OrderDetails details;
  for (int i = 0; i < 3; ++i) {
    details =
        ops::add_order_item(c, order_id, e.latte_id, 1,
                            std::optional<std::string>("n" + std::to_string(i)), e.latte_modifiers);
  }
  return details;
}

void BM_DiskFloor(benchmark::State& state) {
  Env& e = env();
  std::vector<TimedCall> samples;
  for (auto _ : state) {
    const TimedCall s = timed_call([&] {
      db::WriteScope scope(*e.connection);
      e.connection->execute("INSERT INTO bench_floor (v) VALUES (?1)", 1);
      scope.commit();
    });
    state.SetIterationTime(s.wall_us / 1e6);
    samples.push_back(s);
  }
  report(state, "floor", samples);
}

void BM_PayWhole(benchmark::State& state) {
  Env& e = env();
  std::vector<TimedCall> samples;
  for (auto _ : state) {
    state.PauseTiming();
    const db::OrderDetails details = order_of_three_lines(e);
    state.ResumeTiming();
    const TimedCall s = timed_call([&] {
      benchmark::DoNotOptimize(
          ops::add_payment(*e.connection, details.order.id, details.order.remaining_kurus,
                           db::PaymentMethod::Cash, std::nullopt, e.cashier_id));
    });
    state.SetIterationTime(s.wall_us / 1e6);
    samples.push_back(s);
  }
  report(state, "pay whole", samples);
}

// Each iteration is one payment of one line; every third closes the order.
void BM_PaySplitByLines(benchmark::State& state) {
  Env& e = env();
  std::vector<TimedCall> samples;
  db::OrderDetails details;
  std::size_t next_line = 0;
  for (auto _ : state) {
    if (next_line == details.items.size()) {
      state.PauseTiming();
      details = order_of_three_lines(e);
      next_line = 0;
      state.ResumeTiming();
    }
    const db::OrderItem& line = details.items[next_line++];
    const TimedCall s = timed_call([&] {
      benchmark::DoNotOptimize(ops::add_payment(*e.connection, details.order.id,
                                                line.line_total_kurus, db::PaymentMethod::Card,
                                                std::vector<std::int64_t>{line.id}, e.cashier_id));
    });
    state.SetIterationTime(s.wall_us / 1e6);
    samples.push_back(s);
  }
  report(state, "pay split by lines", samples);
}

BENCHMARK(BM_DiskFloor)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PayWhole)->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaySplitByLines)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Statements one call runs on the connection, counted through SQLite's statement trace.
struct StatementCount {
  int all = 0;
  int order_reads = 0;
  // The virtual machine steps of those statements: the work SQLite did, whatever the machine's
  // load, so two builds compare without timing noise.
  long vm_steps = 0;
  // Pages the write sent to the write-ahead log at its commit.
  int pages_written = 0;
  // Each statement's text, the time from its first step to its reset in microseconds (the
  // caller's work on its rows included) and its virtual machine steps.
  struct Text {
    std::string sql;
    double us = 0;
    long steps = 0;
    std::chrono::steady_clock::time_point started;
    bool open = false;
  };
  std::vector<Text> texts;
  // The tables and indexes the commit's pages belong to, with their page counts (filled only when
  // the statements are listed).
  std::map<std::string, int> pages_by_tree;
};

// The page numbers of the last commit in the write-ahead log. The log begins with a 32-byte
// header, whose bytes 16 to 23 are the salts of its current run; a frame is a 24-byte header (the
// page number, then the database size, nonzero only on a commit's last frame, then the salts) and
// a page. A log started over keeps its length, so the frames of the current run are those whose
// salts match, read from the start.
std::vector<std::uint32_t> last_logged_pages(const std::filesystem::path& database,
                                             std::uint32_t page_size) {
  std::filesystem::path log = database;
  log += "-wal";
  std::FILE* file = std::fopen(log.c_str(), "rb");
  if (file == nullptr) return {};
  const auto word = [](const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
  };
  unsigned char header[32] = {};
  std::vector<std::uint32_t> last;
  if (std::fread(header, 1, 32, file) == 32) {
    std::vector<std::uint32_t> current;
    std::vector<unsigned char> frame(24 + page_size);
    while (std::fread(frame.data(), 1, frame.size(), file) == frame.size()) {
      if (word(&frame[8]) != word(&header[16]) || word(&frame[12]) != word(&header[20])) break;
      current.push_back(word(&frame[0]));
      if (word(&frame[4]) != 0) last = std::exchange(current, {});
    }
  }
  std::fclose(file);
  return last;
}

// Counts `pages` by the table or index each belongs to, read from SQLite's page statistics.
std::map<std::string, int> pages_by_tree(db::Connection& c,
                                         const std::vector<std::uint32_t>& pages) {
  std::map<std::uint32_t, std::string> owner;
  c.for_each_row("SELECT pageno, name FROM dbstat",
                 [&](const db::Statement& row) { owner[row.int64(0)] = row.text(1); });
  std::map<std::string, int> counts;
  for (const std::uint32_t page : pages) {
    const auto found = owner.find(page);
    ++counts[found == owner.end() ? "(free or header)" : found->second];
  }
  return counts;
}

int count_statement(unsigned event, void* context, void* statement, void* detail) {
  auto* count = static_cast<StatementCount*>(context);
  if (event == SQLITE_TRACE_PROFILE) {
    // The time SQLite reports here has the resolution of its clock, a millisecond: the bench
    // keeps its own.
    const auto ended = std::chrono::steady_clock::now();
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const long steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    count->vm_steps += steps;
    const char* sql = sqlite3_sql(stmt);
    for (auto it = count->texts.rbegin(); it != count->texts.rend(); ++it) {
      if (sql != nullptr && it->open && it->sql == sql) {
        it->us = std::chrono::duration<double, std::micro>(ended - it->started).count();
        it->steps = steps;
        it->open = false;
        break;
      }
    }
    return 0;
  }
  const char* sql = static_cast<const char*>(detail);
  // A statement started by a trigger is reported as a comment naming the trigger.
  if (sql == nullptr || std::strncmp(sql, "--", 2) == 0) return 0;
  ++count->all;
  count->texts.push_back({sql, 0.0, 0, std::chrono::steady_clock::now(), true});
  if (std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "FROM orders") != nullptr) {
    ++count->order_reads;
  }
  return 0;
}

StatementCount count_statements(db::Connection& c, const std::function<void()>& work) {
  StatementCount count;
  // The cached statements carry the steps of earlier runs until they are read with a reset.
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(c.raw(), nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(c.raw(), stmt)) {
    sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
  }
  int current = 0;
  int highest = 0;
  sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
  sqlite3_trace_v2(c.raw(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, count_statement, &count);
  work();
  sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
  sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_WRITE, &count.pages_written, &highest, 1);
  if (std::getenv("ZELVORIN_BENCH_SQL") != nullptr) {
    const auto page_size = static_cast<std::uint32_t>(c.query_int64("PRAGMA page_size"));
    count.pages_by_tree = pages_by_tree(
        c,
        last_logged_pages(c.query_text("SELECT file FROM pragma_database_list WHERE name = 'main'"),
                          page_size));
  }
  return count;
}

void print_statement_counts() {
  Env& e = env();
  db::Connection& c = *e.connection;
  std::vector<std::pair<std::string, StatementCount>> counts;
  const auto count = [&](const std::string& name, const std::function<void()>& work) {
    counts.emplace_back(name, count_statements(c, work));
  };

  cancel_open_order(c, e.table_id);
  std::int64_t order_id = 0;
  count("open a table's order",
        [&] { order_id = ops::open_or_get_order(c, e.table_id, e.cashier_id).order.id; });
  std::int64_t item_id = 0;
  count("add a line with two modifiers", [&] {
    item_id = ops::add_order_item(c, order_id, e.latte_id, 1, std::nullopt, e.latte_modifiers)
                  .items.back()
                  .id;
  });
  count("add the same line again (grows it)",
        [&] { ops::add_order_item(c, order_id, e.latte_id, 1, std::nullopt, e.latte_modifiers); });
  ops::add_order_item(c, order_id, e.latte_id, 1, std::string("n1"), e.latte_modifiers);
  count("change a quantity", [&] { ops::set_pending_quantity(c, item_id, 3); });
  count("send to the kitchen", [&] { ops::send_to_kitchen(c, order_id); });
  ops::add_order_item(c, order_id, e.latte_id, 1, std::string("n2"), e.latte_modifiers);
  const std::int64_t due = ops::get_order(c, order_id).order.remaining_kurus;
  count("pay whole, closing (one line still waiting)", [&] {
    ops::add_payment(c, order_id, due, db::PaymentMethod::Cash, std::nullopt, e.cashier_id);
  });

  const db::OrderDetails split = order_of_three_lines(e);
  for (std::size_t i = 0; i < split.items.size(); ++i) {
    const db::OrderItem& line = split.items[i];
    count("pay split by lines, payment " + std::to_string(i + 1) +
              (i + 1 == split.items.size() ? " (closes)" : ""),
          [&] {
            ops::add_payment(c, split.order.id, line.line_total_kurus, db::PaymentMethod::Card,
                             std::vector<std::int64_t>{line.id}, e.cashier_id);
          });
  }

  // ZELVORIN_BENCH_SQL=1 lists each write's statements too.
  const bool list = std::getenv("ZELVORIN_BENCH_SQL") != nullptr;
  std::printf(
      "SQL statements per write (reads of the orders table), SQLite VM steps, pages written:\n");
  for (const auto& [name, n] : counts) {
    std::printf("  %-48s %4d (%d) %8ld %4d\n", name.c_str(), n.all, n.order_reads, n.vm_steps,
                n.pages_written);
    if (!list) continue;
    for (const StatementCount::Text& text : n.texts) {
      const std::string line = text.sql.substr(0, text.sql.find('\n'));
      std::printf("      %9.1f us %6ld  %s\n", text.us, text.steps, line.c_str());
    }
    std::printf("      pages:");
    for (const auto& [tree, pages] : n.pages_by_tree) std::printf(" %s %d", tree.c_str(), pages);
    std::printf("\n");
  }
}

void print_figures() {
  const auto& all = results();
  const auto find = [&](const std::string& name) -> const Result* {
    const auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
  };
  const Result* floor = find("floor");
  for (const auto& [name, result] : all) {
    print_figure("payment_path " + name + " p50", result.p50_us, "us");
    print_figure("payment_path " + name + " CPU", result.cpu_us, "us");
    if (floor != nullptr && name != "floor" && floor->cpu_us > 0) {
      print_figure("payment_path " + name + " CPU / floor CPU", result.cpu_us / floor->cpu_us, "x");
      print_figure("payment_path " + name + " p50 / floor p50", result.p50_us / floor->p50_us, "x");
    }
  }
}

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zelvorin::bench::print_figures();
  zelvorin::bench::print_statement_counts();
  return 0;
}
