// Opening table and takeaway orders and cancelling empty ones.

#include "orders/order_open.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::ops {
namespace {

inline constexpr std::string_view kCustomerLabelTooLong = "müşteri etiketi çok uzun";
inline constexpr std::string_view kOrderHasPayments = "adisyonda tahsilat var, boşaltılamaz";
inline constexpr std::string_view kOrderHasItems = "adisyonda ürün var, önce iptal et";
inline constexpr std::string_view kGeneratedLabelPrefix = "Gel-Al #";

nlohmann::json optional_json(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The label a takeaway order is stored with: the given one trimmed, or none when nothing is left.
std::optional<std::string> given_label(std::optional<std::string_view> customer_label) {
  if (!customer_label) return std::nullopt;
  const std::string_view trimmed = db::trim_unicode_space(*customer_label);
  if (trimmed.empty()) return std::nullopt;
  if (db::count_characters(trimmed) > kMaxCustomerLabelChars) {
    throw db::invalid_input_error(kCustomerLabelTooLong);
  }
  return std::string(trimmed);
}

// "Gel-Al #" and one more than the takeaway orders of the local day, of any status, so the
// generated names of one day never repeat even after cancellations.
std::string generated_label(db::Connection& connection, const admin::DayRange& day) {
  const std::int64_t count = connection.query_int64(
      "SELECT COUNT(*) FROM orders WHERE order_type = 'TAKEAWAY' AND created_at >= ?1 "
      "AND created_at < ?2",
      day.start, day.end);
  if (count == std::numeric_limits<std::int64_t>::max()) {
    throw db::invalid_input_error(kCallNumberOverflow);
  }
  return std::string(kGeneratedLabelPrefix) + std::to_string(count + 1);
}

// The answer for an order just inserted, built from what the insert wrote instead of read back:
// the order as load_order reads a new row (no lines, nothing paid, no discount, campaign, points
// or customer: the columns' defaults), with no lines and no payments.
db::OrderDetails new_order_details(std::int64_t order_id, std::optional<std::int64_t> table_id,
                                   db::OrderType type, std::optional<std::string> customer_label,
                                   std::optional<std::int64_t> staff_id, std::int64_t created_at) {
  db::OrderDetails details;
  db::Order& order = details.order;
  order.id = order_id;
  order.table_id = table_id;
  order.status = db::OrderStatus::Open;
  order.order_type = type;
  order.customer_label = std::move(customer_label);
  order.created_at = created_at;
  order.staff_id = staff_id;
  return details;
}

}  // namespace

std::optional<std::int64_t> find_open_order_of_table(db::Connection& connection,
                                                     std::int64_t table_id) {
  return connection.query_optional_int64(
      "SELECT id FROM orders WHERE table_id = ?1 AND status = 'OPEN'", table_id);
}

db::OrderDetails open_table_order(db::Connection& connection, std::int64_t table_id,
                                  std::optional<std::int64_t> staff_id) {
  load_table(connection, table_id);

  if (const auto open_id = find_open_order_of_table(connection, table_id)) {
    // Whoever opens a table first stays its waiter; a later opener only fills in a missing one.
    if (staff_id) {
      connection.execute("UPDATE orders SET staff_id = ?1 WHERE id = ?2 AND staff_id IS NULL",
                         *staff_id, *open_id);
    }
    return load_order_details(connection, *open_id);
  }

  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, closed_at, "
      "order_type, customer_label, staff_id) "
      "VALUES (?1, 'OPEN', 0, 0, ?2, NULL, 'DINE_IN', NULL, ?3)",
      table_id, now, staff_id);
  const std::int64_t order_id = connection.last_insert_rowid();
  if (connection.execute("UPDATE tables SET status = 'OCCUPIED' WHERE id = ?1", table_id) != 1) {
    throw db::not_found_error(kTableNotFound);
  }
  audit::log_action(connection, audit::kOrderOpened, audit::kEntityOrder, order_id,
                    {{"order_type", db::spelling(db::OrderType::DineIn)}, {"table_id", table_id}},
                    std::nullopt, std::nullopt);
  return new_order_details(order_id, table_id, db::OrderType::DineIn, std::nullopt, staff_id, now);
}

db::OrderDetails open_or_get_order(db::Connection& connection, std::int64_t table_id,
                                   std::optional<std::int64_t> staff_id) {
  db::WriteScope scope(connection);
  const auto actor = staff::resolve_actor(connection, staff_id);
  db::OrderDetails details = open_table_order(connection, table_id, actor);
  scope.commit();
  return details;
}

db::OrderDetails insert_takeaway_order(db::Connection& connection,
                                       std::optional<std::string_view> customer_label,
                                       std::optional<std::int64_t> staff_id) {
  // One reading of the clock: the label's count, the row and its call number must all agree on
  // which local day the order belongs to.
  const std::int64_t now = db::now_unix_seconds();
  const admin::DayRange day = admin::local_day_range(std::nullopt, now);

  std::optional<std::string> label = given_label(customer_label);
  if (!label) label = generated_label(connection, day);

  connection.execute(
      "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, closed_at, "
      "order_type, customer_label, staff_id) "
      "VALUES (NULL, 'OPEN', 0, 0, ?1, NULL, 'TAKEAWAY', ?2, ?3)",
      now, *label, staff_id);
  const std::int64_t order_id = connection.last_insert_rowid();
  // Counting by id up to this order, inside the same write transaction, gives concurrent
  // takeaway orders distinct numbers.
  connection.execute(
      "UPDATE orders SET call_no = (SELECT COUNT(*) FROM orders WHERE order_type = 'TAKEAWAY' "
      "AND created_at >= ?1 AND id <= ?2) WHERE id = ?2",
      day.start, order_id);
  audit::log_action(
      connection, audit::kOrderOpened, audit::kEntityOrder, order_id,
      {{"customer_label", *label}, {"order_type", db::spelling(db::OrderType::Takeaway)}},
      std::nullopt, std::nullopt);
  return new_order_details(order_id, std::nullopt, db::OrderType::Takeaway, std::move(label),
                           staff_id, now);
}

db::OrderDetails create_takeaway_order(db::Connection& connection,
                                       std::optional<std::string_view> customer_label,
                                       std::optional<std::int64_t> staff_id) {
  db::WriteScope scope(connection);
  const auto actor = staff::resolve_actor(connection, staff_id);
  db::OrderDetails details = insert_takeaway_order(connection, customer_label, actor);
  scope.commit();
  return details;
}

db::OrderDetails cancel_order_if_empty(db::Connection& connection, std::int64_t order_id,
                                       std::optional<std::int64_t> staff_id) {
  const db::Order order = load_order(connection, order_id);
  ensure_order_open(order);
  if (order.paid_kurus > 0) throw db::refused_error(kOrderHasPayments);
  // VOID lines are already undone (stock restored, out of the total), so they do not hold the
  // order open.
  const std::int64_t live_lines = connection.query_int64(
      "SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND status != 'VOID'", order_id);
  if (live_lines > 0) throw db::refused_error(kOrderHasItems);

  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "UPDATE orders SET status = 'CANCELLED', closed_at = ?1 WHERE id = ?2 AND status = 'OPEN'",
      now, order_id);
  if (order.table_id) {
    connection.execute("UPDATE tables SET status = 'EMPTY' WHERE id = ?1", *order.table_id);
  }
  audit::log_action(connection, audit::kOrderCancelled, audit::kEntityOrder, order_id,
                    {{"customer_label", optional_json(order.customer_label)},
                     {"order_type", db::spelling(order.order_type)},
                     {"table_id", optional_json(order.table_id)}},
                    staff_id, std::nullopt);
  return load_order_details(connection, order_id);
}

db::OrderDetails cancel_empty_order(db::Connection& connection, std::int64_t order_id,
                                    std::optional<std::int64_t> staff_id) {
  db::WriteScope scope(connection);
  const auto actor = staff::resolve_actor(connection, staff_id);
  db::OrderDetails details = cancel_order_if_empty(connection, order_id, actor);
  scope.commit();
  return details;
}

}  // namespace zelvorin::ops
