#pragma once
// The period report: the takings, refunds, discounts, comps and closed orders of a range of whole
// local days (at most 366, both ends included), broken down by day, by hour of closing, by
// product and by VAT rate; and the same report as CSV text for spreadsheets. The CSV writer
// itself (csv_text and its cell rules) is shared with the accounting journal.
//
// Nothing here writes. Everything runs on the caller's thread with the connection locked by the
// caller: get_period_report and get_period_csv check the report right and read inside one read
// transaction of their own; period_report runs inside whatever transaction its caller holds. A
// long period is read in slices at once on readers that all see one commit (report_readers.hpp),
// each on a thread of its own that the caller waits for: the commit of the caller's transaction
// for period_report, and for get_period_report, whose transaction reads nothing else, the last
// commit when the readers are taken. The answer is that of one read over the whole period.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/cash_records.hpp"

namespace zelvorin::period {

inline constexpr std::string_view kEndBeforeStart = "bitiş tarihi başlangıçtan önce olamaz";
inline constexpr std::string_view kTooManyDays = "en fazla 366 gün seçilebilir";

// The longest range in days; a range of one more day is refused with kTooManyDays.
inline constexpr std::int64_t kMaxPeriodDays = 366;

// The saved CSV file is named kCsvFilePrefix + start date + "_" + end date, with kCsvExtension.
inline constexpr std::string_view kCsvFilePrefix = "zelvorin-rapor-";
inline constexpr std::string_view kCsvExtension = "csv";

// One CSV row: its cells as plain texts, escaped only when the text is written.
using CsvRow = std::vector<std::string>;

// The report of the days from the start date to the end date, both included, as a user asks for
// it: the report right first (history::require_report_right, "raporlar için yetkin yok"), then
// period_report inside one read transaction. An empty date text means today.
db::PeriodReport get_period_report(db::Connection& connection, std::string_view start_date,
                                   std::string_view end_date, std::optional<std::int64_t> staff_id);

// The report body alone, on the caller's connection and transaction, with no rights check; the
// branch summary and the accounting journal call it. Refusals, in order: "tarih YYYY-AA-GG olmalı"
// for the start date, then for the end date, kEndBeforeStart, kTooManyDays; "tutar taştı" when a
// sum of takings, an hour's total, the discount sum or the net sum overflows; the failures of the
// comp, product-sales and VAT reads pass through.
db::PeriodReport period_report(db::Connection& connection, std::string_view start_date,
                               std::string_view end_date);

// The first part of period_report, which the accounting journal needs alone: the same date
// checks and refusals, the days of the range, and each day's takings by method and refunds (the
// payments and refunds of that day) with the period's takings totals; no order counts, hours,
// discounts, comps, products or VAT. Also the range [from, to) in Unix seconds.
struct PeriodTakings {
  db::PeriodReport report;
  std::int64_t from = 0;
  std::int64_t to = 0;
};
PeriodTakings period_takings(db::Connection& connection, std::string_view start_date,
                             std::string_view end_date);

// The CSV text of get_period_report (the same rights check and range rules).
std::string get_period_csv(db::Connection& connection, std::string_view start_date,
                           std::string_view end_date, std::optional<std::int64_t> staff_id);

// The rows of the report's CSV, before they are written as text.
std::vector<CsvRow> period_csv_rows(const db::PeriodReport& report);

// The file name, without extension, that the saved CSV of the report gets.
std::string csv_file_name(const db::PeriodReport& report);

// Ten cells: the label, the count as a plain integer, then the money text of each amount.
CsvRow csv_summary_row(std::string_view label, std::int64_t count,
                       const std::array<std::int64_t, 8>& amounts);

// The rows as CSV text: the UTF-8 byte-order mark, then every row's escaped cells joined by ";"
// and ended by CR LF (the last row too; an empty row is CR LF alone).
std::string csv_text(const std::vector<CsvRow>& rows);

// A cell holding a double quote, ";", CR or LF, written in double quotes with its double quotes
// doubled; any other cell unchanged.
std::string csv_escape_cell(std::string_view cell);

// A text that starts with "+", "-", "=", "@", a tab or CR gets an apostrophe in front, so that a
// spreadsheet shows it as text instead of running it as a formula. Meant for texts that come
// from the data (names), not for the report's own numbers.
std::string csv_safe_text(std::string_view text);

// The money text of the report files: "-" for a negative amount, the whole liras, "," and the
// kuruş as two digits (805 gives "8,05", -5 gives "-0,05"); no thousands separators.
std::string money_text(std::int64_t kurus);

}  // namespace zelvorin::period

namespace zelvorin::admin {

// The date text YYYY-MM-DD of the local day (UTC+3) that holds the instant.
std::string local_date_text(std::int64_t unix_seconds);

}  // namespace zelvorin::admin
