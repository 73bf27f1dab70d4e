#pragma once
// What the accountant takes away: the journal (yevmiye) of a period's days as CSV, and the sales
// document of every closed order (a plain receipt, an e-archive invoice or an e-invoice) with its
// buyer, its issue under a document number, and the export of the documents still waiting.
//
// All five module actions run inside the module runner's transaction on the locked connection and
// first refuse a waiter, or a call without an acting member, with "bu işlem için yetkin yok".
// Only issue_document writes an audit record. A closed order without a documents row counts
// everywhere as a waiting receipt.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/records/cash_records.hpp"

namespace zelvorin::documents {

inline constexpr std::string_view kDocumentsDenied = "bu işlem için yetkin yok";
inline constexpr std::string_view kOrderIdRequired = "order_id gerekli";
inline constexpr std::string_view kClosedOrderOnly = "belge yalnız kapanmış adisyona yazılır";
inline constexpr std::string_view kKindInvalid = "kind geçersiz";
inline constexpr std::string_view kTaxNoInvalid = "vergi no 10, TC kimlik no 11 hane olmalı";
inline constexpr std::string_view kInvoiceNeedsBuyer = "e-Fatura için unvan ve vergi no gerekli";
inline constexpr std::string_view kIssuedUnchangeable = "kesilen belge değiştirilemez";
inline constexpr std::string_view kDocNoEmpty = "belge no boş olamaz";
inline constexpr std::string_view kFileUnwritable = "dosya yazılamadı";

inline constexpr std::string_view kJournalFilePrefix = "zelvorin-yevmiye-";
inline constexpr std::string_view kExportFilePrefix = "zelvorin-belgeler-";

// One line of a day's journal: a positive amount is a debit, a negative one a credit.
struct JournalEntry {
  std::string account_code;
  std::string account_name;
  std::int64_t amount_kurus = 0;
  std::string description;
};

// The entries of one day, before the zero ones are dropped: the six takings entries of the day's
// report row, a sales and a VAT entry per VAT row (ascending rate), and the balancing "340" entry
// with the negated sum of the others. "tutar taştı" when that sum (or a negation) overflows.
std::vector<JournalEntry> day_entries(const db::PeriodDay& day,
                                      const std::vector<db::VatLine>& vat_lines);

// The CSV rows of one day's entries that are not 0, in entry order: date, account code, account
// name, the debit or the credit as money text, and the description.
std::vector<std::vector<std::string>> journal_day_rows(const db::PeriodDay& day,
                                                       const std::vector<db::VatLine>& vat_lines);

// The journal's CSV rows of the period from start_date to end_date: the header, then, per day
// with the oldest first, one row per entry that is not 0. The days and their takings come from
// the period report's first part (period::period_takings, whose refusals, the 366-day limit among
// them, end it) and their VAT from one pass over the period (vat::vat_breakdown_by_day).
std::vector<std::vector<std::string>> journal_rows(db::Connection& connection,
                                                   std::string_view start_date,
                                                   std::string_view end_date);

// Passes for an existing CLOSED order, else kClosedOrderOnly.
void require_closed_order(db::Connection& connection, std::int64_t order_id);
// The failure of producing an export text: kFileUnwritable.
db::DbError file_write_error();

// Payload `start`, `end`; the file object {ext "csv", name, text} of the journal.
nlohmann::json accounting_export(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`; the closed orders of the period that leave something to pay, newest
// first, with their document data.
nlohmann::json documents(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `order_id`, `kind`, `title`, `tax_no`, `tax_office`, `address`, `email`; null. Creates
// or replaces a waiting document; an issued one is refused with kIssuedUnchangeable.
nlohmann::json save_document(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `order_id`, `doc_no`; null. Marks the document issued under the number, now, and
// writes DOCUMENT_ISSUED.
nlohmann::json issue_document(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`; the file object {ext "json", name, text} of the waiting documents with
// their lines, discount and VAT and the business's identity, pretty-printed.
nlohmann::json documents_export(db::Connection& connection, const modules::ActionContext& ctx);

void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::documents
