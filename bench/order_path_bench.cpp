// Adding a line at the till, in one run: a latte with two modifiers, three lines to an order, on
// two databases with a year of closed orders, 50,000 and 200,000, each beside the floor that the
// disk sets for one durable write ("BEGIN IMMEDIATE", one small insert, "COMMIT"). It shows what a
// line costs against the floor on either history, how that cost grows with the history, where
// the slow calls come from, and what publishing into the branch's shared folder costs a line.
//
// The two histories lie in two folders of the same temporary folder, on the same disk, seeded at
// the same time on two threads, each with the program's background checkpoint beside it as the
// till has it. The disk's speed changes from one second to the next on a shared machine, and
// from one minute to the next by more than the growth that is allowed between the two sizes, so
// everything that is compared is measured in turns: lines are added on one history, then on the
// other, taking turns which goes first, and every line comes with a floor commit on the same file
// just before or just after it, in turns too. A 99th percentile rests on the few calls above it,
// and the disk's slow moments come in bursts that fall on a few calls in a row; 10,000 lines a
// history (about half a minute) keep the growth's own spread from run to run to a few % while the
// disk is calm.
//
// The run, in order:
//   - the floor alone on each history, in turns, before any line (for information);
//   - warm-up lines, then the timed lines, each beside its floor commit;
//   - lines added with SQLite's statement profile on, so that counting costs the timed lines
//     nothing: the statements a line runs, the steps of SQLite's virtual machine they take, the
//     pages they look up in the connection's cache;
//   - the till's other steps on each history, in turns: opening a table's order, changing a
//     pending quantity, loading an order of three lines;
//   - on the smaller history, lines alone, then lines while another thread, on a handle of its
//     own, publishes the shared menu and the branch summary in a loop (reading the catalogue and
//     the history, writing the files, flushing them to the disk).
//
// Figures for `make bench`, named after the history's size: for each history the floor's and
// adding a line's median, 99th percentile and processor time (all of it, and the part outside the
// kernel, the rest being the writes and syncs of the log), adding a line's 99th percentile over
// the floor's (at most 2) and its processor time over the floor's, and the largest log seen
// (under 16 MB); then the growth from 50,000 to 200,000 orders in % of adding a line's 99th
// percentile (under 10), of its median, of the floor's 99th percentile (what the larger file costs
// a commit of nothing, with the disk's drift that remains), of the processor time and of the
// SQLite work of a line, which does not drift with the disk; then the publishing lines' median
// and 99th percentile, alone and while publishing, and their ratios (for information).
//
// After the figures: the work of a line on either history side by side and the statements whose
// steps or page lookups differ between them (where a cost grows with the history, it shows
// there); the till's other steps; and for each history where its slow lines come from: how its
// lines and floor commits spread over multiples of the floor's median, and of the lines and of
// the floor commits above their own 99th percentile, how many started the log over (which syncs
// the log's new header before the commit's own sync), and of the others how many ran while a
// checkpoint pass held the writers back, while one copied, or beside none, with their processor
// time against that of all; then how many calls of each ran beside a pass at all.
//
// A publish that failed ends the run with status 1, as the publishing figures then measured less
// than a publish. ZELVORIN_BENCH_SQLITE_CHECKPOINT=1 runs the same with SQLite's own automatic
// checkpoint on the writing connections instead of the background one, to compare; its figures'
// names say so.
//
//   order_path_bench [lines per history]   (default 10000)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "catalog/menu_share.hpp"
#include "core/clock.hpp"
#include "core/database.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "core/wal_checkpoint.hpp"
#include "figure.hpp"
#include "money/branch.hpp"
#include "orders/order_add.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/orders.hpp"

namespace zelvorin::bench {
namespace {

constexpr std::int64_t kSmallHistory = 50'000;
constexpr std::int64_t kLargeHistory = 200'000;
constexpr int kDefaultLines = 10000;
// Floor commits on each history before any line, for the floor measured alone.
constexpr int kFloorAloneCommits = 2000;
// Lines added on each history before the timed ones, so that both caches are warm.
constexpr int kWarmUpLines = 200;
// Lines added on each history with the statement profile on, after the timed ones.
constexpr int kCountedLines = 300;
// Calls of each of the till's other steps on each history.
constexpr int kOpenCalls = 2000;
constexpr int kQuantityCalls = 2000;
constexpr int kLoadCalls = 5000;
// Lines on the smaller history alone, and as many while publishing.
constexpr int kPublishingLines = 2000;

// ---- What SQLite does for a line ------------------------------------------------------------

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

// ---- One history ------------------------------------------------------------------------------

// One timed line or floor commit.
struct Sample : TimedCall {
  bool restarted_log = false;  // its commit started the log over from its beginning
  std::int64_t page_hits = 0;  // pages the connection's cache had
  std::int64_t page_misses = 0;
};

// The till's log file, kept open for reading between its writes: one read of its header and
// one look at its size per write, instead of opening it by name twice a write. The log is cut,
// never removed, while the till's connection is open, so the descriptor stays the log's.
class LogWatch {
 public:
  explicit LogWatch(const std::filesystem::path& database)
      : fd_(::open((database.string() + "-wal").c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("no log beside " + database.string());
  }
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;
  ~LogWatch() { ::close(fd_); }

  // The checkpoint sequence number in the log's header (bytes 12 to 15): every writer that
  // starts the log over writes it one higher. 0 when the header cannot be read (an empty log).
  std::uint32_t sequence() const {
    unsigned char header[16] = {};
    if (::pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 0;
    return (std::uint32_t{header[12]} << 24) | (std::uint32_t{header[13]} << 16) |
           (std::uint32_t{header[14]} << 8) | std::uint32_t{header[15]};
  }

  // The log's size in kilobytes.
  double kilobytes() const {
    struct stat state {};
    if (::fstat(fd_, &state) != 0) return 0;
    return static_cast<double>(state.st_size) / 1024.0;
  }

 private:
  int fd_;
};

// One history: its database, its checkpoint and what was measured on it.
struct Till : TillBase {
  std::int64_t orders = 0;
  std::int64_t order_id = 0;
  std::int64_t item_id = 0;  // the pending line whose quantity the other steps change
  std::int64_t added = 0;
  PassLog passes;
  std::jthread checkpoint;
  std::unique_ptr<LogWatch> log;
  double wal_max_kb = 0;  // the largest log seen after a timed write
  std::vector<Sample> floors_alone;
  std::vector<Sample> lines;
  std::vector<Sample> floors;  // taken in turn with the lines
  WorkCounter counted;
  std::int64_t counted_lines = 0;
  std::int64_t counted_pages_between = 0;  // looked up outside any statement's run
  std::vector<double> open_us;
  std::vector<double> quantity_us;
  std::vector<double> load_us;

  std::filesystem::path database() const { return dir / "zelvorin.db"; }
};

// Times one write on the till: its wall and processor time, the pages it looked up, whether it
// started the log over; and notes the log's size after it. Only the write itself is timed.
template <class F>
Sample time_write(Till& till, F&& work) {
  sqlite3* db = till.connection->raw();
  const std::uint32_t sequence = till.log->sequence();
  take_cache_counter(db, SQLITE_DBSTATUS_CACHE_HIT);
  take_cache_counter(db, SQLITE_DBSTATUS_CACHE_MISS);
  Sample sample;
  static_cast<TimedCall&>(sample) = timed_call(std::forward<F>(work));
  sample.page_hits = take_cache_counter(db, SQLITE_DBSTATUS_CACHE_HIT);
  sample.page_misses = take_cache_counter(db, SQLITE_DBSTATUS_CACHE_MISS);
  sample.restarted_log = till.log->sequence() != sequence;
  till.wal_max_kb = std::max(till.wal_max_kb, till.log->kilobytes());
  return sample;
}

// Opens the till's next order once the last one has its three lines, as a table orders them.
// Never timed nor counted: it is not adding a line.
void open_order_when_due(Till& till) {
  if (till.added % 3 == 0) till.order_id = fresh_order(*till.connection, till.table_id);
}

// Adds the till's next line to its order. The note differs between the three lines of an order,
// so that each is a line of its own rather than one more of the last.
void add_line(Till& till) {
  const std::optional<std::string> note = "not " + std::to_string(till.added % 3);
  ops::add_order_item(*till.connection, till.order_id, till.latte_id, 1, note,
                      till.latte_modifiers);
  ++till.added;
}

// One line and one floor commit on the till, the floor first when `floor_first`; kept when
// `keep`.
void line_beside_floor(Till& till, bool floor_first, bool keep) {
  const auto floor = [&] {
    Sample sample = time_write(till, [&] { floor_commit(*till.connection); });
    if (keep) till.floors.push_back(sample);
  };
  if (floor_first) floor();
  open_order_when_due(till);
  Sample sample = time_write(till, [&] { add_line(till); });
  if (keep) till.lines.push_back(sample);
  if (!floor_first) floor();
}

// The two histories seeded at once, each on a thread of its own, into folders of their own, with
// the background checkpoint beside each, or SQLite's own when `sqlite_checkpoint`.
void seed_both(Till& small, Till& large, bool sqlite_checkpoint) {
  const std::int64_t now = db::now_unix_seconds();
  std::thread other([&] { open_till(large, large.orders, now); });
  open_till(small, small.orders, now);
  other.join();
  for (Till* till : {&small, &large}) {
    db::Connection& c = *till->connection;
    make_floor_table(c);
    // The seeded history goes into the file before anything is measured. The log file keeps its
    // size, which the first commit cuts to the program's limit, as after a busy day: from then on
    // commits write over it in place, and the checkpoint keeps it from growing.
    c.execute_script("PRAGMA wal_checkpoint(PASSIVE)");
    till->log = std::make_unique<LogWatch>(till->database());
    if (sqlite_checkpoint) {
      // SQLite's default, which also takes the place of the program's commit hook.
      c.execute_script("PRAGMA wal_autocheckpoint = 1000");
      continue;
    }
    till->checkpoint = db::spawn_checkpoint_thread(
        till->database(),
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

// `step` called `count` times on each till, the tills taking turns which goes first.
template <class F>
void in_turns(Till& small, Till& large, int count, F&& step) {
  for (int i = 0; i < count; ++i) {
    step(i % 2 == 0 ? small : large);
    step(i % 2 == 0 ? large : small);
  }
}

// The till's other steps, each timed alone on the till's table.
void time_other_steps(Till& small, Till& large) {
  in_turns(small, large, kOpenCalls, [](Till& till) {
    db::Connection& c = *till.connection;
    cancel_open_order(c, till.table_id);
    till.open_us.push_back(
        time_us([&] { ops::open_or_get_order(c, till.table_id, std::nullopt); }));
  });
  for (Till* till : {&small, &large}) {
    db::Connection& c = *till->connection;
    const std::int64_t order_id = fresh_order(c, till->table_id);
    const auto details =
        ops::add_order_item(c, order_id, till->latte_id, 1, std::nullopt, till->latte_modifiers);
    till->item_id = details.items.back().id;
  }
  // The pending line's quantity goes from 1 to 2 and back, so that every call changes it.
  in_turns(small, large, kQuantityCalls, [](Till& till) {
    const std::int64_t quantity = till.quantity_us.size() % 2 == 0 ? 2 : 1;
    till.quantity_us.push_back(
        time_us([&] { ops::set_pending_quantity(*till.connection, till.item_id, quantity); }));
  });
  for (Till* till : {&small, &large}) {
    db::Connection& c = *till->connection;
    till->order_id = fresh_order(c, till->table_id);
    for (int i = 0; i < 3; ++i) {
      ops::add_order_item(c, till->order_id, till->latte_id, 1,
                          std::optional<std::string>("n" + std::to_string(i)),
                          till->latte_modifiers);
    }
  }
  in_turns(small, large, kLoadCalls, [](Till& till) {
    till.load_us.push_back(time_us(
        [&] { benchmark::DoNotOptimize(ops::get_order(*till.connection, till.order_id)); }));
  });
  // The next line added opens an order of its own.
  for (Till* till : {&small, &large}) till->added = 0;
}

// ---- Publishing beside the till ---------------------------------------------------------------

// Publishes the menu and the summary on a handle of its own until it is destroyed. The handle is
// opened, and one publish made, before the constructor returns: opening writes, and would
// otherwise wait behind the lines being added.
class Publisher {
 public:
  Publisher(const std::filesystem::path& database_path, std::int64_t admin_id)
      : thread_([this, database_path, admin_id](std::stop_token stop) {
          db::Database database = db::Database::open(database_path);
          modules::ActionContext ctx;
          ctx.staff_id = admin_id;
          publish(database, ctx);
          ready_.set_value();
          while (!stop.stop_requested()) publish(database, ctx);
        }) {
    ready_.get_future().wait();
  }
  ~Publisher() {
    thread_.request_stop();
    thread_.join();
  }
  std::int64_t publishes() const { return publishes_.load(); }
  std::int64_t failures() const { return failures_.load(); }

 private:
  void publish(db::Database& database, const modules::ActionContext& ctx) {
    try {
      menu::publish_menu(database, ctx);
      branch::publish_branch_summary(database);
      ++publishes_;
    } catch (const db::DbError&) {
      ++failures_;
    }
  }

  std::atomic<std::int64_t> publishes_{0};
  std::atomic<std::int64_t> failures_{0};
  std::promise<void> ready_;
  std::jthread thread_;
};

// What the publishing lines measured.
struct Publishing {
  std::vector<double> alone_us;
  std::vector<double> publishing_us;
  std::int64_t publishes = 0;
  std::int64_t failures = 0;
};

// Lines on the till alone, then as many while publishing: one stretch of each. In turns of a few
// hundred lines, the lines alone just after a publisher had stopped came out slower at the 99th
// percentile than the lines beside one, so turns would not measure lines alone. The branch's
// folder and name are set only now, so that nothing before measured a till that publishes.
Publishing time_publishing(Till& till) {
  db::Connection& c = *till.connection;
  std::filesystem::create_directories(till.dir / "ortak");
  settings::set_value(c, settings::kBranchFolder, (till.dir / "ortak").string());
  settings::set_value(c, settings::kBranchName, "Merkez");
  const std::int64_t admin_id =
      c.query_int64("SELECT MIN(id) FROM staff WHERE role = 'ADMIN' AND is_active = 1");
  Publishing measured;
  const auto add_lines = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPublishingLines; ++i) {
      open_order_when_due(till);
      samples.push_back(time_us([&] { add_line(till); }));
    }
  };
  add_lines(measured.alone_us);
  Publisher publisher(till.database(), admin_id);
  add_lines(measured.publishing_us);
  measured.publishes = publisher.publishes();
  measured.failures = publisher.failures();
  return measured;
}

// ---- Figures ------------------------------------------------------------------------------------

// How much `large` is above `small`, in % of `small`; NaN (printed as no value) without a base.
double growth(double small, double large) {
  if (!(small > 0)) return std::numeric_limits<double>::quiet_NaN();
  return (large - small) / small * 100;
}

// `over` / `under`; NaN (printed as no value) without a base.
double ratio(double over, double under) {
  return under > 0 ? over / under : std::numeric_limits<double>::quiet_NaN();
}

// What the figures of one history are made of.
struct Summary {
  double floor_alone_p50 = 0;
  double floor_alone_p99 = 0;
  double floor_p50 = 0;
  double floor_p99 = 0;
  double floor_cpu = 0;
  double floor_user_cpu = 0;
  double line_p50 = 0;
  double line_p99 = 0;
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

Summary summarize(const Till& till) {
  Summary s;
  const std::vector<double> alone = sorted_wall_us(till.floors_alone);
  const std::vector<double> floors = sorted_wall_us(till.floors);
  const std::vector<double> lines = sorted_wall_us(till.lines);
  s.floor_alone_p50 = at_percent(alone, 50);
  s.floor_alone_p99 = at_percent(alone, 99);
  s.floor_p50 = at_percent(floors, 50);
  s.floor_p99 = at_percent(floors, 99);
  s.floor_cpu = mean_of(till.floors, &Sample::cpu_us);
  s.floor_user_cpu = mean_of(till.floors, &Sample::user_us);
  s.line_p50 = at_percent(lines, 50);
  s.line_p99 = at_percent(lines, 99);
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

// The figures of both histories, of the growth between them and of the publishing lines; the
// names end in `mode` (", sqlite checkpoint" or nothing).
void print_figures(const Till& small, const Till& large, const Publishing& publishing,
                   const std::string& mode) {
  const Summary a = summarize(small);
  const Summary b = summarize(large);
  for (const auto& [till, s] : {std::pair{&small, a}, std::pair{&large, b}}) {
    const std::string size = ", " + history_label(till->orders) + " orders" + mode;
    print_figure("order_path floor alone p50" + size, s.floor_alone_p50, "us");
    print_figure("order_path floor alone p99" + size, s.floor_alone_p99, "us");
    print_figure("order_path floor p50" + size, s.floor_p50, "us");
    print_figure("order_path floor p99" + size, s.floor_p99, "us");
    print_figure("order_path floor cpu" + size, s.floor_cpu, "us");
    print_figure("order_path floor user cpu" + size, s.floor_user_cpu, "us");
    print_figure("order_path add_line p50" + size, s.line_p50, "us");
    print_figure("order_path add_line p99" + size, s.line_p99, "us");
    print_figure("order_path add_line cpu" + size, s.cpu, "us");
    print_figure("order_path add_line user cpu" + size, s.user_cpu, "us");
    print_figure("order_path wal max" + size, till->wal_max_kb, "KB", "< 16384");
    print_figure("order_path add_line p99 / floor" + size, ratio(s.line_p99, s.floor_p99), "x",
                 "<= 2");
    print_figure("order_path add_line cpu / floor cpu" + size, ratio(s.cpu, s.floor_cpu), "x");
  }
  const std::string sizes =
      ", " + history_label(small.orders) + " to " + history_label(large.orders) + " orders" + mode;
  print_figure("order_path add_line p99 growth" + sizes, growth(a.line_p99, b.line_p99), "%",
               "< 10");
  print_figure("order_path add_line p50 growth" + sizes, growth(a.line_p50, b.line_p50), "%");
  print_figure("order_path floor p99 growth" + sizes, growth(a.floor_p99, b.floor_p99), "%");
  print_figure("order_path add_line cpu growth" + sizes, growth(a.cpu, b.cpu), "%");
  print_figure("order_path add_line statements growth" + sizes, growth(a.statements, b.statements),
               "%");
  print_figure("order_path add_line vm steps growth" + sizes, growth(a.steps, b.steps), "%");
  print_figure("order_path add_line page lookups growth" + sizes,
               growth(a.page_lookups, b.page_lookups), "%");

  std::vector<double> alone = publishing.alone_us;
  std::vector<double> beside = publishing.publishing_us;
  std::sort(alone.begin(), alone.end());
  std::sort(beside.begin(), beside.end());
  const auto name = [&](const std::string& what) {
    return "order_path publishing add_line " + what + ", " + history_label(small.orders) +
           " orders" + mode;
  };
  print_figure(name("p50 alone"), at_percent(alone, 50), "us");
  print_figure(name("p99 alone"), at_percent(alone, 99), "us");
  print_figure(name("p50 while publishing"), at_percent(beside, 50), "us");
  print_figure(name("p99 while publishing"), at_percent(beside, 99), "us");
  print_figure(name("p50 while publishing / alone"),
               ratio(at_percent(beside, 50), at_percent(alone, 50)), "x");
  print_figure(name("p99 while publishing / alone"),
               ratio(at_percent(beside, 99), at_percent(alone, 99)), "x");
  std::printf(
      "Publishing: %zu lines alone, %zu while publishing; %lld publishes, %lld "
      "failed\n",
      alone.size(), beside.size(), static_cast<long long>(publishing.publishes),
      static_cast<long long>(publishing.failures));

  std::printf("Per line added:            %12s %12s\n",
              (history_label(small.orders) + " orders").c_str(),
              (history_label(large.orders) + " orders").c_str());
  const auto row = [](const char* what, double x, double y) {
    std::printf("  %-24s %12.1f %12.1f\n", what, x, y);
  };
  row("wall p50 (us)", a.line_p50, b.line_p50);
  row("wall p99 (us)", a.line_p99, b.line_p99);
  row("floor p50 (us)", a.floor_p50, b.floor_p50);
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
                history_label(small.orders).c_str(), runs_a, steps_a, scans_a, pages_a,
                history_label(large.orders).c_str(), runs_b, steps_b, scans_b, pages_b);
    if (++shown == 20) break;
  }
  if (shown == 0) std::printf("  none\n");
}

// The median and 99th percentile of the till's other steps on both histories.
void print_other_steps(const Till& small, const Till& large) {
  std::printf("The till's other steps, p50 / p99 (us):  %20s %20s\n",
              (history_label(small.orders) + " orders").c_str(),
              (history_label(large.orders) + " orders").c_str());
  const auto row = [](const char* what, std::vector<double> x, std::vector<double> y) {
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    std::printf("  %-38s %9.1f / %8.1f %9.1f / %8.1f\n", what, at_percent(x, 50), at_percent(x, 99),
                at_percent(y, 50), at_percent(y, 99));
  };
  row("open a table's order", small.open_us, large.open_us);
  row("change a pending quantity", small.quantity_us, large.quantity_us);
  row("load an order of three lines", small.load_us, large.load_us);
}

// Whether the sample ran, wholly or in part, while the pass did.
bool overlaps(const Sample& sample, const PassSpan& pass) {
  return sample.began < pass.ended && pass.began < sample.ended;
}

// Where the till's slow lines come from, as the header describes.
void print_tail(const Till& till) {
  const std::vector<double> floor_wall = sorted_wall_us(till.floors);
  const double floor_p50 = at_percent(floor_wall, 50);
  if (floor_p50 <= 0) return;
  std::printf("Where the slow lines come from, %s orders:\n", history_label(till.orders).c_str());

  const std::vector<double> bounds = {1, 1.5, 2, 3, 5, 10};
  const auto spread = [&](const std::vector<Sample>& samples) {
    std::vector<std::size_t> counts(bounds.size() + 1, 0);
    for (const Sample& sample : samples) {
      const double times = sample.wall_us / floor_p50;
      const auto bucket = static_cast<std::size_t>(
          std::upper_bound(bounds.begin(), bounds.end(), times) - bounds.begin());
      ++counts[bucket];
    }
    return counts;
  };
  const std::vector<std::size_t> line_counts = spread(till.lines);
  const std::vector<std::size_t> floor_counts = spread(till.floors);
  std::printf("  calls by multiples of the floor's median (%.0f us): add a line / floor commit\n",
              floor_p50);
  for (std::size_t i = 0; i <= bounds.size(); ++i) {
    char range[32];
    if (i == 0) {
      std::snprintf(range, sizeof range, "under %gx", bounds[0]);
    } else if (i == bounds.size()) {
      std::snprintf(range, sizeof range, "%gx and more", bounds[i - 1]);
    } else {
      std::snprintf(range, sizeof range, "%gx to %gx", bounds[i - 1], bounds[i]);
    }
    std::printf("    %-14s %6zu %6zu\n", range, line_counts[i], floor_counts[i]);
  }

  // The calls above their own 99th percentile, which make it: how many started the log over, and
  // of the others how many ran beside a pass that held the writers, beside one that copied, or
  // beside none.
  const std::vector<PassSpan> passes = till.passes.spans();
  struct Tail {
    double p99 = 0;
    std::vector<Sample> slow;
    std::size_t restarting = 0;
    std::size_t beside_hold = 0;
    std::size_t beside_copy = 0;
  };
  const auto tail_of = [&](const std::vector<Sample>& samples) {
    Tail tail;
    tail.p99 = at_percent(sorted_wall_us(samples), 99);
    for (const Sample& sample : samples) {
      if (sample.wall_us <= tail.p99) continue;
      tail.slow.push_back(sample);
      if (sample.restarted_log) {
        ++tail.restarting;
        continue;
      }
      bool held = false;
      bool copied = false;
      for (const PassSpan& pass : passes) {
        if (!overlaps(sample, pass)) continue;
        held = held || pass.held_writers;
        copied = true;
      }
      if (held) {
        ++tail.beside_hold;
      } else if (copied) {
        ++tail.beside_copy;
      }
    }
    return tail;
  };
  const auto print_tail_of = [&](const char* what, const std::vector<Sample>& samples) {
    const Tail tail = tail_of(samples);
    std::printf(
        "  %s above their 99th percentile (%.0f us): %zu of %zu; %zu started the log over, of the "
        "others %zu ran beside a pass that held the writers, %zu beside a pass that copied, %zu "
        "beside none; processor time %.0f us, of all %.0f us\n",
        what, tail.p99, tail.slow.size(), samples.size(), tail.restarting, tail.beside_hold,
        tail.beside_copy, tail.slow.size() - tail.restarting - tail.beside_hold - tail.beside_copy,
        mean_of(tail.slow, &Sample::cpu_us), mean_of(samples, &Sample::cpu_us));
  };
  print_tail_of("lines", till.lines);
  print_tail_of("floor commits", till.floors);

  const auto restarts = [](const std::vector<Sample>& samples) {
    return std::count_if(samples.begin(), samples.end(),
                         [](const Sample& sample) { return sample.restarted_log; });
  };
  // The share of all calls that ran beside a pass, to set the slow ones against.
  const auto share_beside = [&](const std::vector<Sample>& samples) {
    const auto beside = std::count_if(samples.begin(), samples.end(), [&](const Sample& sample) {
      return std::any_of(passes.begin(), passes.end(),
                         [&](const PassSpan& pass) { return overlaps(sample, pass); });
    });
    return 100.0 * static_cast<double>(beside) / static_cast<double>(samples.size());
  };
  std::vector<double> pass_ms;
  std::size_t holds = 0;
  for (const PassSpan& pass : passes) {
    pass_ms.push_back(std::chrono::duration<double, std::milli>(pass.ended - pass.began).count());
    holds += pass.held_writers;
  }
  std::printf(
      "  the log was started over by %td lines and %td floor commits; in the whole run %zu passes "
      "copied (median "
      "%.2f ms), %zu of them held the writers; %.1f %% of all lines and %.1f %% of all floor "
      "commits ran beside a pass\n",
      restarts(till.lines), restarts(till.floors), passes.size(),
      pass_ms.empty() ? 0.0 : median(pass_ms), holds, share_beside(till.lines),
      share_beside(till.floors));
}

int run(int lines) {
  const char* compare = std::getenv("ZELVORIN_BENCH_SQLITE_CHECKPOINT");
  const bool sqlite_checkpoint = compare != nullptr && std::string(compare) == "1";
  Till small;
  Till large;
  small.orders = kSmallHistory;
  large.orders = kLargeHistory;
  std::printf("Seeding %lld and %lld orders...\n", static_cast<long long>(small.orders),
              static_cast<long long>(large.orders));
  std::fflush(stdout);
  const double seed_ms = time_ms([&] { seed_both(small, large, sqlite_checkpoint); });
  std::printf("Seeded in %.1f s: %s and %s\n", seed_ms / 1000, small.dir.c_str(),
              large.dir.c_str());
  std::fflush(stdout);

  in_turns(small, large, kFloorAloneCommits, [](Till& till) {
    till.floors_alone.push_back(time_write(till, [&] { floor_commit(*till.connection); }));
  });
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
  in_turns(small, large, kCountedLines, count_line);
  std::printf("Timed %d lines on each history; the other steps and the publishing lines next\n",
              lines);
  std::fflush(stdout);
  time_other_steps(small, large);
  const Publishing publishing = time_publishing(small);
  // The checkpoints stop before the figures are worked out from their passes, and before the
  // folders are removed.
  small.checkpoint = std::jthread();
  large.checkpoint = std::jthread();

  print_figures(small, large, publishing, sqlite_checkpoint ? ", sqlite checkpoint" : "");
  print_statement_differences(small, large);
  print_other_steps(small, large);
  print_tail(small);
  print_tail(large);
  if (publishing.failures > 0) {
    std::fprintf(stderr, "order_path_bench: %lld publishes failed meanwhile\n",
                 static_cast<long long>(publishing.failures));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zelvorin::bench

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : zelvorin::bench::kDefaultLines;
  if (lines < 100) {
    std::fprintf(stderr, "order_path_bench [lines per history, at least 100]\n");
    return 2;
  }
  return zelvorin::bench::run(lines);
}
