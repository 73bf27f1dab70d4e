#include "orders/kitchen/kitchen_send.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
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
// The spelling of a line's status before and after the kitchen has it.
constexpr std::string_view kPendingStatus = "PENDING";
constexpr std::string_view kSentStatus = "SENT_TO_KITCHEN";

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

// A set-menu part as a ticket needs it.
struct Part {
  std::string product_name;
  std::int64_t qty = 0;
  std::string station;
};

// What the tickets need of one order line: its row joined to its product's category, its
// modifier names and its set-menu parts. Each read's failure is kept until the line's turn, so
// that a send still fails on its first line in ticket order that does not read, as reading line
// by line would.
struct TicketSource {
  bool found = false;
  std::string product_name;
  std::int64_t quantity = 0;
  std::optional<std::string> note;
  db::PrinterTarget station = db::PrinterTarget::Kitchen;
  std::exception_ptr line_failure;
  std::string modifiers;
  std::exception_ptr modifiers_failure;
  std::vector<Part> parts;
  std::exception_ptr parts_failure;
};

// Keeps the failure of one read for later; answers whether the read went through.
template <class F>
bool kept(std::exception_ptr& failure, F&& read) {
  try {
    read();
    return true;
  } catch (const db::DbError&) {
    failure = std::current_exception();
    return false;
  }
}

// The ticket sources of every line of the order, in three queries for the whole order instead of
// three per line. Each value sits at the column the line-by-line reads had it at, so a value that
// does not read is reported alike; the order's lines lead every join (CROSS JOIN).
// With `held`, the order's lines as read in this transaction, the modifier names come from them
// instead of a query: they were read with the same columns, so nothing there can fail any more.
std::unordered_map<std::int64_t, TicketSource> ticket_sources(db::Connection& connection,
                                                              std::int64_t order_id,
                                                              const OrderLines* held) {
  std::unordered_map<std::int64_t, TicketSource> sources;
  connection.for_each_row(
      "SELECT i.product_name, i.quantity, i.note, c.printer_target, i.id\n"
      "FROM order_items AS i\n"
      "CROSS JOIN products AS p ON p.id = i.product_id\n"
      "CROSS JOIN categories AS c ON c.id = p.category_id\n"
      "WHERE i.order_id = ?1",
      [&](const db::Statement& row) {
        TicketSource& source = sources[row.int64(4)];
        source.found = true;
        kept(source.line_failure, [&] {
          source.product_name = row.text(0);
          source.quantity = row.int64(1);
          source.note = row.opt_text(2);
          source.station = db::parse_printer_target(row.text(3));
        });
      },
      order_id);
  if (held != nullptr) {
    for (const auto& [item_id, modifiers] : held->modifiers) {
      TicketSource& source = sources[item_id];
      for (const db::OrderItemModifier& modifier : modifiers) {
        if (!source.modifiers.empty()) source.modifiers += kModifierSeparator;
        source.modifiers += modifier.modifier_name;
      }
    }
  } else {
    connection.for_each_row(
        "SELECT m.modifier_name, m.order_item_id\n"
        "FROM order_items AS i CROSS JOIN order_item_modifiers AS m ON m.order_item_id = i.id\n"
        "WHERE i.order_id = ?1 ORDER BY m.id",
        [&](const db::Statement& row) {
          TicketSource& source = sources[row.int64(1)];
          if (source.modifiers_failure) return;
          kept(source.modifiers_failure, [&] {
            std::string name = row.text(0);
            if (!source.modifiers.empty()) source.modifiers += kModifierSeparator;
            source.modifiers += name;
          });
        },
        order_id);
  }
  connection.for_each_row(
      "SELECT part.product_name, part.qty, c.printer_target, part.order_item_id\n"
      "FROM order_items AS i\n"
      "CROSS JOIN order_item_components AS part ON part.order_item_id = i.id\n"
      "CROSS JOIN products AS p ON p.id = part.product_id\n"
      "CROSS JOIN categories AS c ON c.id = p.category_id\n"
      "WHERE i.order_id = ?1\n"
      "ORDER BY part.order_item_id, part.product_id",
      [&](const db::Statement& row) {
        TicketSource& source = sources[row.int64(3)];
        if (source.parts_failure) return;
        kept(source.parts_failure, [&] {
          Part part{row.text(0), row.int64(1), row.text(2)};
          source.parts.push_back(std::move(part));
        });
      },
      order_id);
  return sources;
}

// The ticket lines of one order line: the line itself, or one per set-menu part in part order.
void add_ticket_lines(std::unordered_map<std::int64_t, TicketSource>& sources, std::int64_t item_id,
                      StationLists& lists) {
  TicketSource& source = sources[item_id];
  if (!source.found) throw db::not_found_error(kItemNotFound);
  if (source.line_failure) std::rethrow_exception(source.line_failure);
  if (source.modifiers_failure) std::rethrow_exception(source.modifiers_failure);
  if (source.parts_failure) std::rethrow_exception(source.parts_failure);

  if (source.parts.empty()) {
    lists.add({source.product_name, source.modifiers, source.note, item_id, source.quantity,
               source.station});
    return;
  }
  // A part tells the kitchen which set menu it belongs to, with the set menu's own modifiers.
  std::string part_of = source.product_name;
  if (!source.modifiers.empty()) {
    part_of += db::kNameJoiner;
    part_of += source.modifiers;
  }
  for (const Part& part : source.parts) {
    std::int64_t pieces = 0;
    if (__builtin_mul_overflow(source.quantity, part.qty, &pieces)) {
      throw db::invalid_input_error(kQuantityOverflow);
    }
    lists.add({part.product_name, part_of, source.note, item_id, pieces,
               db::parse_printer_target(part.station)});
  }
}

}  // namespace

bool send_pending_lines(db::Connection& connection, const db::Order& order,
                        std::optional<std::int64_t> course, OrderLines* held) {
  const std::int64_t order_id = order.id;
  std::vector<std::pair<std::int64_t, std::int64_t>> selected;  // (line id, course)
  if (held != nullptr) {
    for (const OrderItemRow& row : held->rows) {
      if (row.status == kPendingStatus && (!course || row.course == *course)) {
        selected.emplace_back(row.id, row.course);
      }
    }
    // The held lines are in id order; the stable sort keeps it within a course.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
  } else {
    connection.for_each_row(
        "SELECT id, course FROM order_items\n"
        "WHERE order_id = ?1 AND status = 'PENDING' AND (?2 IS NULL OR course = ?2)\n"
        "ORDER BY course, id",
        [&](const db::Statement& row) { selected.emplace_back(row.int64(0), row.int64(1)); },
        order_id, course);
  }
  if (selected.empty()) return false;

  // One statement for every chosen line: in this transaction they are exactly the order's
  // PENDING lines of the course.
  const std::int64_t count = connection.execute(
      "UPDATE order_items SET status = 'SENT_TO_KITCHEN'\n"
      "WHERE order_id = ?1 AND status = 'PENDING' AND (?2 IS NULL OR course = ?2)",
      order_id, course);
  std::vector<std::int64_t> item_ids;
  // Ordered by course, and within a course the ids keep their ascending selection order.
  std::map<std::int64_t, std::vector<std::int64_t>> lines_by_course;
  for (const auto& [item_id, item_course] : selected) {
    item_ids.push_back(item_id);
    lines_by_course[item_course].push_back(item_id);
  }
  if (held != nullptr) {
    for (OrderItemRow& row : held->rows) {
      if (row.status == kPendingStatus && (!course || row.course == *course)) {
        row.status = std::string(kSentStatus);
      }
    }
  }

  // Every ticket of the send goes to the same place; only the course part of the label differs.
  const std::string place = kitchen::place_label(connection, order);
  std::unordered_map<std::int64_t, TicketSource> sources =
      ticket_sources(connection, order_id, held);
  std::vector<std::int64_t> ticket_ids;
  for (const auto& [item_course, course_items] : lines_by_course) {
    const std::string label = kitchen::course_label(place, item_course);
    const std::int64_t created_at = db::now_unix_seconds();
    StationLists lists;
    for (const std::int64_t item_id : course_items) add_ticket_lines(sources, item_id, lists);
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
  if (!send_pending_lines(connection, order, course, nullptr))
    throw db::refused_error(kNothingToSend);
  // A send changes lines and tickets, never the order's own row.
  return complete_order_details(connection, std::move(order));
}

db::OrderDetails send_to_kitchen(db::Connection& connection, std::int64_t order_id) {
  return db::in_write_scope(connection, [&](db::Connection& conn) {
    return send_pending_to_kitchen(conn, order_id, std::nullopt);
  });
}

}  // namespace zelvorin::ops
