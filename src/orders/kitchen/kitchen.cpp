/*
 * Creates kitchen tickets with their lines, keeps them in step with their order and finishes them.
 * A ticket stores its label as text, built from the order's place by place_label and the course
 * name by course_label, so a change of place reaches it only through relabel_open_tickets.
 * Relabelling, moving and finishing touch OPEN tickets only; a DONE ticket keeps its label and its
 * order. mark_ticket_done and get_open_kitchen_tickets open their own scopes, while the other
 * functions open none and rely on the caller's transaction to keep their steps together.
 */
#include "orders/kitchen/kitchen.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/records/record.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"

namespace zelvorin::kitchen {
namespace {

constexpr std::string_view kOrderMissing = "adisyon bulunamadı";
constexpr std::string_view kStationNotTicketTarget = "fiş hedefi BAR veya KITCHEN olmalı";
constexpr std::string_view kTakeawayLabel = "Gel-Al";
constexpr std::string_view kTablelessLabel = "Masa";

// The course number is the index: 0 is "Hemen" and 3 is "Tatlı". A course added here also has to
// go into kRelabelledCourses, or its tickets keep the old place when the order moves.
constexpr std::array<std::string_view, 4> kCourseNames = {"Hemen", "Başlangıç", "Ana yemek",
                                                          "Tatlı"};
// The courses whose waiting tickets follow their order to a new place; a ticket of another
// course keeps its label.
constexpr std::array<std::int64_t, 4> kRelabelledCourses = {0, 1, 2, 3};

std::vector<db::KitchenTicketItem> load_ticket_items(db::Connection& connection,
                                                     std::int64_t ticket_id) {
  std::vector<db::KitchenTicketItem> items;
  // The callback reads columns by position, so the SELECT list and the indexes below must change
  // together. Ordering by id gives the lines in the order they were inserted.
  connection.for_each_row(
      "SELECT id, ticket_id, order_item_id, product_name, quantity, note, modifiers_text, status\n"
      "FROM kitchen_ticket_items WHERE ticket_id = ?1 ORDER BY id",
      [&](const db::Statement& row) {
        db::KitchenTicketItem item;
        item.id = row.int64(0);
        item.ticket_id = row.int64(1);
        item.order_item_id = row.int64(2);
        item.product_name = row.text(3);
        item.quantity = row.int64(4);
        item.note = row.opt_text(5);
        item.modifiers_text = row.text(6);
        item.status = db::parse_stored<db::TicketLineStatus>(row.text(7));
        items.push_back(std::move(item));
      },
      ticket_id);
  return items;
}

// The place of an order from its table, type and customer label, as place_label describes it.
std::string place_label_of(db::Connection& connection, const std::optional<std::int64_t>& table_id,
                           db::OrderType type, const std::optional<std::string>& customer_label) {
  // The type is tested before the table, so a takeaway order never shows a table, even if it has
  // one.
  if (type == db::OrderType::Takeaway) {
    // Trimming serves the test only: a label of nothing but spaces falls back to "Gel-Al", while
    // any other is returned with its outer spaces intact.
    if (customer_label && !db::trim_unicode_space(*customer_label).empty()) {
      return *customer_label;
    }
    return std::string(kTakeawayLabel);
  }
  if (!table_id) return std::string(kTablelessLabel);

  // The inner join needs the zone as well, so a table whose zone row is absent is reported as not
  // found, just like an absent table.
  auto table = connection.prepare(
      "SELECT z.name, t.name FROM tables AS t INNER JOIN zones AS z ON z.id = t.zone_id\n"
      "WHERE t.id = ?1");
  table.bind_all(*table_id);
  if (!table.step()) throw db::not_found_error(ops::kTableNotFound);
  std::string label = table.text(0);
  label += db::kNameJoiner;
  label += table.text(1);
  return label;
}

}  // namespace

// The kds actions read the stored status through this function too, so both modules accept the
// same spellings.
db::TicketStatus parse_ticket_status(std::string_view stored) {
  return db::parse_stored<db::TicketStatus>(stored);
}

std::optional<std::string_view> course_name(std::int64_t course) {
  // Both bounds are checked before the cast, because -1 turned into an unsigned index would point
  // far outside the array. Courses 0 to 3 pass; 4 has no name.
  if (course < 0 || course >= static_cast<std::int64_t>(kCourseNames.size())) return std::nullopt;
  return kCourseNames[static_cast<std::size_t>(course)];
}

// Reads just the three columns the label depends on and leaves the rest to place_label_of, so both
// overloads give the same text for the same order.
std::string place_label(db::Connection& connection, std::int64_t order_id) {
  auto order =
      connection.prepare("SELECT table_id, order_type, customer_label FROM orders WHERE id = ?1");
  order.bind_all(order_id);
  if (!order.step()) throw db::not_found_error(kOrderMissing);
  const std::optional<std::int64_t> table_id = order.opt_int64(0);
  const db::OrderType type = db::parse_order_type(order.text(1));
  const std::optional<std::string> customer_label = order.opt_text(2);
  return place_label_of(connection, table_id, type, customer_label);
}

// Takes the place from the record as given, so a move stored after the record was loaded is not
// seen; the names of the table and zone are still read from the database.
std::string place_label(db::Connection& connection, const db::Order& order) {
  return place_label_of(connection, order.table_id, order.order_type, order.customer_label);
}

std::string course_label(std::string_view place_label, std::int64_t course) {
  std::string label(place_label);
  // Course 0 is served at once and needs no name on the ticket; an unknown course has none.
  if (course >= 1) {
    // Course 3 gives the place, the joiner and "Tatlı"; course 7 has no name and gives the place
    // alone.
    if (const auto name = course_name(course)) {
      label += db::kNameJoiner;
      label += *name;
    }
  }
  return label;
}

// The label is stored as passed, so the caller has to build it with the course name already in it.
// The ticket and its lines are separate inserts, and only the caller's transaction keeps a failure
// from leaving a ticket with some of its lines.
std::int64_t create_ticket(db::Connection& connection, std::int64_t order_id,
                           db::PrinterTarget station, std::string_view label, std::int64_t course,
                           std::int64_t created_at, const std::vector<NewTicketLine>& lines) {
  connection.execute(
      "INSERT INTO kitchen_tickets\n"
      "  (order_id, printer_target, status, place_label, created_at, done_at, course)\n"
      "VALUES (?1, ?2, 'OPEN', ?3, ?4, NULL, ?5)",
      order_id, db::spelling(station), label, created_at, course);
  // The id must be taken before the lines are inserted, since each of those inserts changes the
  // last row id.
  const std::int64_t ticket_id = connection.last_insert_rowid();
  for (const NewTicketLine& line : lines) {
    connection.execute(
        "INSERT INTO kitchen_ticket_items\n"
        "  (ticket_id, order_item_id, product_name, quantity, note, modifiers_text, status)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'OPEN')",
        ticket_id, line.order_item_id, line.product_name, line.quantity, line.note,
        line.modifiers_text);
  }
  return ticket_id;
}

void relabel_open_tickets(db::Connection& connection, std::int64_t order_id) {
  const std::string place = place_label(connection, order_id);
  // Each course needs its own update because the label text differs: course 0 gets the bare place,
  // course 2 the place with "Ana yemek".
  for (const std::int64_t course : kRelabelledCourses) {
    connection.execute(
        "UPDATE kitchen_tickets SET place_label = ?1\n"
        "WHERE order_id = ?2 AND status = 'OPEN' AND course = ?3",
        course_label(place, course), order_id, course);
  }
}

void move_open_tickets(db::Connection& connection, std::int64_t source_order_id,
                       std::int64_t target_order_id) {
  connection.execute(
      "UPDATE kitchen_tickets SET order_id = ?1 WHERE order_id = ?2 AND status = 'OPEN'",
      target_order_id, source_order_id);
  // This has to follow the move, as it finds tickets by their new order. It rewrites the target's
  // own open tickets as well, with the label of the place they already belong to.
  relabel_open_tickets(connection, target_order_id);
}

db::KitchenTicket mark_ticket_done(db::Connection& connection, std::int64_t ticket_id) {
  // A refusal or failure below leaves the function before the commit, so the status change and its
  // audit row are kept together or not at all.
  db::WriteScope scope(connection);
  const db::KitchenTicket ticket = load_ticket(connection, ticket_id);
  // Checked apart from the update so that the two cases get different errors: load_ticket reports
  // a missing ticket, this line a closed one.
  if (ticket.status == db::TicketStatus::Done) throw db::refused_error(kTicketAlreadyClosed);
  const std::int64_t now = db::now_unix_seconds();
  // The status guard makes one of two clients finishing the same ticket lose here.
  const int changed = connection.execute(
      "UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1 WHERE id = ?2 AND status = 'OPEN'",
      now, ticket_id);
  if (changed != 1) throw db::refused_error(kTicketAlreadyClosed);
  // The details come from the ticket as read before the update, which changes none of these three
  // fields. The log takes its own time, so it can be a second later than done_at.
  log_ticket_done(connection, ticket_id,
                  nlohmann::json{{"order_id", ticket.order_id},
                                 {"place_label", ticket.place_label},
                                 {"printer_target", db::spelling(ticket.printer_target)}});
  // Read again so that the answer carries the DONE status and the finish time, which the first
  // copy lacks.
  db::KitchenTicket done = load_ticket(connection, ticket_id);
  scope.commit();
  return done;
}

std::vector<db::KitchenTicket> get_open_kitchen_tickets(db::Connection& connection,
                                                        std::optional<std::string_view> station) {
  std::optional<db::PrinterTarget> target;
  if (station) {
    // A station of nothing but spaces counts as none given and lists every station, while NONE is
    // refused because no ticket is printed for it.
    const std::string_view trimmed = db::trim_unicode_space(*station);
    if (!trimmed.empty()) {
      target = db::parse_printer_target(trimmed);
      if (*target == db::PrinterTarget::None) {
        throw db::invalid_input_error(kStationNotTicketTarget);
      }
    }
  }
  // Without a station this binds NULL, which makes the first half of the query's condition true
  // for every ticket.
  const std::optional<std::string_view> target_text =
      target ? std::optional<std::string_view>(db::spelling(*target)) : std::nullopt;

  // One scope covers the id list and the loads after it, so a ticket listed as OPEN cannot be
  // finished or gone by the time its row is read.
  db::ReadScope scope(connection);
  std::vector<std::int64_t> ids;
  connection.for_each_row(
      "SELECT id FROM kitchen_tickets\n"
      "WHERE status = 'OPEN' AND (?1 IS NULL OR printer_target = ?1)\n"
      "ORDER BY created_at, id",
      [&](const db::Statement& row) { ids.push_back(row.int64(0)); }, target_text);
  std::vector<db::KitchenTicket> tickets;
  tickets.reserve(ids.size());
  for (const std::int64_t id : ids) tickets.push_back(load_ticket(connection, id));
  scope.commit();
  return tickets;
}

void void_ticket_lines(db::Connection& connection, std::int64_t order_item_id) {
  const int changed = connection.execute(
      "UPDATE kitchen_ticket_items SET status = 'VOID'\n"
      "WHERE order_item_id = ?1 AND status = 'OPEN'",
      order_item_id);
  // Nothing was open, so voiding the same order line twice stops here and touches no ticket.
  if (changed == 0) return;

  // An order line may have ticket lines on several tickets, and each of those tickets is checked
  // on its own.
  std::vector<std::int64_t> ticket_ids;
  connection.for_each_row(
      "SELECT DISTINCT ticket_id FROM kitchen_ticket_items WHERE order_item_id = ?1\n"
      "ORDER BY ticket_id",
      [&](const db::Statement& row) { ticket_ids.push_back(row.int64(0)); }, order_item_id);
  const std::int64_t now = db::now_unix_seconds();
  for (const std::int64_t ticket_id : ticket_ids) {
    const std::int64_t open_lines = connection.query_int64(
        "SELECT COUNT(*) FROM kitchen_ticket_items WHERE ticket_id = ?1 AND status = 'OPEN'",
        ticket_id);
    // A ticket with two open lines keeps one after the first void and stays OPEN; the second void
    // brings the count to 0 and finishes it. The status guard keeps the finish time of a ticket
    // that was already DONE.
    if (open_lines == 0) {
      connection.execute(
          "UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1\n"
          "WHERE id = ?2 AND status = 'OPEN'",
          now, ticket_id);
    }
  }
}

// Reads the ticket row first and its lines second, so callers that need both to agree must hold a
// scope around the call, as the two above do.
db::KitchenTicket load_ticket(db::Connection& connection, std::int64_t ticket_id) {
  auto row = connection.prepare(
      "SELECT id, order_id, printer_target, status, place_label, created_at, done_at\n"
      "FROM kitchen_tickets WHERE id = ?1");
  row.bind_all(ticket_id);
  if (!row.step()) throw db::not_found_error(kTicketNotFound);
  db::KitchenTicket ticket;
  ticket.id = row.int64(0);
  ticket.order_id = row.int64(1);
  ticket.printer_target = db::parse_printer_target(row.text(2));
  ticket.status = parse_ticket_status(row.text(3));
  ticket.place_label = row.text(4);
  ticket.created_at = row.int64(5);
  // Empty while the ticket is OPEN: create_ticket stores NULL and finishing fills it in.
  ticket.done_at = row.opt_int64(6);
  ticket.items = load_ticket_items(connection, ticket_id);
  return ticket;
}

void log_ticket_done(db::Connection& connection, std::int64_t ticket_id,
                     const nlohmann::json& details) {
  // TICKET_DONE is written by its own statement, never through audit::log_action: this path has
  // no acting member and never an approver.
  const std::int64_t now = db::now_unix_seconds();
  // The details are stored as JSON text, and staff_id is a fixed NULL, unlike in
  // kds::close_ticket, which records the acting member.
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, NULL)",
      audit::kTicketDone, audit::kEntityKitchenTicket, ticket_id, db::json_text(details), now);
}

}  // namespace zelvorin::kitchen
