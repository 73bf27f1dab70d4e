#pragma once
// The three printed documents: the kitchen ticket of one station, the customer's receipt of one
// order and the Z report of one day. Each renderer builds plain left-aligned lines (ASCII fixed
// words, data as stored) and joins them with line feeds, one after the last line too; the print
// pipeline turns that text into printer bytes and keeps it as the job's preview. Also the money
// text that every printed amount and the report files use.
//
// The renderers only read, on the caller's locked connection. The print entry points take the
// Database handle, lock it only for their own database steps and release it before a printer is
// contacted, so they must be called while holding neither the lock nor a transaction: after a
// command or a module action has committed. Any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/records/cash_records.hpp"
#include "core/records/order_records.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::print {

// "-" for a negative amount, the whole liras, "," and the kuruş as two digits: 4550 gives
// "45,50", -5 gives "-0,05". No thousands separators. The magnitude is taken in unsigned
// arithmetic, so even the most negative amount has a text; it never fails.
std::string format_money(std::int64_t kurus);

// A kitchen ticket as rendered: its station as stored (BAR or KITCHEN, the print target), its
// order and its text.
struct RenderedTicket {
  std::string station;
  std::int64_t order_id = 0;
  std::string text;
};

// The ticket's text: heading, station word, stored place label, "Fis #id", the rule, then one
// line per ticket line (voided ones marked " IPTAL") followed by its modifiers and note lines.
// "fiş bulunamadı" for an id without a row. Reads without a transaction of its own.
RenderedTicket render_kitchen_ticket(db::Connection& connection, std::int64_t ticket_id);

// The receipt of one order: the lines that are not void with their amounts (0 for a comp), the
// discount, the totals, the VAT rows and the change and refunds of its payments. The failures of
// loading the order, its place label and its VAT breakdown are returned. Reads without a
// transaction of its own.
std::string render_receipt(db::Connection& connection, std::int64_t order_id);
// The same receipt of the order as a command answered it: only its place (the table and zone of
// a table order) is read; the VAT rows come from its lines (vat::vat_breakdown_for_order).
std::string render_receipt(db::Connection& connection, const db::OrderDetails& details);

// The Z report text of a day's summary; never fails.
std::string render_z_report(const db::DailySummary& summary);

// The locked step of the Z report: the report right ("raporlar için yetkin yok" for a waiter or
// no acting member), then the summary of the date (today when absent).
db::DailySummary get_daily_summary_for_z_report(db::Database& database,
                                                std::optional<std::string_view> date,
                                                std::optional<std::int64_t> staff_id);

// Renders the ticket in a locked step and prints it on its station; answers the recorded job.
db::PrintJob print_kitchen_ticket(db::Database& database, std::int64_t ticket_id);

// Prints, one after another in ascending id order, the order's tickets that the selection picks:
// those without any print job, or those without a PRINTED job. A failure to list them is
// returned and nothing is printed; the failure of one ticket is dropped and the next one goes on.
void print_new_kitchen_tickets(db::Database& database, std::int64_t order_id,
                               modules::TicketSelection selection);

// Renders the order's receipt in a locked step and prints it on the RECEIPT printer.
db::PrintJob print_order_receipt(db::Database& database, std::int64_t order_id);
// The same for the order a command has just answered, after its commit: the receipt shows the
// order as the command left it, without loading it again.
db::PrintJob print_order_receipt(db::Database& database, const db::OrderDetails& details);

// Reads the day's summary with the report right and prints it as a Z job on the RECEIPT printer.
// Nothing is printed when the right or the date is refused; no audit record is written.
db::PrintJob print_z_report(db::Database& database, std::optional<std::string_view> date,
                            std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::print
