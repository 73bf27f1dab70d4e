/*
 * Carries a kitchen ticket through its states from the screens: marking its lines ready ends in
 * close_ticket, which makes it DONE, and then it is either picked up or recalled to OPEN. All
 * state sits in the rows of kitchen_tickets and kitchen_ticket_items, where ready_at, done_at and
 * picked_at decide what each list shows. The queue board has no state of its own; it derives both
 * of its lists from the same tickets, so finishing, picking up or recalling a ticket also changes
 * the public screen.
 */
#include "orders/kitchen/kds.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::kds {
namespace {

constexpr std::string_view kTicketLineNotFound = "fiş satırı bulunamadı";
constexpr std::string_view kTicketOpenOrMissing = "fiş açık veya bulunamadı";
constexpr std::string_view kStationInvalid = "istasyon BAR veya KITCHEN olmalı";
constexpr std::size_t kTargetChars = 10;

// Both board queries bind ?1 = now − 1200 and ?2 = now − 21600; the preparing list has no use for
// the first and only names it so that the two bind alike.
constexpr std::string_view kReadyCallNumbers =
    "SELECT DISTINCT o.call_no\n"
    "FROM orders AS o INNER JOIN kitchen_tickets AS t ON t.order_id = o.id\n"
    "WHERE o.order_type = 'TAKEAWAY' AND o.call_no IS NOT NULL AND o.created_at >= ?2\n"
    "  AND NOT EXISTS (SELECT 1 FROM kitchen_tickets AS x\n"
    "                  WHERE x.order_id = o.id AND x.status = 'OPEN')\n"
    "  AND t.done_at >= ?1 AND t.picked_at IS NULL\n"
    "ORDER BY o.call_no";
// One OPEN ticket is enough here, while the ready query refuses an order that has any, so one
// order cannot be on both lists. An order with its BAR ticket DONE and its KITCHEN ticket OPEN is
// still being prepared. DISTINCT keeps an order with two OPEN tickets from showing its number
// twice.
constexpr std::string_view kPreparingCallNumbers =
    "SELECT DISTINCT o.call_no\n"
    "FROM orders AS o INNER JOIN kitchen_tickets AS t ON t.order_id = o.id\n"
    "WHERE o.order_type = 'TAKEAWAY' AND o.call_no IS NOT NULL AND o.created_at >= ?2\n"
    "  AND t.status = 'OPEN' AND ?1 = ?1\n"
    "ORDER BY o.call_no";

}  // namespace

bool close_ticket(db::Connection& connection, std::int64_t ticket_id, std::int64_t now,
                  std::optional<std::int64_t> staff_id) {
  // The status test sits in the UPDATE itself, so when two callers finish the same ticket only the
  // first changes a row.
  const int changed = connection.execute(
      "UPDATE kitchen_tickets SET status = 'DONE', done_at = ?1 WHERE id = ?2 AND status = 'OPEN'",
      now, ticket_id);
  // Leaving before the insert keeps the audit log at one TICKET_DONE for each real closing; a
  // ticket recalled and closed again gets a second one.
  if (changed != 1) return false;
  // TICKET_DONE is written by its own statement, stamped with the closing time, never with an
  // approver.
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, '{}', ?4, ?5)",
      audit::kTicketDone, audit::kEntityKitchenTicket, ticket_id, now, staff_id);
  return true;
}

nlohmann::json kitchen_item_ready(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t line_id = modules::arg_required_int(ctx, "id");
  std::int64_t ticket_id = 0;
  bool was_ready = false;
  {
    // The line and its ticket's status come from one joined read, and the surrounding block
    // destroys the statement before the updates below run.
    auto line = connection.prepare(
        "SELECT i.ticket_id, i.ready_at, t.status\n"
        "FROM kitchen_ticket_items AS i INNER JOIN kitchen_tickets AS t ON t.id = i.ticket_id\n"
        "WHERE i.id = ?1");
    line.bind_all(line_id);
    if (!line.step()) throw db::not_found_error(kTicketLineNotFound);
    ticket_id = line.int64(0);
    was_ready = !line.is_null(1);
    // Lines of a DONE ticket cannot be toggled in either direction; the ticket must first be
    // reopened by kitchen_recall.
    if (kitchen::parse_ticket_status(line.text(2)) != db::TicketStatus::Open) {
      throw db::refused_error(kitchen::kTicketAlreadyClosed);
    }
  }

  const std::int64_t now = db::now_unix_seconds();
  // The mark flips from what was read above: a line that had a time gets NULL, one without gets
  // now.
  connection.execute("UPDATE kitchen_ticket_items SET ready_at = ?1 WHERE id = ?2",
                     was_ready ? std::nullopt : std::optional<std::int64_t>(now), line_id);
  // A VOID line is never prepared, so only OPEN lines keep the ticket open.
  const std::int64_t unready = connection.query_int64(
      "SELECT COUNT(*) FROM kitchen_ticket_items\n"
      "WHERE ticket_id = ?1 AND status = 'OPEN' AND ready_at IS NULL",
      ticket_id);
  // With two OPEN lines and one VOID line, the first mark leaves a count of 1 and the second
  // leaves 0, which closes the ticket. The last line's ready_at, the ticket's done_at and the
  // audit row then all carry the same time.
  if (unready == 0) close_ticket(connection, ticket_id, now, ctx.staff_id);
  return nlohmann::json{{"ticket_closed", unready == 0}};
}

nlohmann::json ready_list(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t now = db::now_unix_seconds();
  std::optional<std::int64_t> waiter;
  // Only a waiter's id is passed on. For another role, or with no acting member, ?2 stays NULL and
  // the staff filter in the query is switched off.
  if (ctx.staff_id && staff::get_staff(connection, *ctx.staff_id).role == db::StaffRole::Waiter) {
    waiter = ctx.staff_id;
  }
  // The window includes its edge: at now = 10000 a ticket finished at 2800 is still listed, one
  // finished at 2799 is not.
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT t.id AS ticket_id, t.order_id, t.place_label, t.printer_target, t.done_at,\n"
      "  o.call_no, o.order_type, o.table_id\n"
      "FROM kitchen_tickets AS t INNER JOIN orders AS o ON o.id = t.order_id\n"
      "WHERE t.status = 'DONE' AND t.picked_at IS NULL AND t.done_at >= ?1\n"
      "  AND (?2 IS NULL OR o.staff_id = ?2 OR o.staff_id IS NULL)\n"
      "ORDER BY t.done_at, t.id",
      {now - kReadyListWindow, waiter}));
}

// The stamp takes the ticket off ready_list at once. On the queue board the order's number goes
// only when no other recently finished ticket of it is still waiting for pick-up.
nlohmann::json pick_ready(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t now = db::now_unix_seconds();
  const std::int64_t ticket_id = modules::arg_required_int(ctx, "ticket_id");
  // A ticket that is open, missing or already picked up is no error: the floor screen may be a
  // step behind, and a second pick-up only moves the time.
  connection.execute("UPDATE kitchen_tickets SET picked_at = ?1 WHERE id = ?2 AND status = 'DONE'",
                     now, ticket_id);
  return nullptr;
}

nlohmann::json kitchen_board(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string target = modules::arg_text(ctx, "target", kTargetChars);
  // A misspelt station is refused here, since the query would otherwise match nothing and answer
  // an empty board that looks like a quiet kitchen.
  if (!target.empty() && target != db::spelling(db::PrinterTarget::Bar) &&
      target != db::spelling(db::PrinterTarget::Kitchen)) {
    throw db::invalid_input_error(kStationInvalid);
  }
  // The LEFT JOIN keeps tickets whose order has no staff member; an inner join would hide them
  // from the kitchen. Their staff_name is the empty text.
  std::vector<modules::JsonRow> tickets = modules::query_json(
      connection,
      "SELECT t.id, t.order_id, t.printer_target, t.place_label, t.created_at, t.course,\n"
      "  o.call_no, o.order_type, COALESCE(s.name, '') AS staff_name\n"
      "FROM kitchen_tickets AS t\n"
      "INNER JOIN orders AS o ON o.id = t.order_id\n"
      "LEFT JOIN staff AS s ON s.id = o.staff_id\n"
      "WHERE t.status = 'OPEN' AND (?1 = '' OR t.printer_target = ?1)\n"
      "ORDER BY t.created_at, t.id",
      {target});
  for (modules::JsonRow& ticket : tickets) {
    // The lines are read with one query per ticket and added to the row that is already in place,
    // so the order of the tickets stays that of the query above.
    ticket["items"] = modules::json_or_error(
        modules::query_json(connection,
                            "SELECT id, product_name, quantity, note, modifiers_text, status,\n"
                            "  ready_at IS NOT NULL AS is_ready\n"
                            "FROM kitchen_ticket_items WHERE ticket_id = ?1 ORDER BY id",
                            {ticket.at("id").get<std::int64_t>()}));
  }
  return modules::json_or_error(std::move(tickets));
}

nlohmann::json kitchen_recall(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::int64_t ticket_id = modules::arg_required_int(ctx, "ticket_id");
  // picked_at must be cleared with done_at: ready_list and the queue board both require it to be
  // NULL, so a ticket picked up before its recall would not appear there after being finished
  // again.
  const int changed = connection.execute(
      "UPDATE kitchen_tickets SET status = 'OPEN', done_at = NULL, picked_at = NULL\n"
      "WHERE id = ?1 AND status = 'DONE'",
      ticket_id);
  if (changed != 1) throw db::not_found_error(kTicketOpenOrMissing);
  // If the old marks stayed, the next touch on a line would take its mark away instead of setting
  // it.
  connection.execute("UPDATE kitchen_ticket_items SET ready_at = NULL WHERE ticket_id = ?1",
                     ticket_id);
  return nullptr;
}

std::vector<std::int64_t> list_call_numbers(db::Connection& connection, std::int64_t now,
                                            BoardList list) {
  const std::string_view sql = list == BoardList::Ready ? kReadyCallNumbers : kPreparingCallNumbers;
  std::vector<std::int64_t> numbers;
  // The values are bound in the order ?1, ?2. At now = 100000 they are 98800 for the finish time
  // and 78400 for the order's age.
  for (const modules::JsonRow& row :
       modules::query_json(connection, sql, {now - kQueueReadyWindow, now - kQueueOrderAge})) {
    numbers.push_back(row.at("call_no").get<std::int64_t>());
  }
  return numbers;
}

nlohmann::json queue_board(db::Database& database, std::string_view key) {
  return database.with_lock([&](db::Connection& connection) {
    // An empty key never matches, so the board stays closed until its key has been made.
    if (!settings::device_key_matches(connection, settings::kQueueKey, key)) {
      throw db::not_found_error(settings::kDisplayNotFound);
    }
    // Both lists use this one time and run under the same lock, so their windows cannot drift
    // apart between the two reads.
    const std::int64_t now = db::now_unix_seconds();
    const std::vector<std::int64_t> ready = list_call_numbers(connection, now, BoardList::Ready);
    const std::vector<std::int64_t> preparing =
        list_call_numbers(connection, now, BoardList::Preparing);
    // The settings store reads an unset setting as the empty text, so an empty name counts as
    // not set.
    const std::string business_name = settings::get_value(connection, settings::kBusinessName);
    nlohmann::json board = nlohmann::json::object();
    board["business_name"] =
        business_name.empty() ? nlohmann::json(nullptr) : nlohmann::json(business_name);
    board["preparing"] = preparing;
    board["ready"] = ready;
    return board;
  });
}

// The two lists that only select are registered as read-only; an action that comes to write
// anything has to be registered with add instead.
void register_actions(modules::ActionTable& table) {
  table.add("kitchen_item_ready", kitchen_item_ready);
  table.add_read_only("ready_list", ready_list);
  table.add("pick_ready", pick_ready);
  table.add_read_only("kitchen_board", kitchen_board);
  table.add("kitchen_recall", kitchen_recall);
}

}  // namespace zelvorin::kds
