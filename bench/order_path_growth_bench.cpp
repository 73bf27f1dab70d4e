// Whether adding a line costs more on a longer history, measured in one run. Two databases, one
// with 50,000 and one with 200,000 closed orders of a year, lie in two folders of the same
// temporary folder, on the same disk, each with the program's background checkpoint beside it as
// the till has it. Adding a line with two modifiers (the same line as order_path_bench, three to
// an order) is done on one, then on the other, taking turns which goes first; each line comes
// with a floor commit ("BEGIN IMMEDIATE", one small insert, "COMMIT") on the same file, just
// before or just after it, in turns too. So both histories and their floors see the disk of the
// same seconds, which on a shared machine drifts more from one minute to the next than the goal
// allows between the two sizes. The two histories are seeded once, at the same time on two
// threads. A 99th percentile rests on the few calls above it, and the disk's slow moments come in
// bursts that fall on a few calls in a row; 10,000 lines a history (about half a minute) keep the
// growth's own spread from run to run to a few % while the disk is calm.
//
// For each history it prints adding a line's median and 99th percentile, the floor's 99th
// percentile, their ratio (at most 2), the processor time of a line, and then the growth from
// 50,000 to 200,000 orders in % of adding a line's 99th percentile (under 10), of the floor's
// (for comparison: what the larger file costs a commit of nothing, with the disk's drift that
// remains), of the processor time and of the SQLite work of a line, which does not drift with
// the disk: the statements it runs, the steps of SQLite's virtual machine they take, the pages it
// looks up in the connection's cache and of those the ones the cache lacked (read from the log
// or the file). The work is counted on lines added after the timed ones, with SQLite's statement
// profile switched on, so that counting costs the timed lines nothing; the pages of the timed
// lines are counted too.
//
// Last it lists the statements whose steps or page lookups differ between the two histories, per
// line added: where a cost grows with the history, it shows there; and for each history how many
// of the lines and floor commits of its tail ran beside one of its checkpoint passes.
//
//   order_path_growth_bench [lines per history]   (default 10000)

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "core/clock.hpp"
#include "core/wal_checkpoint.hpp"
#include "figure.hpp"
#include "orders/order_add.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kSmallHistory = 50'000;
constexpr std::int64_t kLargeHistory = 200'000;
constexpr int kDefaultLines = 10000;
// Lines added on each history before the timed ones, so that both caches are warm.
constexpr int kWarmUpLines = 200;
// Lines added on each history with the statement profile on, after the timed ones.
constexpr int kCountedLines = 300;

// What SQLite did for one statement's runs, or for all of a line's.
struct SqlWork {
  std::int64_t runs = 0;
  std::int64_t steps = 0;            // opcodes of the virtual machine
  std::int64_t full_scan_steps = 0;  // of them, steps of a table or index walked whole
  std::int64_t sorts = 0;
  std::int64_t auto_indexes = 0;  // rows put in an index made for the one statement
  std::int64_t pages = 0;         // pages looked up in the connection's cache, found or not
};

// The work of every statement of one connection while the profile is on, by its SQL text.
struct WorkCounter {
  std::map<std::string, SqlWork> by_statement;
};

// The connection's page cache counter `op` since it was last read, reset.
std::int64_t take_cache_counter(sqlite3* db, int op) {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(db, op, &current, &highest, 1);
  return current;
}

// The pages the connection looked up since this was last asked, found in its cache or not.
std::int64_t take_page_lookups(sqlite3* db) {
  return take_cache_counter(db, SQLITE_DBSTATUS_CACHE_HIT) +
         take_cache_counter(db, SQLITE_DBSTATUS_CACHE_MISS);
}

// SQLite's profile callback: a statement finished a run. Its counters are read and reset, so
// each run's work is counted once; the pages looked up since the previous statement finished are
// its own, since the statements of a line run one after another.
int on_statement_done(unsigned type, void* context, void* statement, void*) {
  if (type != SQLITE_TRACE_PROFILE) return 0;
  auto* counter = static_cast<WorkCounter*>(context);
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  const char* text = sqlite3_sql(stmt);
  SqlWork& work = counter->by_statement[text != nullptr ? text : ""];
  ++work.runs;
  work.steps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
  work.full_scan_steps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
  work.sorts += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1);
  work.auto_indexes += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_AUTOINDEX, 1);
  work.pages += take_page_lookups(sqlite3_db_handle(stmt));
  return 0;
}

// Sets the counters of every prepared statement of the connection back to zero, so that the
// first run counted holds only its own work.
void reset_statement_counters(sqlite3* db) {
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(db, stmt)) {
    for (int op : {SQLITE_STMTSTATUS_VM_STEP, SQLITE_STMTSTATUS_FULLSCAN_STEP,
                   SQLITE_STMTSTATUS_SORT, SQLITE_STMTSTATUS_AUTOINDEX}) {
      sqlite3_stmt_status(stmt, op, 1);
    }
  }
}

using Clock = std::chrono::steady_clock;

// One timed line or floor commit.
struct Sample : TimedCall {
  std::int64_t page_hits = 0;  // pages the connection's cache had
  std::int64_t page_misses = 0;
};

// One history: its database, its checkpoint and what was measured on it.
struct Till : TillBase {
  std::int64_t orders = 0;
  std::int64_t order_id = 0;
  std::int64_t added = 0;
  PassLog passes;
  std::jthread checkpoint;
  std::vector<Sample> lines;
  std::vector<Sample> floors;
  WorkCounter counted;
  std::int64_t counted_lines = 0;
  std::int64_t counted_pages_between = 0;  // looked up outside any statement's run
};

template <class F>
Sample time_call(sqlite3* db, F&& work) {
  take_cache_counter(db, SQLITE_DBSTATUS_CACHE_HIT);
  take_cache_counter(db, SQLITE_DBSTATUS_CACHE_MISS);
  Sample sample;
  static_cast<TimedCall&>(sample) = timed_call(std::forward<F>(work));
  sample.page_hits = take_cache_counter(db, SQLITE_DBSTATUS_CACHE_HIT);
  sample.page_misses = take_cache_counter(db, SQLITE_DBSTATUS_CACHE_MISS);
  return sample;
}

// Opens the till's next order once the last one has its three lines, as a table orders them.
// Never timed nor counted: it is not adding a line.
void open_order_when_due(Till& till) {
  if (till.added % 3 == 0) till.order_id = fresh_order(*till.connection, till.table_id);
}

// Adds the till's next line to its order.
void add_line(Till& till) {
  const std::optional<std::string> note = "not " + std::to_string(till.added % 3);
  ops::add_order_item(*till.connection, till.order_id, till.latte_id, 1, note,
                      till.latte_modifiers);
  ++till.added;
}

// One line and one floor commit on the till, the floor first when `floor_first`.
void line_beside_floor(Till& till, bool floor_first, bool keep) {
  sqlite3* db = till.connection->raw();
  const auto floor = [&] {
    Sample sample = time_call(db, [&] { floor_commit(*till.connection); });
    if (keep) till.floors.push_back(sample);
  };
  if (floor_first) floor();
  open_order_when_due(till);
  Sample sample = time_call(db, [&] { add_line(till); });
  if (keep) till.lines.push_back(sample);
  if (!floor_first) floor();
}

// The two histories seeded at once, each on a thread of its own, into folders of their own.
void seed_both(Till& small, Till& large) {
  const std::int64_t now = db::now_unix_seconds();
  std::thread other([&] { open_till(large, large.orders, now); });
  open_till(small, small.orders, now);
  other.join();
  for (Till* till : {&small, &large}) {
    db::Connection& c = *till->connection;
    make_floor_table(c);
    // The seeded history goes into the file before anything is measured, as in order_path_bench.
    c.execute_script("PRAGMA wal_checkpoint(PASSIVE)");
    till->checkpoint = db::spawn_checkpoint_thread(
        till->dir / "zelvorin.db",
        [till](const std::optional<db::CheckpointPass>& pass, const std::optional<std::string>&) {
          if (pass) till->passes.note(*pass);
        });
  }
}

// One line with the profile on, counted in the till's counter.
void count_line(Till& till) {
  sqlite3* db = till.connection->raw();
  open_order_when_due(till);
  reset_statement_counters(db);
  take_page_lookups(db);
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, on_statement_done, &till.counted);
  add_line(till);
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  till.counted_pages_between += take_page_lookups(db);
  ++till.counted_lines;
}

SqlWork total_work(const Till& till) {
  SqlWork total;
  for (const auto& [text, work] : till.counted.by_statement) {
    total.runs += work.runs;
    total.steps += work.steps;
    total.full_scan_steps += work.full_scan_steps;
    total.sorts += work.sorts;
    total.auto_indexes += work.auto_indexes;
    total.pages += work.pages;
  }
  return total;
}

// How much `large` is above `small`, in % of `small`; NaN (printed as no value) without a base.
double growth(double small, double large) {
  if (!(small > 0)) return std::numeric_limits<double>::quiet_NaN();
  return (large - small) / small * 100;
}

std::string size_label(const Till& till) { return history_label(till.orders); }

// What the figures of one history are made of.
struct Summary {
  double line_p50 = 0;
  double line_p99 = 0;
  double floor_p99 = 0;
  double floor_cpu = 0;
  double cpu = 0;
  double user_cpu = 0;
  double page_lookups = 0;  // per timed line
  double page_misses = 0;
  double statements = 0;  // per counted line
  double steps = 0;
  double full_scan_steps = 0;
  double sorts = 0;
  double auto_index_rows = 0;
  double counted_pages = 0;  // page lookups of the counted lines, by the statements or between
};

Summary summarize(const Till& till) {
  Summary s;
  const std::vector<double> lines = sorted_wall_us(till.lines);
  const std::vector<double> floors = sorted_wall_us(till.floors);
  s.line_p50 = at_percent(lines, 50);
  s.line_p99 = at_percent(lines, 99);
  s.floor_p99 = at_percent(floors, 99);
  s.floor_cpu = mean_of(till.floors, &Sample::cpu_us);
  s.cpu = mean_of(till.lines, &Sample::cpu_us);
  s.user_cpu = mean_of(till.lines, &Sample::user_us);
  s.page_misses = mean_of(till.lines, &Sample::page_misses);
  s.page_lookups = mean_of(till.lines, &Sample::page_hits) + s.page_misses;
  const SqlWork work = total_work(till);
  const double counted = static_cast<double>(std::max<std::int64_t>(till.counted_lines, 1));
  s.statements = static_cast<double>(work.runs) / counted;
  s.steps = static_cast<double>(work.steps) / counted;
  s.full_scan_steps = static_cast<double>(work.full_scan_steps) / counted;
  s.sorts = static_cast<double>(work.sorts) / counted;
  s.auto_index_rows = static_cast<double>(work.auto_indexes) / counted;
  s.counted_pages = static_cast<double>(work.pages + till.counted_pages_between) / counted;
  return s;
}

void print_figures(const Till& small, const Till& large) {
  const Summary a = summarize(small);
  const Summary b = summarize(large);
  for (const auto& [till, s] : {std::pair{&small, a}, std::pair{&large, b}}) {
    const std::string size = ", " + size_label(*till) + " orders";
    print_figure("order_path_growth add_line p50" + size, s.line_p50, "us");
    print_figure("order_path_growth add_line p99" + size, s.line_p99, "us");
    print_figure("order_path_growth floor p99" + size, s.floor_p99, "us");
    print_figure("order_path_growth add_line p99 / floor p99" + size,
                 s.floor_p99 > 0 ? s.line_p99 / s.floor_p99 : 0, "x", "<= 2");
    print_figure("order_path_growth add_line cpu" + size, s.cpu, "us");
  }
  const std::string sizes = ", " + size_label(small) + " to " + size_label(large) + " orders";
  print_figure("order_path_growth add_line p99 growth" + sizes, growth(a.line_p99, b.line_p99), "%",
               "< 10");
  print_figure("order_path_growth add_line p50 growth" + sizes, growth(a.line_p50, b.line_p50),
               "%");
  print_figure("order_path_growth floor p99 growth" + sizes, growth(a.floor_p99, b.floor_p99), "%");
  print_figure("order_path_growth add_line cpu growth" + sizes, growth(a.cpu, b.cpu), "%");
  print_figure("order_path_growth add_line statements growth" + sizes,
               growth(a.statements, b.statements), "%");
  print_figure("order_path_growth add_line vm steps growth" + sizes, growth(a.steps, b.steps), "%");
  print_figure("order_path_growth add_line page lookups growth" + sizes,
               growth(a.page_lookups, b.page_lookups), "%");

  std::printf("Per line added:            %12s %12s\n", (size_label(small) + " orders").c_str(),
              (size_label(large) + " orders").c_str());
  const auto row = [](const char* what, double x, double y) {
    std::printf("  %-24s %12.1f %12.1f\n", what, x, y);
  };
  row("wall p50 (us)", a.line_p50, b.line_p50);
  row("wall p99 (us)", a.line_p99, b.line_p99);
  row("floor p99 (us)", a.floor_p99, b.floor_p99);
  row("floor cpu (us)", a.floor_cpu, b.floor_cpu);
  row("cpu (us)", a.cpu, b.cpu);
  row("user cpu (us)", a.user_cpu, b.user_cpu);
  row("statements", a.statements, b.statements);
  row("vm steps", a.steps, b.steps);
  row("full scan steps", a.full_scan_steps, b.full_scan_steps);
  row("sorts", a.sorts, b.sorts);
  row("automatic index rows", a.auto_index_rows, b.auto_index_rows);
  row("page lookups", a.page_lookups, b.page_lookups);
  row("pages not in cache", a.page_misses, b.page_misses);
  row("page lookups, counted", a.counted_pages, b.counted_pages);
}

// The statements whose steps or page lookups per line differ between the histories, the largest
// difference first, with their runs, steps, full-scan steps and page lookups per line.
void print_statement_differences(const Till& small, const Till& large) {
  struct Row {
    std::string text;
    SqlWork a;
    SqlWork b;
  };
  std::vector<Row> rows;
  for (const auto& [text, work] : small.counted.by_statement) rows.push_back({text, work, {}});
  for (const auto& [text, work] : large.counted.by_statement) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.text == text; });
    if (it == rows.end()) {
      rows.push_back({text, {}, work});
    } else {
      it->b = work;
    }
  }
  const double na = static_cast<double>(std::max<std::int64_t>(small.counted_lines, 1));
  const double nb = static_cast<double>(std::max<std::int64_t>(large.counted_lines, 1));
  const auto per_line = [&](const Row& r, std::int64_t SqlWork::*field) {
    return std::pair{static_cast<double>(r.a.*field) / na, static_cast<double>(r.b.*field) / nb};
  };
  // A tenth of a page or half a step per line, or more.
  const auto difference = [&](const Row& r) {
    const auto [steps_a, steps_b] = per_line(r, &SqlWork::steps);
    const auto [pages_a, pages_b] = per_line(r, &SqlWork::pages);
    return std::max(std::abs(steps_b - steps_a) * 0.2, std::abs(pages_b - pages_a));
  };
  std::sort(rows.begin(), rows.end(),
            [&](const Row& x, const Row& y) { return difference(x) > difference(y); });
  std::printf(
      "Statements whose work per line differs (runs, steps, full-scan steps, page lookups):\n");
  int shown = 0;
  for (const Row& r : rows) {
    if (difference(r) < 0.1) break;
    std::string text = r.text;
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.size() > 110) text = text.substr(0, 107) + "...";
    const auto [runs_a, runs_b] = per_line(r, &SqlWork::runs);
    const auto [steps_a, steps_b] = per_line(r, &SqlWork::steps);
    const auto [scans_a, scans_b] = per_line(r, &SqlWork::full_scan_steps);
    const auto [pages_a, pages_b] = per_line(r, &SqlWork::pages);
    std::printf("  %s\n    %s: %.2f %.1f %.1f %.2f   %s: %.2f %.1f %.1f %.2f\n", text.c_str(),
                size_label(small).c_str(), runs_a, steps_a, scans_a, pages_a,
                size_label(large).c_str(), runs_b, steps_b, scans_b, pages_b);
    if (++shown == 20) break;
  }
  if (shown == 0) std::printf("  none\n");
}

// Where each history's tail comes from: of its lines and of its floor commits slower than their
// own 99th percentile, how many ran while one of its checkpoint passes copied; and how many
// passes copied, how long they took and how many held the writers back.
void print_passes(const Till& till) {
  const std::vector<PassSpan> passes = till.passes.spans();
  const auto beside_pass = [&](const Sample& sample) {
    return std::any_of(passes.begin(), passes.end(), [&](const PassSpan& pass) {
      return sample.began < pass.ended && pass.began < sample.ended;
    });
  };
  // The calls above the samples' 99th percentile, and how many of them ran beside a pass.
  const auto tail = [&](const std::vector<Sample>& samples) {
    const double p99 = at_percent(sorted_wall_us(samples), 99);
    std::size_t count = 0;
    std::size_t beside = 0;
    for (const Sample& sample : samples) {
      if (sample.wall_us <= p99) continue;
      ++count;
      beside += beside_pass(sample);
    }
    return std::pair{count, beside};
  };
  // The share of all calls that ran beside a pass, for comparison.
  const auto share_beside = [&](const std::vector<Sample>& samples) {
    const auto beside = std::count_if(samples.begin(), samples.end(), beside_pass);
    return 100.0 * static_cast<double>(beside) / static_cast<double>(samples.size());
  };
  std::vector<double> pass_ms;
  std::size_t held = 0;
  for (const PassSpan& pass : passes) {
    pass_ms.push_back(std::chrono::duration<double, std::milli>(pass.ended - pass.began).count());
    held += pass.held_writers;
  }
  const auto [line_tail, lines_beside] = tail(till.lines);
  const auto [floor_tail, floors_beside] = tail(till.floors);
  std::printf(
      "%s orders: %zu checkpoint passes copied (median %.2f ms), %zu of them holding the "
      "writers; "
      "above their own p99, %zu of %zu lines ran beside a pass (%.1f %% of all lines did), %zu "
      "of %zu floor commits (%.1f %% of all)\n",
      size_label(till).c_str(), passes.size(), pass_ms.empty() ? 0.0 : median(pass_ms), held,
      lines_beside, line_tail, share_beside(till.lines), floors_beside, floor_tail,
      share_beside(till.floors));
}

int run(int lines) {
  Till small;
  Till large;
  small.orders = kSmallHistory;
  large.orders = kLargeHistory;
  std::printf("Seeding %lld and %lld orders...\n", static_cast<long long>(small.orders),
              static_cast<long long>(large.orders));
  std::fflush(stdout);
  const double seed_ms = time_ms([&] { seed_both(small, large); });
  std::printf("Seeded in %.1f s: %s and %s\n", seed_ms / 1000, small.dir.c_str(),
              large.dir.c_str());
  std::fflush(stdout);

  // Turn i: the first history alternates every turn, the floor's place every second turn, so
  // that each history sees every pairing of the two as often.
  const auto turns = [&](int count, bool keep) {
    for (int i = 0; i < count; ++i) {
      Till& first = i % 2 == 0 ? small : large;
      Till& second = i % 2 == 0 ? large : small;
      const bool floor_first = (i / 2) % 2 == 1;
      line_beside_floor(first, floor_first, keep);
      line_beside_floor(second, floor_first, keep);
    }
  };
  turns(kWarmUpLines, false);
  turns(lines, true);
  for (int i = 0; i < kCountedLines; ++i) {
    count_line(i % 2 == 0 ? small : large);
    count_line(i % 2 == 0 ? large : small);
  }

  print_figures(small, large);
  print_statement_differences(small, large);
  print_passes(small);
  print_passes(large);
  // The checkpoints stop before the folders are removed.
  small.checkpoint = std::jthread();
  large.checkpoint = std::jthread();
  return 0;
}

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : zelvorin::bench::kDefaultLines;
  if (lines < 100) {
    std::fprintf(stderr, "order_path_growth_bench [lines per history, at least 100]\n");
    return 2;
  }
  return zelvorin::bench::run(lines);
}
