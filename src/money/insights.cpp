#include "money/insights.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "money/period.hpp"
#include "money/report_readers.hpp"
#include "money/vat.hpp"
#include "staff/rights.hpp"

namespace zelvorin::insights {
namespace {

__extension__ typedef __int128 Int128;

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kHourSeconds = 3600;
constexpr std::int64_t kWeekSeconds = 604800;
constexpr std::int64_t kWeekdays = 7;
constexpr std::int64_t kHours = 24;
constexpr std::int64_t kForecastDays = 7;
constexpr std::int64_t kForecastWeeks = 4;

// The menu analysis groups every line sold in the period by product through SQLite's sorter: a
// year is some 330,000 lines, which the sorter sorts in runs of the page cache's size and merges.
// With helper threads allowed, it sorts and writes each run in the background while the lines are
// still being read, and merges the runs in parallel; the rows and their order are the same. Two
// helpers gain as much as four on a year of lines.
constexpr std::int64_t kSorterThreads = 2;

// The sorter's runs are as large as the connection's page cache (2 MB by default). When the last
// line is read, the last run is still to be sorted and written by a helper, and the merge waits
// for it: some 20 ms on a year of lines with runs of 2 MB, some 7 with runs of 1 MB, with no more
// work for the reading thread. The analysis reads its lines through the cache page by page anyway
// (a year of them is many times any cache), so the cache is held at 1 MB for the query's length.
constexpr std::int64_t kSorterCacheKib = 1024;

constexpr std::string_view kStationsSql =
    "SELECT printer_target, COUNT(*) AS tickets, CAST(AVG(done_at - created_at) AS INTEGER) AS "
    "average_seconds,\n"
    "                MAX(done_at - created_at) AS longest_seconds\n"
    "         FROM kitchen_tickets\n"
    "         WHERE status = 'DONE' AND done_at IS NOT NULL AND created_at >= ?1 AND created_at < "
    "?2\n"
    "         GROUP BY printer_target";

constexpr std::string_view kSlowProductsSql =
    "SELECT i.product_name, COUNT(*) AS lines,\n"
    "                CAST(AVG(i.ready_at - t.created_at) AS INTEGER) AS average_seconds\n"
    "         FROM kitchen_ticket_items AS i INNER JOIN kitchen_tickets AS t ON t.id = "
    "i.ticket_id\n"
    "         WHERE i.ready_at IS NOT NULL AND t.created_at >= ?1 AND t.created_at < ?2\n"
    "         GROUP BY i.product_name HAVING COUNT(*) >= 2 ORDER BY average_seconds DESC LIMIT 15";

constexpr std::string_view kMenuSalesSql =
    "SELECT i.product_id, p.name, c.name AS category_name,\n"
    "                SUM(i.quantity) AS sold,\n"
    "                SUM(CASE WHEN i.is_comp = 1 THEN 0 ELSE i.quantity * i.unit_price_kurus END) "
    "AS revenue_kurus,\n"
    "                SUM(i.quantity * i.unit_cost_kurus) AS cost_kurus\n"
    "         FROM order_items AS i\n"
    "         INNER JOIN orders AS o ON o.id = i.order_id\n"
    "         INNER JOIN products AS p ON p.id = i.product_id\n"
    "         INNER JOIN categories AS c ON c.id = p.category_id\n"
    "         WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2 AND i.status "
    "!= 'VOID'\n"
    "         GROUP BY i.product_id ORDER BY sold DESC";

constexpr std::string_view kHeatmapSql =
    "SELECT created_at, paid_kurus FROM orders\n"
    "         WHERE status = 'CLOSED' AND created_at >= ?1 AND created_at < ?2";

constexpr std::string_view kWeekdaySql =
    "SELECT COUNT(*), COALESCE(SUM(paid_kurus), 0) FROM orders\n"
    "             WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2";

constexpr std::string_view kTomorrowProductsSql =
    "SELECT i.product_name AS name, SUM(i.quantity) AS sold FROM order_items AS i\n"
    "         INNER JOIN orders AS o ON o.id = i.order_id\n"
    "         WHERE o.status = 'CLOSED' AND i.status != 'VOID'\n"
    "           AND (o.closed_at >= ?1 AND o.closed_at < ?1 + 86400\n"
    "             OR o.closed_at >= ?2 AND o.closed_at < ?2 + 86400\n"
    "             OR o.closed_at >= ?3 AND o.closed_at < ?3 + 86400\n"
    "             OR o.closed_at >= ?4 AND o.closed_at < ?4 + 86400)\n"
    "         GROUP BY i.product_name ORDER BY sold DESC LIMIT 10";

Int128 floor_div(Int128 a, Int128 b) {
  Int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q -= 1;
  return q;
}

Int128 floor_mod(Int128 a, Int128 b) { return a - floor_div(a, b) * b; }

// A 128-bit result held at the nearest 64-bit limit.
std::int64_t clamp64(Int128 value) {
  constexpr Int128 lo = std::numeric_limits<std::int64_t>::min();
  constexpr Int128 hi = std::numeric_limits<std::int64_t>::max();
  if (value < lo) return std::numeric_limits<std::int64_t>::min();
  if (value > hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

// An integer value of a JSON row, 0 for null or anything that is not an integer.
std::int64_t int_or_zero(const nlohmann::json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end()) return 0;
  return db::json_int64(*it).value_or(0);
}

// An integer column, 0 for null or anything that is not an integer.
std::int64_t column_or_zero(const db::Statement& row, int col) {
  return row.column_type(col) == db::ColumnType::Integer ? row.int64(col) : 0;
}

// Sets the connection's sorter helper threads and page cache for one report's run and puts the
// previous values back afterwards, whether the run succeeded or not: the connection is shared by
// every command.
class SorterSettings {
 public:
  SorterSettings(db::Connection& connection, std::int64_t threads, std::int64_t cache_kib)
      : connection_(connection),
        previous_threads_(connection.query_int64("PRAGMA threads")),
        previous_cache_(connection.query_int64("PRAGMA cache_size")) {
    set("threads", threads);
    try {
      set("cache_size", -cache_kib);
    } catch (...) {
      put_back("threads", previous_threads_);
      throw;
    }
  }
  SorterSettings(const SorterSettings&) = delete;
  SorterSettings& operator=(const SorterSettings&) = delete;
  ~SorterSettings() {
    put_back("cache_size", previous_cache_);
    put_back("threads", previous_threads_);
  }

 private:
  // The names are our own fixed pragma names and the values whole numbers, never outside input.
  void set(std::string_view pragma, std::int64_t value) {
    connection_.query_optional_int64("PRAGMA " + std::string(pragma) + " = " +
                                     std::to_string(value));
  }
  void put_back(std::string_view pragma, std::int64_t value) noexcept {
    try {
      set(pragma, value);
    } catch (...) {
      // Setting a value only fails when SQLite cannot allocate; the run's result stands.
    }
  }

  db::Connection& connection_;
  std::int64_t previous_threads_;
  std::int64_t previous_cache_;
};

// ---- the preparation times of a long period, read in slices at once ----
//
// A year of finished tickets is some 200,000 tickets and 300,000 ready lines, which the two
// queries group through SQLite's sorter on one thread. A long period is read instead in slices
// of whole days at once, each on a reader of a group that sees one commit (report_readers.hpp),
// each slice giving per station and per product its count, the sum of the durations, the sum of
// their absolute values and (for the stations) the longest; the slices are then added up.
//
// The whole query's average is SQLite's: the durations added up as doubles in row order, divided
// by the count, cut toward zero by the cast. While the absolute values add up to less than 2^53,
// every partial sum in any order is a whole number a double holds exactly, so that average is
// the exact sum divided by the count, whichever order the rows came in; past that bound, and
// whenever a slice fails, the whole queries run instead. Groups come in byte order of their key,
// as GROUP BY gives them. The query's sort with its limit gives equal averages in the reverse of
// the order the groups came in, so the slowest products are sorted by average and then by name,
// both descending, and the fifteen kept where equal averages straddle the limit are the same.

// A long period is read in slices of at least this many days each.
constexpr std::int64_t kDaysPerSlice = 32;
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

constexpr std::string_view kStationSliceSql =
    "SELECT printer_target, COUNT(*), SUM(done_at - created_at), SUM(ABS(done_at - created_at)),\n"
    "  MAX(done_at - created_at)\n"
    "FROM kitchen_tickets\n"
    "WHERE status = 'DONE' AND done_at IS NOT NULL AND created_at >= ?1 AND created_at < ?2\n"
    "GROUP BY printer_target";

constexpr std::string_view kProductSliceSql =
    "SELECT i.product_name, COUNT(*), SUM(i.ready_at - t.created_at),\n"
    "  SUM(ABS(i.ready_at - t.created_at))\n"
    "FROM kitchen_ticket_items AS i INNER JOIN kitchen_tickets AS t ON t.id = i.ticket_id\n"
    "WHERE i.ready_at IS NOT NULL AND t.created_at >= ?1 AND t.created_at < ?2\n"
    "GROUP BY i.product_name";

// The durations of one group (a station or a product) over the slices read so far.
struct Durations {
  std::int64_t count = 0;
  std::int64_t sum = 0;
  std::int64_t magnitude = 0;
  std::int64_t longest = std::numeric_limits<std::int64_t>::min();
};

struct PrepSlice {
  std::vector<std::pair<std::string, Durations>> stations;
  std::vector<std::pair<std::string, Durations>> products;
};

void read_prep_slice(db::Connection& reader, std::int64_t from, std::int64_t to, PrepSlice& slice) {
  reader.for_each_row(
      kStationSliceSql,
      [&](const db::Statement& row) {
        slice.stations.emplace_back(
            row.text(0), Durations{row.int64(1), row.int64(2), row.int64(3), row.int64(4)});
      },
      from, to);
  reader.for_each_row(
      kProductSliceSql,
      [&](const db::Statement& row) {
        slice.products.emplace_back(row.text(0),
                                    Durations{row.int64(1), row.int64(2), row.int64(3)});
      },
      from, to);
}

std::int64_t add_or_throw(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw modules::amount_overflow_error();
  return out;
}

// Adds the groups of every slice up by key, in byte order of the key.
std::map<std::string, Durations> add_up(
    const std::vector<PrepSlice>& slices,
    std::vector<std::pair<std::string, Durations>> PrepSlice::*groups) {
  std::map<std::string, Durations> sums;
  for (const PrepSlice& slice : slices) {
    for (const auto& [key, part] : slice.*groups) {
      Durations& sum = sums[key];
      sum.count = add_or_throw(sum.count, part.count);
      sum.sum = add_or_throw(sum.sum, part.sum);
      sum.magnitude = add_or_throw(sum.magnitude, part.magnitude);
      sum.longest = std::max(sum.longest, part.longest);
    }
  }
  for (const auto& [key, sum] : sums) {
    if (sum.magnitude >= kExactDoubleLimit) throw modules::amount_overflow_error();
  }
  return sums;
}

std::int64_t average_of(const Durations& durations) {
  return static_cast<std::int64_t>(static_cast<double>(durations.sum) /
                                   static_cast<double>(durations.count));
}

std::size_t slices_of_period(std::int64_t from, std::int64_t to) {
  std::int64_t shares =
      std::min<std::int64_t>(static_cast<std::int64_t>(reports::kMaxReportReaders),
                             (to - from) / kDaySeconds / kDaysPerSlice);
  shares = std::min<std::int64_t>(shares, std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<std::size_t>(std::max<std::int64_t>(shares, 1));
}

// The stations' and the slowest products' rows of [from, to) read in slices at once, as the two
// whole queries give them; nothing when the period is short, no readers can be had, or a slice
// or the sums fail, and the whole queries then run on the caller's connection.
std::optional<std::pair<std::vector<modules::JsonRow>, std::vector<modules::JsonRow>>>
prep_times_in_slices(db::Connection& connection, std::int64_t from, std::int64_t to) {
  const std::size_t wanted = slices_of_period(from, to);
  if (wanted < 2) return std::nullopt;
  // The action reads nothing else once its right is checked, so its slices may see the last
  // commit.
  std::optional<reports::ReportReaders> readers =
      reports::ReportReaders::take(connection, wanted, reports::Commit::Latest);
  if (!readers) return std::nullopt;
  try {
    const std::size_t count = readers->size();
    const std::int64_t days = (to - from) / kDaySeconds;
    const auto slice_start = [&](std::size_t k) {
      return k == count ? to
                        : from + days * static_cast<std::int64_t>(k) /
                                     static_cast<std::int64_t>(count) * kDaySeconds;
    };
    std::vector<PrepSlice> slices(count);
    readers->run_each([&](std::size_t k, db::Connection& reader) {
      read_prep_slice(reader, slice_start(k), slice_start(k + 1), slices[k]);
    });

    std::vector<modules::JsonRow> stations;
    for (const auto& [target, sum] : add_up(slices, &PrepSlice::stations)) {
      stations.push_back({{"printer_target", target},
                          {"tickets", sum.count},
                          {"average_seconds", average_of(sum)},
                          {"longest_seconds", sum.longest}});
    }
    std::vector<std::pair<std::string, Durations>> slowest;
    for (const auto& [name, sum] : add_up(slices, &PrepSlice::products)) {
      if (sum.count >= 2) slowest.emplace_back(name, sum);
    }
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) {
      const std::int64_t left = average_of(a.second);
      const std::int64_t right = average_of(b.second);
      return left != right ? left > right : a.first > b.first;
    });
    if (slowest.size() > 15) slowest.resize(15);
    std::vector<modules::JsonRow> products;
    for (const auto& [name, sum] : slowest) {
      products.push_back(
          {{"product_name", name}, {"lines", sum.count}, {"average_seconds", average_of(sum)}});
    }
    return std::make_pair(std::move(stations), std::move(products));
  } catch (const db::DbError&) {
    return std::nullopt;
  }
}

// The menu analysis's sums of one product, added up over the slices of a long period.
struct ProductTotals {
  modules::JsonRow row;  // the first slice's row: the product's id and names
  Int128 sums[3] = {0, 0, 0};
  bool any[3] = {false, false, false};  // a slice gave a value (SQLite's SUM of no value is NULL)
};
constexpr const char* kSummed[3] = {"sold", "revenue_kurus", "cost_kurus"};

// The menu's sales of a long period as the one query over the whole period gives them: the query
// run as it stands over each slice of the period at once (read_in_slices), its rows added up per
// product, then in the query's order (sold, highest first; products of equal sales highest id
// first, as the query's sort leaves them). Nothing when a slice's row is not of the usual shape (a
// product id that is not an integer, a sum that is not an integer or NULL, no sold count) or a
// total leaves the 64-bit range: the caller then runs the query over the whole period, whose rows
// or failure are the answer.
std::optional<std::vector<modules::JsonRow>> menu_sales_in_slices(
    db::Connection& connection, std::int64_t from, std::int64_t to, std::size_t slices,
    std::optional<reports::ReportReaders>& group) {
  std::vector<std::vector<modules::JsonRow>> parts(slices);
  const auto read = [&](db::Connection& reader, std::size_t k, std::int64_t start,
                        std::int64_t end) {
    parts[k] = modules::query_json(reader, kMenuSalesSql, {start, end});
  };
  if (group) {
    // The slices of read_in_slices, each on a reader of the group.
    const auto slice_start = [&](std::size_t k) {
      return k == slices ? to
                         : from + (to - from) / static_cast<std::int64_t>(slices) *
                                      static_cast<std::int64_t>(k);
    };
    group->run_each([&](std::size_t k, db::Connection& reader) {
      read(reader, k, slice_start(k), slice_start(k + 1));
    });
  } else {
    vat::read_in_slices(connection, from, to, slices, read);
  }
  std::map<std::int64_t, ProductTotals> products;
  for (std::vector<modules::JsonRow>& part : parts) {
    for (modules::JsonRow& row : part) {
      const auto id = row.find("product_id");
      if (id == row.end() || !id->is_number_integer()) return std::nullopt;
      auto [at, added] = products.try_emplace(id->get<std::int64_t>());
      ProductTotals& totals = at->second;
      for (std::size_t n = 0; n < 3; ++n) {
        const auto value = row.find(kSummed[n]);
        if (value == row.end()) return std::nullopt;
        if (value->is_null()) continue;
        if (!value->is_number_integer()) return std::nullopt;
        totals.sums[n] += value->get<std::int64_t>();
        totals.any[n] = true;
      }
      if (added) totals.row = std::move(row);
    }
  }
  std::vector<modules::JsonRow> rows;
  std::vector<std::int64_t> sold;
  rows.reserve(products.size());
  // Highest id first: the query's own sort leaves products of equal sales in that order.
  for (auto it = products.rbegin(); it != products.rend(); ++it) {
    ProductTotals& totals = it->second;
    if (!totals.any[0]) return std::nullopt;
    for (std::size_t n = 0; n < 3; ++n) {
      const Int128 sum = totals.sums[n];
      if (sum > std::numeric_limits<std::int64_t>::max() ||
          sum < std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
      }
      totals.row[kSummed[n]] =
          totals.any[n] ? nlohmann::json(static_cast<std::int64_t>(sum)) : nlohmann::json(nullptr);
    }
    rows.push_back(std::move(totals.row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const modules::JsonRow& a, const modules::JsonRow& b) {
                     return a.at("sold").get<std::int64_t>() > b.at("sold").get<std::int64_t>();
                   });
  return rows;
}

std::string class_of(bool popular, bool high_margin) {
  if (popular) return high_margin ? "STAR" : "PLOWHORSE";
  return high_margin ? "PUZZLE" : "DOG";
}

}  // namespace

std::int64_t weekday_of(std::int64_t unix_seconds) {
  const Int128 days =
      floor_div(static_cast<Int128>(unix_seconds) + db::kLocalOffsetSeconds, kDaySeconds);
  return static_cast<std::int64_t>(floor_mod(days + 3, kWeekdays));
}

std::int64_t hour_of(std::int64_t unix_seconds) {
  const Int128 second =
      floor_mod(static_cast<Int128>(unix_seconds) + db::kLocalOffsetSeconds, kDaySeconds);
  return static_cast<std::int64_t>(second / kHourSeconds);
}

std::int64_t local_day_start(std::int64_t unix_seconds) {
  const Int128 days =
      floor_div(static_cast<Int128>(unix_seconds) + db::kLocalOffsetSeconds, kDaySeconds);
  return clamp64(days * kDaySeconds - db::kLocalOffsetSeconds);
}

std::string station_label(std::string_view printer_target) {
  return printer_target == "BAR" ? "Bar" : "Mutfak";
}

nlohmann::json prep_times(db::Connection& connection, const modules::ActionContext& ctx) {
  rights::require_reports(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  std::vector<modules::JsonRow> stations;
  std::vector<modules::JsonRow> products;
  if (auto sliced = prep_times_in_slices(connection, range.from, range.to)) {
    stations = std::move(sliced->first);
    products = std::move(sliced->second);
  } else {
    stations = modules::query_json(connection, kStationsSql, {range.from, range.to});
    products = modules::query_json(connection, kSlowProductsSql, {range.from, range.to});
  }
  for (modules::JsonRow& station : stations) {
    const nlohmann::json& target = station.at("printer_target");
    station["station"] = station_label(target.is_string() ? target.get<std::string>() : "");
  }
  nlohmann::json result = nlohmann::json::object();
  result["products"] = modules::json_or_error(std::move(products));
  result["stations"] = modules::json_or_error(std::move(stations));
  return result;
}

nlohmann::json menu_engineering(db::Connection& connection, const modules::ActionContext& ctx) {
  rights::require_reports(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  std::vector<modules::JsonRow> items;
  {
    const SorterSettings sorter(connection, kSorterThreads, kSorterCacheKib);
    // A long period is read in slices at once on readers that see one commit: the group's, which
    // may see the last commit as the action reads nothing else once its right is checked, or else
    // the VAT read's, which share the runner's write lock. When that cannot give the whole
    // query's rows, the query runs over the whole period.
    std::optional<std::vector<modules::JsonRow>> sliced;
    std::optional<reports::ReportReaders> group = reports::ReportReaders::take(
        connection, slices_of_period(range.from, range.to), reports::Commit::Latest);
    const std::size_t slices =
        group ? group->size() : vat::period_read_shares(connection, range.from, range.to);
    if (slices > 1) {
      try {
        sliced = menu_sales_in_slices(connection, range.from, range.to, slices, group);
      } catch (const db::DbError&) {
        // The whole period's query decides what fails.
      }
    }
    items = sliced ? std::move(*sliced)
                   : modules::query_json(connection, kMenuSalesSql, {range.from, range.to});
  }

  nlohmann::json result = nlohmann::json::object();
  if (items.empty()) {
    result["average_margin_kurus"] = 0;
    result["average_sold"] = 0;
    result["items"] = nlohmann::json::array();
    return result;
  }

  const Int128 count = static_cast<Int128>(items.size());
  Int128 sold_sum = 0;
  Int128 margin_sum = 0;
  for (const modules::JsonRow& item : items) {
    sold_sum += int_or_zero(item, "sold");
    margin_sum +=
        static_cast<Int128>(int_or_zero(item, "revenue_kurus")) - int_or_zero(item, "cost_kurus");
  }
  const std::int64_t average_sold = clamp64(sold_sum / count);
  const std::int64_t popular_line = clamp64(sold_sum * 70 / 100 / count);
  const std::int64_t average_margin = sold_sum < 1 ? 0 : clamp64(margin_sum / sold_sum);

  for (modules::JsonRow& item : items) {
    const std::int64_t sold = int_or_zero(item, "sold");
    const Int128 margin =
        static_cast<Int128>(int_or_zero(item, "revenue_kurus")) - int_or_zero(item, "cost_kurus");
    const std::int64_t unit_margin = clamp64(margin / (sold < 1 ? 1 : sold));
    item["unit_margin_kurus"] = unit_margin;
    item["has_cost"] = int_or_zero(item, "cost_kurus") > 0;
    item["class"] = class_of(sold >= popular_line, unit_margin >= average_margin);
  }
  result["average_margin_kurus"] = average_margin;
  result["average_sold"] = average_sold;
  result["items"] = modules::json_or_error(std::move(items));
  result["popular_line"] = popular_line;
  return result;
}

nlohmann::json heatmap(db::Connection& connection, const modules::ActionContext& ctx) {
  rights::require_reports(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  struct Cell {
    std::int64_t orders = 0;
    Int128 sales = 0;
  };
  std::array<std::array<Cell, kHours>, kWeekdays> grid{};
  connection.for_each_row(
      kHeatmapSql,
      [&](const db::Statement& row) {
        const std::int64_t t = column_or_zero(row, 0);
        Cell& cell =
            grid[static_cast<std::size_t>(weekday_of(t))][static_cast<std::size_t>(hour_of(t))];
        cell.orders += 1;
        cell.sales += column_or_zero(row, 1);
      },
      range.from, range.to);

  nlohmann::json rows = nlohmann::json::array();
  for (const auto& day : grid) {
    nlohmann::json hours = nlohmann::json::array();
    for (const Cell& cell : day) {
      hours.push_back({{"orders", cell.orders}, {"sales_kurus", clamp64(cell.sales)}});
    }
    rows.push_back(std::move(hours));
  }
  nlohmann::json result = nlohmann::json::object();
  result["grid"] = std::move(rows);
  return result;
}

nlohmann::json forecast(db::Connection& connection, const modules::ActionContext& ctx) {
  rights::require_reports(connection, ctx);
  const std::int64_t today = local_day_start(db::now_unix_seconds());

  nlohmann::json days = nlohmann::json::array();
  for (std::int64_t e = 0; e < kForecastDays; ++e) {
    const std::int64_t day = today + e * kDaySeconds;
    Int128 weights = 0;
    Int128 orders = 0;
    Int128 sales = 0;
    std::int64_t weeks = 0;
    for (std::int64_t k = 1; k <= kForecastWeeks; ++k) {
      const std::int64_t from = day - k * kWeekSeconds;
      std::int64_t count = 0;
      std::int64_t sum = 0;
      connection.for_each_row(
          kWeekdaySql,
          [&](const db::Statement& row) {
            count = column_or_zero(row, 0);
            sum = column_or_zero(row, 1);
          },
          from, from + kDaySeconds);
      if (count == 0) continue;
      const std::int64_t weight = 5 - k;
      weights += weight;
      orders += static_cast<Int128>(count) * weight;
      sales += static_cast<Int128>(sum) * weight;
      weeks += 1;
    }
    nlohmann::json entry = nlohmann::json::object();
    entry["date"] = admin::local_date_text(day);
    entry["orders"] = weights == 0 ? 0 : clamp64(orders / weights);
    entry["sales_kurus"] = weights == 0 ? 0 : clamp64(sales / weights);
    entry["weekday"] = weekday_of(day);
    entry["weeks"] = weeks;
    days.push_back(std::move(entry));
  }

  const std::int64_t tomorrow = today + kDaySeconds;
  std::vector<modules::JsonRow> products =
      modules::query_json(connection, kTomorrowProductsSql,
                          {tomorrow - 7 * kDaySeconds, tomorrow - 14 * kDaySeconds,
                           tomorrow - 21 * kDaySeconds, tomorrow - 28 * kDaySeconds});
  for (modules::JsonRow& product : products) {
    product["expected"] = clamp64((static_cast<Int128>(int_or_zero(product, "sold")) + 2) / 4);
  }

  nlohmann::json result = nlohmann::json::object();
  result["days"] = std::move(days);
  result["tomorrow_products"] = modules::json_or_error(std::move(products));
  return result;
}

void register_actions(modules::ActionTable& table) {
  const modules::PayloadKey start = modules::text_key("start");
  const modules::PayloadKey end = modules::text_key("end");
  table.add_read_only("prep_times", prep_times, {{start, end}, 0, "json"});
  table.add_read_only("menu_engineering", menu_engineering, {{start, end}, 0, "json"});
  table.add_read_only("heatmap", heatmap, {{start, end}, 0, "json"});
  table.add_read_only("forecast", forecast, {{}, 0, "{days: json[], tomorrow_products: json[]}"});
}

}  // namespace zelvorin::insights
