#include "money/period.hpp"

#include <algorithm>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/transaction.hpp"
#include "money/daily_summary.hpp"
#include "money/history.hpp"
#include "money/report_readers.hpp"
#include "money/vat.hpp"
#include "orders/orders.hpp"
#include "orders/print/documents_print.hpp"

namespace zelvorin::period {
namespace {

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kHourSeconds = 3600;

// Words of the CSV that stand in more than one row.
constexpr std::string_view kOrdersColumn = "Adisyon";

// total − discount, held at the 64-bit limits instead of failing: a net is only ever summed
// afterwards, and that sum is what is checked.
std::int64_t saturating_net(std::int64_t total, std::int64_t discount) {
  std::int64_t net = 0;
  if (!__builtin_sub_overflow(total, discount, &net)) return net;
  return discount < 0 ? INT64_MAX : INT64_MIN;
}

void add_into(std::int64_t& sum, std::int64_t amount) { sum = modules::checked_add(sum, amount); }

// Adds the day's takings fields into the period's.
void add_day_takings(db::PeriodReport& report, const db::PeriodDay& day) {
  add_into(report.total_kurus, day.total_kurus);
  add_into(report.cash_kurus, day.cash_kurus);
  add_into(report.card_kurus, day.card_kurus);
  add_into(report.meal_card_kurus, day.meal_card_kurus);
  add_into(report.account_kurus, day.account_kurus);
  add_into(report.gift_card_kurus, day.gift_card_kurus);
  add_into(report.online_kurus, day.online_kurus);
  add_into(report.refund_kurus, day.refund_kurus);
}

// The days of the range with their dates and every number 0, after the date and range checks.
PeriodTakings period_days(std::string_view start_date, std::string_view end_date) {
  const std::int64_t now = db::now_unix_seconds();
  const admin::DayRange start_day = admin::local_day_range(start_date, now);
  const admin::DayRange end_day = admin::local_day_range(end_date, now);
  const std::int64_t from = start_day.start;
  const std::int64_t to = end_day.end;
  if (to <= from) throw db::invalid_input_error(kEndBeforeStart);
  const std::int64_t day_count = (to - from) / kDaySeconds;
  if (day_count > kMaxPeriodDays) throw db::invalid_input_error(kTooManyDays);

  db::PeriodReport report;
  report.start_date = start_day.date;
  report.end_date = end_day.date;
  report.days.resize(static_cast<std::size_t>(day_count));
  for (std::int64_t i = 0; i < day_count; ++i) {
    report.days[static_cast<std::size_t>(i)].date = admin::local_date_text(from + i * kDaySeconds);
  }
  return PeriodTakings{std::move(report), from, to};
}

// Takings belong to the day of each payment's and refund's own time.
void add_movement(PeriodTakings& takings, const admin::PaymentMovement& movement) {
  db::PeriodDay& day =
      takings.report
          .days[static_cast<std::size_t>((movement.created_at - takings.from) / kDaySeconds)];
  add_into(day.total_kurus, movement.amount_kurus);
  add_into(db::method_kurus(day, movement.method), movement.amount_kurus);
  if (movement.amount_kurus < 0) {
    add_into(day.refund_kurus, modules::checked_sub(0, movement.amount_kurus));
  }
}

// The sums of the orders closed in the period, by day and by hour of closing.
struct ClosedOrders {
  std::map<std::int64_t, db::PeriodHour> hours;
  std::int64_t net_sum = 0;
};

// Order counts, nets and hours belong to the time each order closed.
void add_closed_order(PeriodTakings& takings, ClosedOrders& closed, std::int64_t closed_at,
                      std::int64_t total, std::int64_t discount) {
  db::PeriodReport& report = takings.report;
  const std::int64_t since_start = closed_at - takings.from;
  const std::int64_t day_index = since_start / kDaySeconds;
  const std::int64_t net = saturating_net(total, discount);
  report.days[static_cast<std::size_t>(day_index)].order_count += 1;
  const std::int64_t hour = (since_start - day_index * kDaySeconds) / kHourSeconds;
  db::PeriodHour& entry = closed.hours[hour];
  entry.hour = hour;
  entry.order_count += 1;
  add_into(entry.total_kurus, net);
  add_into(report.discount_kurus, discount);
  add_into(closed.net_sum, net);
  report.closed_order_count += 1;
}

// What remains once the orders are in: the average, the hours in ascending order.
void finish_closed_orders(db::PeriodReport& report, ClosedOrders& closed) {
  report.average_ticket_kurus = db::average_ticket_kurus(closed.net_sum, report.closed_order_count);
  for (auto& [hour, entry] : closed.hours) report.hours.push_back(entry);
}

// ---- a long period read in slices at once ----
//
// A long period is read in slices of whole days at once, each on a reader of a group that sees
// one commit (report_readers.hpp), and the slices are then added up on the calling thread in the
// order one read over the whole period takes its rows: the payments in their read order, then
// the refunds, the closed orders in closing time and id order and each order's lines in id order.
// Every sum is made as the one read makes it, so the answer is the same. Where anything fails
// (a read, a stored value out of the usual, an amount out of range), the period is read again in
// one pass on the caller's connection, whose answer or failure is the one.

constexpr std::int64_t kDaysPerSlice = 32;

// One slice of the period as its reader read it.
struct PeriodSlice {
  std::vector<admin::PaymentMovement> payments;
  // Their amounts negated, as takings count them.
  std::vector<admin::PaymentMovement> refunds;
  vat::SalesSlice sales;
};

void read_period_slice(db::Connection& reader, std::int64_t from, std::int64_t to,
                       PeriodSlice& slice) {
  const auto read = [&](std::string_view sql, std::vector<admin::PaymentMovement>& into) {
    reader.for_each_row(
        sql,
        [&](const db::Statement& row) {
          into.push_back({row.int64(0), row.int64(1), db::parse_payment_method(row.text(2))});
        },
        from, to);
  };
  read(
      "SELECT created_at, amount_kurus, method FROM payments\n"
      "WHERE created_at >= ?1 AND created_at < ?2",
      slice.payments);
  read(
      "SELECT created_at, -amount_kurus, method FROM refunds\n"
      "WHERE created_at >= ?1 AND created_at < ?2",
      slice.refunds);
  vat::read_sales_slice(reader, from, to, vat::CompLines::Kept, slice.sales);
}

std::int64_t add_or_fail(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw db::line_amount_overflow_error();
  return out;
}

std::int64_t mul_or_fail(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw db::line_amount_overflow_error();
  return out;
}

// The comped lines' value, as admin::comp_total adds it up.
std::int64_t sliced_comp_total(const std::vector<PeriodSlice>& slices) {
  std::int64_t total = 0;
  for (const PeriodSlice& slice : slices) {
    for (const vat::SoldLine& line : slice.sales.lines) {
      if (!line.is_comp) continue;
      if (line.deltas_overflow) throw db::line_amount_overflow_error();
      const std::int64_t unit = add_or_fail(line.unit_price_kurus, line.deltas_kurus);
      total = add_or_fail(total, mul_or_fail(line.quantity, unit));
    }
  }
  return total;
}

// The lines of the orders in the order one read of them gives: orders in closing time and id
// order, each order's lines in id order.
template <class Visit>
void for_each_sold_line(const std::vector<PeriodSlice>& slices, Visit&& visit) {
  for (const PeriodSlice& slice : slices) {
    for (const vat::SoldOrder& order : slice.sales.orders) {
      for (std::size_t k = order.first_line; k < order.first_line + order.line_count; ++k) {
        visit(slice.sales.lines[k]);
      }
    }
  }
}

// The product sales as admin::product_sales gives them: one entry a product in the order its
// first line was met, named as its last line met, sorted the same stable way. The names are
// read on `reader` by the id of each product's last line.
std::vector<db::ProductSales> sliced_product_sales(db::Connection& reader,
                                                   const std::vector<PeriodSlice>& slices) {
  std::vector<db::ProductSales> list;
  std::vector<std::int64_t> last_line;
  std::unordered_map<std::int64_t, std::size_t> index_of;
  for_each_sold_line(slices, [&](const vat::SoldLine& line) {
    if (line.deltas_overflow) throw db::line_amount_overflow_error();
    const std::int64_t unit = add_or_fail(line.unit_price_kurus, line.deltas_kurus);
    if (unit < 0) throw db::invalid_input_error(ops::kNegativeLineAmount);
    const std::int64_t value = line.is_comp ? 0 : mul_or_fail(line.quantity, unit);
    auto [it, inserted] = index_of.try_emplace(line.product_id, list.size());
    if (inserted) {
      db::ProductSales entry;
      entry.product_id = line.product_id;
      list.push_back(std::move(entry));
      last_line.push_back(0);
    }
    db::ProductSales& entry = list[it->second];
    last_line[it->second] = line.id;
    entry.quantity = add_or_fail(entry.quantity, line.quantity);
    entry.total_kurus = add_or_fail(entry.total_kurus, value);
  });
  for (std::size_t k = 0; k < list.size(); ++k) {
    list[k].product_name =
        reader.query_text("SELECT product_name FROM order_items WHERE id = ?1", last_line[k]);
  }
  std::stable_sort(list.begin(), list.end(), db::product_sales_before);
  return list;
}

// How many slices the period [from, to) is read in: 1 unless it is long.
std::size_t slices_of(std::int64_t from, std::int64_t to) {
  const std::int64_t days = (to - from) / kDaySeconds;
  std::int64_t shares = std::min<std::int64_t>(
      static_cast<std::int64_t>(reports::kMaxReportReaders), days / kDaysPerSlice);
  shares = std::min<std::int64_t>(shares, std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<std::size_t>(std::max<std::int64_t>(shares, 1));
}

// The report read in slices at once, or nothing when the period is short, no group of readers
// can be had or anything failed: the caller then reads it in one pass.
std::optional<db::PeriodReport> sliced_period_report(db::Connection& connection,
                                                     const PeriodTakings& range,
                                                     reports::Commit commit) {
  const std::size_t wanted = slices_of(range.from, range.to);
  if (wanted < 2) return std::nullopt;
  std::optional<reports::ReportReaders> readers =
      reports::ReportReaders::take(connection, wanted, commit);
  if (!readers) return std::nullopt;
  try {
    const std::int64_t days = (range.to - range.from) / kDaySeconds;
    const std::size_t count = readers->size();
    const auto slice_start = [&](std::size_t k) {
      return range.from +
             days * static_cast<std::int64_t>(k) / static_cast<std::int64_t>(count) * kDaySeconds;
    };
    std::vector<PeriodSlice> slices(count);
    readers->run_each([&](std::size_t k, db::Connection& reader) {
      read_period_slice(reader, slice_start(k), k + 1 == count ? range.to : slice_start(k + 1),
                        slices[k]);
    });

    PeriodTakings takings = range;
    for (const PeriodSlice& slice : slices) {
      for (const admin::PaymentMovement& movement : slice.payments) add_movement(takings, movement);
    }
    for (const PeriodSlice& slice : slices) {
      for (const admin::PaymentMovement& movement : slice.refunds) add_movement(takings, movement);
    }
    db::PeriodReport& report = takings.report;
    for (const db::PeriodDay& day : report.days) add_day_takings(report, day);

    ClosedOrders closed;
    for (const PeriodSlice& slice : slices) {
      for (const vat::SoldOrder& order : slice.sales.orders) {
        add_closed_order(takings, closed, order.closed_at, order.total_kurus, order.discount_kurus);
      }
    }
    report.comp_kurus = sliced_comp_total(slices);
    finish_closed_orders(report, closed);
    db::Connection& first = readers->reader(0);
    report.products = sliced_product_sales(first, slices);
    vat::PeriodSales sales;
    sales.slices.reserve(count);
    for (PeriodSlice& slice : slices) sales.slices.push_back(std::move(slice.sales));
    report.vat_lines = vat::vat_breakdown_for_period(first, range.from, range.to, sales);
    return std::move(takings.report);
  } catch (const db::DbError&) {
    return std::nullopt;
  }
}

// The report body; a long period is read in slices at once when a group of readers that sees
// the commit `commit` allows can be had.
db::PeriodReport report_body(db::Connection& connection, std::string_view start_date,
                             std::string_view end_date, reports::Commit commit) {
  const PeriodTakings range = period_days(start_date, end_date);
  if (std::optional<db::PeriodReport> sliced = sliced_period_report(connection, range, commit)) {
    return std::move(*sliced);
  }
  PeriodTakings takings = range;
  for (const admin::PaymentMovement& movement :
       admin::payment_movements(connection, takings.from, takings.to)) {
    add_movement(takings, movement);
  }
  db::PeriodReport& report = takings.report;
  for (const db::PeriodDay& day : report.days) add_day_takings(report, day);

  const std::int64_t from = takings.from;
  const std::int64_t to = takings.to;
  ClosedOrders closed;
  connection.for_each_row(
      "SELECT closed_at, total_kurus, discount_kurus FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) {
        add_closed_order(takings, closed, row.int64(0), row.int64(1), row.int64(2));
      },
      from, to);

  report.comp_kurus = admin::comp_total(connection, from, to);
  finish_closed_orders(report, closed);
  report.products = admin::product_sales(connection, from, to);
  report.vat_lines = vat::vat_breakdown_for_period(connection, from, to);
  return std::move(takings.report);
}

std::string two_digits(std::int64_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

db::PeriodReport get_period_report(db::Connection& connection, std::string_view start_date,
                                   std::string_view end_date,
                                   std::optional<std::int64_t> staff_id) {
  history::require_report_right(connection, staff_id);
  db::ReadScope scope(connection);
  // The report is all this transaction reads, so its slices may see the last commit, whatever
  // commit the transaction began on.
  db::PeriodReport report = report_body(connection, start_date, end_date, reports::Commit::Latest);
  scope.commit();
  return report;
}

PeriodTakings period_takings(db::Connection& connection, std::string_view start_date,
                             std::string_view end_date) {
  PeriodTakings takings = period_days(start_date, end_date);
  for (const admin::PaymentMovement& movement :
       admin::payment_movements(connection, takings.from, takings.to)) {
    add_movement(takings, movement);
  }
  for (const db::PeriodDay& day : takings.report.days) add_day_takings(takings.report, day);
  return takings;
}

db::PeriodReport period_report(db::Connection& connection, std::string_view start_date,
                               std::string_view end_date) {
  // Its callers read more in the same transaction, so every slice must see the same commit.
  return report_body(connection, start_date, end_date, reports::Commit::Callers);
}

std::string get_period_csv(db::Connection& connection, std::string_view start_date,
                           std::string_view end_date, std::optional<std::int64_t> staff_id) {
  return csv_text(period_csv_rows(get_period_report(connection, start_date, end_date, staff_id)));
}

std::vector<CsvRow> period_csv_rows(const db::PeriodReport& report) {
  std::vector<CsvRow> rows;
  rows.push_back({"Zelvorin raporu", report.start_date, report.end_date});
  rows.emplace_back();
  rows.push_back({"Tarih", std::string(kOrdersColumn), "Nakit", "Kart", "Yemek kartı", "Veresiye",
                  "Hediye kartı", "Online", "İade", "Ciro"});
  for (const db::PeriodDay& day : report.days) {
    rows.push_back(csv_summary_row(
        day.date, day.order_count,
        {day.cash_kurus, day.card_kurus, day.meal_card_kurus, day.account_kurus,
         day.gift_card_kurus, day.online_kurus, day.refund_kurus, day.total_kurus}));
  }
  rows.push_back(csv_summary_row(
      "Toplam", report.closed_order_count,
      {report.cash_kurus, report.card_kurus, report.meal_card_kurus, report.account_kurus,
       report.gift_card_kurus, report.online_kurus, report.refund_kurus, report.total_kurus}));
  rows.push_back({"İndirim", money_text(report.discount_kurus)});
  rows.push_back({"İkram", money_text(report.comp_kurus)});

  rows.emplace_back();
  rows.push_back({"Ürün", "Adet", "Tutar"});
  for (const db::ProductSales& product : report.products) {
    rows.push_back({csv_safe_text(product.product_name), std::to_string(product.quantity),
                    money_text(product.total_kurus)});
  }

  rows.emplace_back();
  rows.push_back({"Saat", std::string(kOrdersColumn), "Satış"});
  for (const db::PeriodHour& hour : report.hours) {
    rows.push_back({two_digits(hour.hour) + ":00", std::to_string(hour.order_count),
                    money_text(hour.total_kurus)});
  }

  rows.emplace_back();
  rows.push_back({"KDV oranı", "Matrah", "KDV"});
  for (const db::VatLine& line : report.vat_lines) {
    rows.push_back(
        {"%" + std::to_string(line.rate), money_text(line.net_kurus), money_text(line.vat_kurus)});
  }
  return rows;
}

std::string csv_file_name(const db::PeriodReport& report) {
  return std::string(kCsvFilePrefix) + report.start_date + "_" + report.end_date;
}

CsvRow csv_summary_row(std::string_view label, std::int64_t count,
                       const std::array<std::int64_t, 8>& amounts) {
  CsvRow row;
  row.reserve(10);
  row.emplace_back(label);
  row.push_back(std::to_string(count));
  for (const std::int64_t amount : amounts) row.push_back(money_text(amount));
  return row;
}

std::string csv_text(const std::vector<CsvRow>& rows) {
  std::string text = "\xEF\xBB\xBF";
  for (const CsvRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += ';';
      text += csv_escape_cell(row[i]);
    }
    text += "\r\n";
  }
  return text;
}

std::string csv_escape_cell(std::string_view cell) {
  if (cell.find_first_of("\";\r\n") == std::string_view::npos) return std::string(cell);
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_safe_text(std::string_view text) {
  if (!text.empty()) {
    switch (text.front()) {
      case '+':
      case '-':
      case '=':
      case '@':
      case '\t':
      case '\r':
        return "'" + std::string(text);
      default:
        break;
    }
  }
  return std::string(text);
}

std::string money_text(std::int64_t kurus) { return print::format_money(kurus); }

}  // namespace zelvorin::period

namespace zelvorin::admin {

std::string local_date_text(std::int64_t unix_seconds) {
  // Whole days and the second within the day first, so that adding the offset cannot overflow.
  std::int64_t days = unix_seconds / 86400;
  std::int64_t second = unix_seconds % 86400;
  if (second < 0) {
    second += 86400;
    days -= 1;
  }
  if (second + db::kLocalOffsetSeconds >= 86400) days += 1;
  const CivilDate date = civil_from_days(days);
  return format_date(date.year, date.month, date.day);
}

}  // namespace zelvorin::admin
