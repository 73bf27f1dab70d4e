/*
 * Turns kitchen tickets, orders and day summaries into lines of text and passes the text to
 * print_and_record together with a job kind and a target. The print functions work in two stages:
 * a short locked step reads the database and yields a value of its own, then printing goes on from
 * that value with the lock released. The renderers share the helpers for cleaning text, formatting
 * amounts and joining lines. Kitchen tickets carry their own id into the job, and the ticket
 * selection later looks for that id in print_jobs to find what is still unprinted.
 */
#include "orders/print/documents_print.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "money/daily_summary.hpp"
#include "money/history.hpp"
#include "money/vat.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/orders.hpp"
#include "orders/print/print.hpp"
#include "orders/print/printers.hpp"

namespace zelvorin::print {
namespace {

constexpr std::string_view kRule = "----------------";
constexpr std::string_view kGap = "  ";

// Every document ends each of its lines, the last one included, with a bare line feed.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Names, notes, modifier texts and labels come from staff, guests and delivery platforms, and the
// printers' byte table passes every byte below 0x80 as it is: a control byte inside such a text
// would reach the printer as a command (ESC and GS start ESC/POS commands). Each C0 control but
// the line feed, DEL and each C1 control (U+0080 to U+009F) becomes a blank when the document is
// rendered; what is stored stays as it was given.
std::string printable(std::string_view text) {
  // Works byte by byte on UTF-8 and never makes the text longer, so the input size is enough to
  // reserve.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the "< 0x20" test,
    // blanking every Turkish letter.
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
      out += ' ';
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // A C1 control is two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F, and the pair becomes one
      // blank, hence the extra step of i. The lead byte has to be tested: "ş" is 0xC5 0x9F, so
      // judging the second byte alone would break it.
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Shared by the receipt and the Z report. The rate is printed unscaled; a VAT of 500 and a net of
// 5000 kuruş give "5,00  Matrah  50,00" after it.
std::string vat_line(const db::VatLine& line) {
  return "KDV %" + std::to_string(line.rate) + std::string(kGap) + format_money(line.vat_kurus) +
         "  Matrah  " + format_money(line.net_kurus);
}

// The amount due after the discount saturates instead of failing: a receipt is never refused
// for what its total would look like.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
  // The builtin returns true on overflow. Subtracting a negative b can only overflow upwards and a
  // positive b only downwards, so the sign of b picks the limit: the maximum minus -1 stays the
  // maximum. In the usual case 10000 - 1500 simply gives 8500.
  std::int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  return b < 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

// The two ticket selections, each one complete query with the order id as ?1. Callers pick one
// through the enumeration; no query text ever comes from outside.
constexpr std::string_view kTicketsWithoutAnyJob =
    "SELECT id FROM kitchen_tickets\n"
    "WHERE order_id = ?1\n"
    "AND id NOT IN (SELECT ticket_id FROM print_jobs WHERE ticket_id IS NOT NULL)\n"
    "ORDER BY id";
// Also picks tickets whose jobs all failed, while one PRINTED job is enough to leave a ticket out.
// The NULL filter is essential in both queries: receipt and Z jobs are recorded without a ticket
// id, and in SQL a NOT IN over a set containing NULL is never true, so a single such job would
// hide every ticket.
constexpr std::string_view kTicketsWithoutPrintedJob =
    "SELECT id FROM kitchen_tickets\n"
    "WHERE order_id = ?1\n"
    "AND id NOT IN (\n"
    "SELECT ticket_id FROM print_jobs\n"
    "WHERE ticket_id IS NOT NULL AND status = 'PRINTED'\n"
    ")\n"
    "ORDER BY id";

// Any selection other than WithoutAnyJob gets the query for tickets without a PRINTED job.
std::string_view ticket_query(modules::TicketSelection selection) {
  return selection == modules::TicketSelection::WithoutAnyJob ? kTicketsWithoutAnyJob
                                                              : kTicketsWithoutPrintedJob;
}

// The locked steps of the print entry points: each locks the handle for its one database step
// and unlocks before anything is sent to a printer.

std::vector<std::int64_t> list_order_ticket_ids(db::Database& database,
                                                modules::TicketSelection selection,
                                                std::int64_t order_id) {
  const std::string_view sql = ticket_query(selection);
  return database.with_lock([&](db::Connection& connection) {
    std::vector<std::int64_t> ids;
    // The ids are gathered first and returned, so the caller can print ticket by ticket with no
    // lock or open query. The trailing order_id is bound as ?1.
    connection.for_each_row(
        sql, [&](const db::Statement& row) { ids.push_back(row.int64(0)); }, order_id);
    return ids;
  });
}

// The read scope is opened here because the renderer opens none; it spans both the ticket row and
// the query for its lines.
RenderedTicket render_kitchen_ticket_locked(db::Database& database, std::int64_t ticket_id) {
  return database.with_lock([&](db::Connection& connection) {
    db::ReadScope scope(connection);
    return render_kitchen_ticket(connection, ticket_id);
  });
}

// The scope covers loading the order as well as the later reads for its place and VAT rows.
std::string render_receipt_locked(db::Database& database, std::int64_t order_id) {
  return database.with_lock([&](db::Connection& connection) {
    db::ReadScope scope(connection);
    return render_receipt(connection, order_id);
  });
}

// Even with the order in hand the connection is needed, for the place label and the VAT breakdown.
std::string render_receipt_locked(db::Database& database, const db::OrderDetails& details) {
  return database.with_lock([&](db::Connection& connection) {
    db::ReadScope scope(connection);
    return render_receipt(connection, details);
  });
}

}  // namespace

std::string format_money(std::int64_t kurus) { return db::money_text(kurus); }

RenderedTicket render_kitchen_ticket(db::Connection& connection, std::int64_t ticket_id) {
  auto ticket = connection.prepare(
      "SELECT printer_target, order_id, place_label FROM kitchen_tickets WHERE id = ?1");
  ticket.bind_all(ticket_id);
  // No row means an unknown id; throwing here means print_kitchen_ticket ends before any job is
  // recorded.
  if (!ticket.step()) throw db::not_found_error(kitchen::kTicketNotFound);
  RenderedTicket rendered;
  // Kept exactly as stored, since it is later passed on as the print target; only texts meant for
  // paper go through printable.
  rendered.station = ticket.text(0);
  rendered.order_id = ticket.int64(1);
  const std::string place = printable(ticket.text(2));

  std::vector<std::string> lines;
  lines.emplace_back(kProductHeading);
  // Every station but the bar prints the kitchen word; the target itself is not changed by this.
  lines.emplace_back(rendered.station == kTargetBar ? "BAR" : "MUTFAK");
  lines.push_back(place);
  lines.push_back("Fis #" + std::to_string(ticket_id));
  lines.emplace_back(kRule);
  connection.for_each_row(
      "SELECT quantity, product_name, modifiers_text, note, status\n"
      "FROM kitchen_ticket_items WHERE ticket_id = ?1 ORDER BY id",
      [&](const db::Statement& row) {
        // A voided line stays on the ticket with its mark. Quantity 2, "Ayran", no modifiers, the
        // note "az buzlu" and status VOID give "2 x Ayran IPTAL" and then "  az buzlu".
        std::string main = std::to_string(row.int64(0)) + " x " + printable(row.text(1));
        if (row.text(4) == "VOID") main += " IPTAL";
        lines.push_back(std::move(main));
        const std::string modifiers = printable(row.text(2));
        if (!modifiers.empty()) lines.push_back(std::string(kGap) + modifiers);
        // The note may be NULL, unlike the modifiers text, which is read as a plain string; NULL
        // and empty both give no line.
        const std::optional<std::string> note = row.opt_text(3);
        if (note && !note->empty()) lines.push_back(std::string(kGap) + printable(*note));
      },
      ticket_id);
  rendered.text = join_lines(lines);
  return rendered;
}

std::string render_receipt(db::Connection& connection, std::int64_t order_id) {
  // Loads the order and leaves the layout to the other overload, so both ways to a receipt print
  // the same lines.
  return render_receipt(connection, ops::load_order_details(connection, order_id));
}

std::string render_receipt(db::Connection& connection, const db::OrderDetails& details) {
  const db::Order& order = details.order;
  std::vector<std::string> lines;
  lines.emplace_back(kProductHeading);
  lines.emplace_back("ADISYON");
  lines.push_back(printable(kitchen::place_label(connection, order)));
  lines.push_back("No " + std::to_string(order.id));
  lines.emplace_back(kRule);
  for (const db::OrderItem& item : details.items) {
    // Unlike the kitchen ticket, the receipt drops voided lines entirely.
    if (item.status == db::ItemStatus::Void) continue;
    std::string line = std::to_string(item.quantity) + " x " + printable(item.product_name);
    if (item.is_comp) line += " IKRAM";
    line += kGap;
    // A comp keeps its place and quantity but shows "0,00", whatever line total is stored.
    line += format_money(item.is_comp ? 0 : item.line_total_kurus);
    lines.push_back(std::move(line));
  }
  // The minus sign is part of the fixed text, so the stored discount is a positive amount; without
  // a discount the line is left out.
  if (order.discount_kurus > 0) lines.push_back("Indirim  -" + format_money(order.discount_kurus));
  lines.emplace_back(kRule);
  // Shows the total after the discount: 10000 less 1500 kuruş prints "TOPLAM  85,00". The paid and
  // remaining amounts below are taken from the order as they stand, not derived from this figure.
  lines.push_back("TOPLAM  " +
                  format_money(saturating_difference(order.total_kurus, order.discount_kurus)));
  lines.push_back("Odenen  " + format_money(order.paid_kurus));
  lines.push_back("Kalan  " + format_money(order.remaining_kurus));
  for (const db::VatLine& line : vat::vat_breakdown_for_order(connection, details)) {
    lines.push_back(vat_line(line));
  }
  // One payment can add both a change line and a refund line, or neither; payments are not
  // otherwise listed.
  for (const db::Payment& payment : details.payments) {
    if (payment.change_kurus > 0) {
      lines.push_back("Alinan  " + format_money(payment.tendered_kurus) + "  Para ustu  " +
                      format_money(payment.change_kurus));
    }
    if (payment.refunded_kurus >= 1) {
      lines.push_back("Iade  -" + format_money(payment.refunded_kurus));
    }
  }
  return join_lines(lines);
}

std::string render_z_report(const db::DailySummary& summary) {
  std::vector<std::string> lines;
  lines.emplace_back(kProductHeading);
  lines.emplace_back("Z RAPORU");
  lines.push_back(summary.date);
  lines.emplace_back(kRule);
  // All figures come from the summary and nothing is added up here. Refunds and discounts get no
  // minus sign, unlike on the receipt.
  lines.push_back("Ciro  " + format_money(summary.total_kurus));
  lines.push_back("Nakit  " + format_money(summary.cash_kurus));
  lines.push_back("Kart  " + format_money(summary.card_kurus));
  lines.push_back("Yemek  " + format_money(summary.meal_card_kurus));
  lines.push_back("Iade  " + format_money(summary.refund_kurus));
  lines.push_back("Adisyon  " + std::to_string(summary.closed_order_count));
  lines.push_back("Indirim  " + format_money(summary.discount_kurus));
  lines.push_back("Ikram  " + format_money(summary.comp_kurus));
  lines.push_back("Kasa farki  " + format_money(summary.cash_difference_kurus));
  // This row and the next two appear only when used. The test is for non-zero rather than
  // positive, so a negative amount is still shown.
  if (summary.account_kurus != 0) {
    lines.push_back("Veresiye  " + format_money(summary.account_kurus));
  }
  if (summary.gift_card_kurus != 0) {
    lines.push_back("Hediye karti  " + format_money(summary.gift_card_kurus));
  }
  if (summary.online_kurus != 0) {
    lines.push_back("Online  " + format_money(summary.online_kurus));
  }
  for (const db::VatLine& line : summary.vat_lines) lines.push_back(vat_line(line));
  return join_lines(lines);
}

db::DailySummary get_daily_summary_for_z_report(db::Database& database,
                                                std::optional<std::string_view> date,
                                                std::optional<std::int64_t> staff_id) {
  return database.with_lock([&](db::Connection& connection) {
    // The right is checked before the summary is read, within the same lock; a refusal throws and
    // leaves the figures unread.
    history::require_report_right(connection, staff_id);
    return admin::get_daily_summary(connection, date);
  });
}

db::PrintJob print_kitchen_ticket(db::Database& database, std::int64_t ticket_id) {
  RenderedTicket ticket = render_kitchen_ticket_locked(database, ticket_id);
  // Station and order come from the rendered ticket, so the job matches the text. Moving the text
  // out does not disturb the station passed beside it.
  return print_and_record(database, kKindKitchen, ticket.station, ticket.order_id, ticket_id,
                          std::move(ticket.text));
}

void print_new_kitchen_tickets(db::Database& database, std::int64_t order_id,
                               modules::TicketSelection selection) {
  // The list is taken once, before the first print, and stands outside the try, so a failure to
  // list reaches the caller. Each ticket then takes the lock afresh for its own rendering.
  for (const std::int64_t ticket_id : list_order_ticket_ids(database, selection, order_id)) {
    try {
      print_kitchen_ticket(database, ticket_id);
    } catch (const db::DbError&) {
      // Each ticket is its own attempt: one that cannot be printed must not hold back the others,
      // and its failure is already visible as a missing or failed job.
    }
  }
}

db::PrintJob print_order_receipt(db::Database& database, std::int64_t order_id) {
  std::string text = render_receipt_locked(database, order_id);
  // A receipt belongs to an order but to no ticket, hence the empty ticket id.
  return print_and_record(database, kKindReceipt, kTargetReceipt, order_id, std::nullopt,
                          std::move(text));
}

db::PrintJob print_order_receipt(db::Database& database, const db::OrderDetails& details) {
  std::string text = render_receipt_locked(database, details);
  return print_and_record(database, kKindReceipt, kTargetReceipt, details.order.id, std::nullopt,
                          std::move(text));
}

db::PrintJob print_z_report(db::Database& database, std::optional<std::string_view> date,
                            std::optional<std::int64_t> staff_id) {
  const db::DailySummary summary = get_daily_summary_for_z_report(database, date, staff_id);
  // Rendering needs only the summary, so it runs after the lock is released. A Z job belongs to
  // neither an order nor a ticket, so both ids are empty.
  return print_and_record(database, kKindZ, kTargetReceipt, std::nullopt, std::nullopt,
                          render_z_report(summary));
}

}  // namespace zelvorin::print
