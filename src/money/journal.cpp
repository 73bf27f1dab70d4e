/*
 * Turns the takings and VAT of a range of days into a double-entry journal and hands it over as
 * CSV text with a file name. For each day, signed entries are built first, positive for debit and
 * negative for credit, and closed with one that brings their sum to zero. Those entries then
 * become rows with separate debit and credit columns, and the days follow each other under a
 * single header. Amounts stay in whole kuruş until the rows are written.
 */
#include <nlohmann/json.hpp>
#include <utility>

#include "core/payload.hpp"
#include "money/documents.hpp"
#include "money/period.hpp"
#include "money/vat.hpp"
#include "staff/staff.hpp"

namespace zelvorin::documents {
namespace {

// Each code is paired by hand with its name constant below; entry() does not check that the two
// belong together.
constexpr std::string_view kCash = "100";
constexpr std::string_view kOtherLiquid = "108";
constexpr std::string_view kReceivables = "120";
constexpr std::string_view kAdvances = "340";
constexpr std::string_view kSales = "600";
constexpr std::string_view kVatAccount = "391";

constexpr std::string_view kCashName = "Kasa";
constexpr std::string_view kOtherLiquidName = "Diğer hazır değerler";
constexpr std::string_view kReceivablesName = "Alıcılar";
constexpr std::string_view kAdvancesName = "Alınan sipariş avansları";
constexpr std::string_view kSalesName = "Yurt içi satışlar";
constexpr std::string_view kVatAccountName = "Hesaplanan KDV";

JournalEntry entry(std::string_view code, std::string_view name, std::int64_t amount,
                   std::string description) {
  return JournalEntry{std::string(code), std::string(name), amount, std::move(description)};
}

}  // namespace

// The signs carry the accounting side: takings go in as they are, sales and VAT negated. Refunds
// are already subtracted from a day's takings, so a method with more refunded than paid turns
// negative and lands on the credit side.
std::vector<JournalEntry> day_entries(const db::PeriodDay& day,
                                      const std::vector<db::VatLine>& vat_lines) {
  std::vector<JournalEntry> entries;
  // Six takings entries, two for each VAT rate and the closing difference.
  entries.reserve(7 + 2 * vat_lines.size());
  entries.push_back(entry(kCash, kCashName, day.cash_kurus, "Nakit tahsilat"));
  entries.push_back(entry(kOtherLiquid, kOtherLiquidName, day.card_kurus, "Kredi kartı"));
  entries.push_back(entry(kOtherLiquid, kOtherLiquidName, day.meal_card_kurus, "Yemek kartı"));
  entries.push_back(entry(kOtherLiquid, kOtherLiquidName, day.online_kurus, "Online ödeme"));
  entries.push_back(entry(kReceivables, kReceivablesName, day.account_kurus, "Veresiye satış"));
  entries.push_back(entry(kAdvances, kAdvancesName, day.gift_card_kurus, "Hediye kartı harcaması"));
  for (const db::VatLine& line : vat_lines) {
    const std::string rate = std::to_string(line.rate);
    entries.push_back(entry(kSales, kSalesName, modules::checked_sub(0, line.net_kurus),
                            "%" + rate + " KDV'li satış"));
    entries.push_back(entry(kVatAccount, kVatAccountName, modules::checked_sub(0, line.vat_kurus),
                            "%" + rate + " KDV"));
  }
  // The last entry is minus the sum of all before it, so it must stay last. Cash 12000 against net
  // 10000 and VAT 1000 leaves 1000, so -1000 is posted to the advances account; with cash 11000
  // the difference is 0.
  std::int64_t sum = 0;
  for (const JournalEntry& e : entries) sum = modules::checked_add(sum, e.amount_kurus);
  entries.push_back(
      entry(kAdvances, kAdvancesName, modules::checked_sub(0, sum), "Gün geçişi farkı"));
  return entries;
}

std::vector<std::vector<std::string>> journal_day_rows(const db::PeriodDay& day,
                                                       const std::vector<db::VatLine>& vat_lines) {
  std::vector<period::CsvRow> rows;
  for (const JournalEntry& e : day_entries(day, vat_lines)) {
    // Unused payment methods and a zero difference leave no row, so a day without movement adds
    // nothing.
    if (e.amount_kurus == 0) continue;
    const bool debit = e.amount_kurus > 0;
    // The magnitude of a credit, as text: the negation of the lowest amount does not fit.
    std::string credit;
    if (!debit) {
      credit = period::money_text(e.amount_kurus);
      // Drops the leading minus sign, which relies on money_text writing it as a single byte in
      // front.
      credit.erase(0, 1);
    }
    // Exactly one of the two amount cells is filled, and the cell order must match the header in
    // journal_rows.
    rows.push_back({day.date, e.account_code, e.account_name,
                    debit ? period::money_text(e.amount_kurus) : "", credit,
                    period::csv_safe_text(e.description)});
  }
  return rows;
}

std::vector<std::vector<std::string>> journal_rows(db::Connection& connection,
                                                   std::string_view start_date,
                                                   std::string_view end_date) {
  // The journal takes only the days' takings from the period report, with its date checks and
  // limit, and the VAT of every day from one pass over the period instead of one per day.
  const period::PeriodTakings takings = period::period_takings(connection, start_date, end_date);
  const std::vector<db::PeriodDay>& days = takings.report.days;
  // Both lists start at takings.from and are matched by position below, so this one needs an entry
  // for each day, even one without sales.
  const std::vector<std::vector<db::VatLine>> vat_by_day =
      vat::vat_breakdown_by_day(connection, takings.from, static_cast<std::int64_t>(days.size()));
  std::vector<period::CsvRow> rows;
  rows.push_back({"Tarih", "Hesap", "Hesap adı", "Borç", "Alacak", "Açıklama"});
  for (std::size_t d = 0; d < days.size(); ++d) {
    for (period::CsvRow& row : journal_day_rows(days[d], vat_by_day[d])) {
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

nlohmann::json accounting_export(db::Connection& connection, const modules::ActionContext& ctx) {
  // The right is checked before the payload dates are read, so a refused caller learns nothing
  // about the range.
  staff::require_not_waiter(connection, ctx.staff_id, kDocumentsDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  const std::string text =
      period::csv_text(journal_rows(connection, range.start_date, range.end_date));
  nlohmann::json file = nlohmann::json::object();
  file["ext"] = "csv";
  file["name"] = std::string(kJournalFilePrefix) + range.start_date + "_" + range.end_date;
  file["text"] = text;
  return file;
}

}  // namespace zelvorin::documents
