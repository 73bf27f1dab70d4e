#include "orders/kitchen/kitchen_send.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"

namespace zelvorin::ops {
namespace {

constexpr std::string_view kModifierSeparator = ", ";

// The two ticket lists of one course, filled in line order.
struct StationLists {
  std::vector<kitchen::NewTicketLine> bar;
  std::vector<kitchen::NewTicketLine> kitchen;

  void add(kitchen::NewTicketLine line) {
    switch (line.station) {
      case db::PrinterTarget::Bar:
        bar.push_back(std::move(line));
        break;
      case db::PrinterTarget::Kitchen:
        kitchen.push_back(std::move(line));
        break;
      case db::PrinterTarget::None:
        // Nothing is prepared for it; the order line still counts as sent.
        break;
    }
  }
};

std::string modifiers_text(db::Connection& connection, std::int64_t item_id) {
  std::string text;
  connection.for_each_row(
      "SELECT modifier_name FROM order_item_modifiers WHERE order_item_id = ?1 ORDER BY id",
      [&](const db::Statement& row) {
        if (!text.empty()) text += kModifierSeparator;
        text += row.text(0);
      },
      item_id);
  return text;
}

// The ticket lines of one order line: the line itself, or one per set-menu part in part order.
void add_ticket_lines(db::Connection& connection, std::int64_t item_id, StationLists& lists) {
  auto line = connection.prepare(
      "SELECT i.product_name, i.quantity, i.note, c.printer_target\n"
      "FROM order_items AS i\n"
      "INNER JOIN products AS p ON p.id = i.product_id\n"
      "INNER JOIN categories AS c ON c.id = p.category_id\n"
      "WHERE i.id = ?1");
  line.bind_all(item_id);
  if (!line.step()) throw db::not_found_error(kItemNotFound);
  const std::string product_name = line.text(0);
  const std::int64_t quantity = line.int64(1);
  const std::optional<std::string> note = line.opt_text(2);
  const db::PrinterTarget station = db::parse_printer_target(line.text(3));
  const std::string modifiers = modifiers_text(connection, item_id);

  struct Part {
    std::string product_name;
    std::int64_t qty;
    std::string station;
  };
  std::vector<Part> parts;
  connection.for_each_row(
      "SELECT part.product_name, part.qty, c.printer_target\n"
      "FROM order_item_components AS part\n"
      "INNER JOIN products AS p ON p.id = part.product_id\n"
      "INNER JOIN categories AS c ON c.id = p.category_id\n"
      "WHERE part.order_item_id = ?1\n"
      "ORDER BY part.product_id",
      [&](const db::Statement& row) {
        parts.push_back({row.text(0), row.int64(1), row.text(2)});
      },
      item_id);

  if (parts.empty()) {
    lists.add({product_name, modifiers, note, item_id, quantity, station});
    return;
  }
  // A part tells the kitchen which set menu it belongs to, with the set menu's own modifiers.
  std::string part_of = product_name;
  if (!modifiers.empty()) {
    part_of += db::kNameJoiner;
    part_of += modifiers;
  }
  for (const Part& part : parts) {
    std::int64_t pieces = 0;
    if (__builtin_mul_overflow(quantity, part.qty, &pieces)) {
      throw db::invalid_input_error(kQuantityOverflow);
    }
    lists.add({part.product_name, part_of, note, item_id, pieces,
               db::parse_printer_target(part.station)});
  }
}

}  // namespace

bool send_pending_lines(db::Connection& connection, const db::Order& order,
                        std::optional<std::int64_t> course) {
  const std::int64_t order_id = order.id;
  std::vector<std::pair<std::int64_t, std::int64_t>> selected;  // (line id, course)
  connection.for_each_row(
      "SELECT id, course FROM order_items\n"
      "WHERE order_id = ?1 AND status = 'PENDING' AND (?2 IS NULL OR course = ?2)\n"
      "ORDER BY course, id",
      [&](const db::Statement& row) { selected.emplace_back(row.int64(0), row.int64(1)); },
      order_id, course);
  if (selected.empty()) return false;

  std::int64_t count = 0;
  std::vector<std::int64_t> item_ids;
  // Ordered by course, and within a course the ids keep their ascending selection order.
  std::map<std::int64_t, std::vector<std::int64_t>> lines_by_course;
  for (const auto& [item_id, item_course] : selected) {
    count += connection.execute(
        "UPDATE order_items SET status = 'SENT_TO_KITCHEN' WHERE id = ?1 AND status = 'PENDING'",
        item_id);
    item_ids.push_back(item_id);
    lines_by_course[item_course].push_back(item_id);
  }

  // Every ticket of the send goes to the same place; only the course part of the label differs.
  const std::string place = kitchen::place_label(connection, order);
  std::vector<std::int64_t> ticket_ids;
  for (const auto& [item_course, course_items] : lines_by_course) {
    const std::string label = kitchen::course_label(place, item_course);
    const std::int64_t created_at = db::now_unix_seconds();
    StationLists lists;
    for (const std::int64_t item_id : course_items) add_ticket_lines(connection, item_id, lists);
    if (!lists.bar.empty()) {
      ticket_ids.push_back(kitchen::create_ticket(connection, order_id, db::PrinterTarget::Bar,
                                                  label, item_course, created_at, lists.bar));
    }
    if (!lists.kitchen.empty()) {
      ticket_ids.push_back(kitchen::create_ticket(connection, order_id, db::PrinterTarget::Kitchen,
                                                  label, item_course, created_at, lists.kitchen));
    }
  }

  audit::log_action(
      connection, audit::kKitchenSent, audit::kEntityOrder, order_id,
      nlohmann::json{{"count", count}, {"item_ids", item_ids}, {"ticket_ids", ticket_ids}},
      std::nullopt, std::nullopt);
  return true;
}

db::OrderDetails send_pending_to_kitchen(db::Connection& connection, std::int64_t order_id,
                                         std::optional<std::int64_t> course) {
  db::Order order = load_order(connection, order_id);
  ensure_order_open(order);
  if (!send_pending_lines(connection, order, course)) throw db::refused_error(kNothingToSend);
  // A send changes lines and tickets, never the order's own row.
  return complete_order_details(connection, std::move(order));
}

db::OrderDetails send_to_kitchen(db::Connection& connection, std::int64_t order_id) {
  return db::in_write_scope(connection, [&](db::Connection& conn) {
    return send_pending_to_kitchen(conn, order_id, std::nullopt);
  });
}

}  // namespace zelvorin::ops
