#include "money/period.hpp"

#include <map>
#include <utility>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/transaction.hpp"
#include "money/daily_summary.hpp"
#include "money/history.hpp"
#include "money/vat.hpp"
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
  db::PeriodReport report = period_report(connection, start_date, end_date);
  scope.commit();
  return report;
}

PeriodTakings period_takings(db::Connection& connection, std::string_view start_date,
                             std::string_view end_date) {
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

  // Takings belong to the day of each payment's and refund's own time.
  for (const admin::PaymentMovement& movement : admin::payment_movements(connection, from, to)) {
    db::PeriodDay& day =
        report.days[static_cast<std::size_t>((movement.created_at - from) / kDaySeconds)];
    add_into(day.total_kurus, movement.amount_kurus);
    add_into(db::method_kurus(day, movement.method), movement.amount_kurus);
    if (movement.amount_kurus < 0) {
      add_into(day.refund_kurus, modules::checked_sub(0, movement.amount_kurus));
    }
  }
  for (const db::PeriodDay& day : report.days) add_day_takings(report, day);
  return PeriodTakings{std::move(report), from, to};
}

db::PeriodReport period_report(db::Connection& connection, std::string_view start_date,
                               std::string_view end_date) {
  PeriodTakings takings = period_takings(connection, start_date, end_date);
  db::PeriodReport& report = takings.report;
  const std::int64_t from = takings.from;
  const std::int64_t to = takings.to;

  // Order counts, nets and hours belong to the time each order closed.
  std::map<std::int64_t, db::PeriodHour> hours;
  std::int64_t net_sum = 0;
  connection.for_each_row(
      "SELECT closed_at, total_kurus, discount_kurus FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2",
      [&](const db::Statement& row) {
        const std::int64_t since_start = row.int64(0) - from;
        const std::int64_t day_index = since_start / kDaySeconds;
        const std::int64_t discount = row.int64(2);
        const std::int64_t net = saturating_net(row.int64(1), discount);
        report.days[static_cast<std::size_t>(day_index)].order_count += 1;
        const std::int64_t hour = (since_start - day_index * kDaySeconds) / kHourSeconds;
        db::PeriodHour& entry = hours[hour];
        entry.hour = hour;
        entry.order_count += 1;
        add_into(entry.total_kurus, net);
        add_into(report.discount_kurus, discount);
        add_into(net_sum, net);
        report.closed_order_count += 1;
      },
      from, to);

  report.comp_kurus = admin::comp_total(connection, from, to);
  report.average_ticket_kurus = db::average_ticket_kurus(net_sum, report.closed_order_count);
  for (auto& [hour, entry] : hours) report.hours.push_back(entry);
  report.products = admin::product_sales(connection, from, to);
  report.vat_lines = vat::vat_breakdown_for_period(connection, from, to);
  return std::move(takings.report);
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
