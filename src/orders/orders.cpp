// Loading orders, their lines and payments, and the tables they sit at. The loaders only read; a
// row that cannot be turned into its record fails the whole load, so no caller ever sees half an
// order.

#include "orders/orders.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <unordered_map>
#include <utility>

#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/transaction.hpp"
#include "staff/audit.hpp"

namespace zelvorin::ops {
namespace {

// The details a payment writer produces are a flat object; the limit only keeps a damaged or
// hostile text from being walked without end.
constexpr int kMaxDetailsDepth = 128;

// The JSON white space that may surround the details value.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The deepest nesting of objects and arrays in the text, strings skipped. The text is validated
// as JSON afterwards, so a malformed one may give any depth here.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '{':
      case '[':
        if (++depth > deepest) deepest = depth;
        // Deeper than the limit is refused whatever follows, so the walk can stop.
        if (deepest > kMaxDetailsDepth) return deepest;
        break;
      case '}':
      case ']':
        --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

OrderItemRow read_item_row(const db::Statement& row) {
  OrderItemRow item;
  item.id = row.int64(0);
  item.order_id = row.int64(1);
  item.product_id = row.int64(2);
  item.product_name = row.text(3);
  item.quantity = row.int64(4);
  item.unit_price_kurus = row.int64(5);
  item.note = row.opt_text(6);
  item.status = row.text(7);
  item.created_at = row.int64(8);
  item.is_comp = row.int64(9);
  item.course = row.int64(10);
  if (row.column_type(11) == db::ColumnType::Integer) item.vat_rate = row.int64(11);
  if (row.column_type(12) == db::ColumnType::Text) item.portion_name = row.text(12);
  item.has_weight = !row.is_null(13);
  return item;
}

db::OrderItemModifier read_modifier(const db::Statement& row) {
  db::OrderItemModifier modifier;
  modifier.id = row.int64(0);
  modifier.order_item_id = row.int64(1);
  modifier.modifier_id = row.int64(2);
  modifier.modifier_name = row.text(3);
  modifier.price_delta_kurus = row.int64(4);
  return modifier;
}

// A payments row before its derived fields are filled in.
struct PaymentRow {
  db::Payment payment;
  std::string method;
};

PaymentRow read_payment_row(const db::Statement& row) {
  PaymentRow out;
  out.payment.id = row.int64(0);
  out.payment.order_id = row.int64(1);
  out.payment.amount_kurus = row.int64(2);
  out.method = row.text(3);
  out.payment.created_at = row.int64(4);
  out.payment.staff_id = row.opt_int64(5);
  out.payment.tendered_kurus = row.int64(6);
  out.payment.change_kurus = row.int64(7);
  return out;
}

// Payments recorded before the tendered amount was kept carry 0: what was handed over is then
// taken to be the amount itself.
void fill_tendered(db::Payment& payment) {
  if (payment.tendered_kurus < 1) payment.tendered_kurus = payment.amount_kurus;
}

// Paid lines, method, refunds and the tendered amount, in that order: the first failure wins.
db::Payment complete_payment(db::Connection& connection, PaymentRow row) {
  db::Payment payment = std::move(row.payment);
  payment.paid_item_ids = payment_paid_item_ids(connection, payment.id);
  payment.method = db::parse_payment_method(row.method);
  payment.refunded_kurus = refund::refunded_total(connection, payment.id);
  fill_tendered(payment);
  return payment;
}

// The refund sum of one payment, or the failure that adding or reading its refunds met, kept
// until the payment's turn so that failures still come in payment order.
struct RefundSum {
  std::int64_t total = 0;
  std::exception_ptr failure;
};

// The details text of a payment's newest PAYMENT_ADDED record, or the failure that reading it
// met, kept until the payment's turn.
struct NewestDetails {
  std::string text;
  std::exception_ptr failure;
};

// What the payments of one order carry beside their rows, read in two queries for the whole
// order: the details of each payment's newest PAYMENT_ADDED record and the sum of its refunds.
struct PaymentExtras {
  std::unordered_map<std::int64_t, NewestDetails> newest_details;
  std::unordered_map<std::int64_t, RefundSum> refunds;
};

PaymentExtras payment_extras_of_order(db::Connection& connection, std::int64_t order_id) {
  PaymentExtras extras;
  // Each value sits at the place the per-payment reads have it, so a value that does not read is
  // reported alike. Ascending record ids, so the last text kept for a payment is its newest
  // record's. CROSS JOIN keeps the order's own payments as the outer loop: without table
  // statistics the planner would otherwise walk every payment record of the history.
  connection.for_each_row(
      "SELECT a.details, a.entity_id FROM payments AS p\n"
      "CROSS JOIN audit_logs AS a ON a.entity_type = ?2 AND a.entity_id = p.id\n"
      "WHERE p.order_id = ?1 AND a.action = ?3\n"
      "ORDER BY a.id",
      [&extras](const db::Statement& row) {
        NewestDetails& newest = extras.newest_details[row.int64(1)];
        try {
          newest.text = row.text(0);
          newest.failure = nullptr;
        } catch (const db::DbError&) {
          newest.failure = std::current_exception();
        }
      },
      order_id, audit::kEntityPayment, audit::kPaymentAdded);
  connection.for_each_row(
      "SELECT r.amount_kurus, r.payment_id FROM payments AS p\n"
      "CROSS JOIN refunds AS r ON r.payment_id = p.id\n"
      "WHERE p.order_id = ?1\n"
      "ORDER BY r.payment_id, r.id",
      [&extras](const db::Statement& row) {
        RefundSum& sum = extras.refunds[row.int64(1)];
        if (sum.failure) return;
        try {
          if (__builtin_add_overflow(sum.total, row.int64(0), &sum.total)) {
            throw db::refund_amount_overflow_error();
          }
        } catch (const db::DbError&) {
          sum.failure = std::current_exception();
        }
      },
      order_id);
  return extras;
}

// complete_payment with the extras read for the whole order: the same fields and the same first
// failure.
db::Payment complete_payment(PaymentRow row, const PaymentExtras& extras) {
  db::Payment payment = std::move(row.payment);
  if (auto details = extras.newest_details.find(payment.id);
      details != extras.newest_details.end()) {
    if (details->second.failure) std::rethrow_exception(details->second.failure);
    std::optional<db::StoredPaymentDetails> parsed = parse_payment_details(details->second.text);
    if (!parsed) throw db::database_error(kPaymentRecordUnreadable);
    payment.paid_item_ids = std::move(parsed->paid_item_ids);
  }
  payment.method = db::parse_payment_method(row.method);
  if (auto refunds = extras.refunds.find(payment.id); refunds != extras.refunds.end()) {
    if (refunds->second.failure) std::rethrow_exception(refunds->second.failure);
    payment.refunded_kurus = refunds->second.total;
  }
  fill_tendered(payment);
  return payment;
}

}  // namespace

LoadedOrder load_order_for_change(db::Connection& connection, std::int64_t order_id) {
  LoadedOrder loaded;
  db::Order& order = loaded.order;
  auto row = connection.prepare(
      "SELECT o.id, o.table_id, o.status, o.total_kurus, o.paid_kurus, o.created_at, o.closed_at,\n"
      "o.order_type, o.customer_label, o.staff_id, o.discount_kurus,\n"
      "o.discount_percent, o.campaign_kurus, o.points_kurus, o.customer_id, c.name,\n"
      "o.manual_discount_kurus\n"
      "FROM orders AS o LEFT JOIN customers AS c ON c.id = o.customer_id WHERE o.id = ?1");
  row.bind(1, order_id);
  if (!row.step()) throw db::not_found_error(kOrderNotFound);
  order.id = row.int64(0);
  order.table_id = row.opt_int64(1);
  const std::string status = row.text(2);
  order.total_kurus = row.int64(3);
  order.paid_kurus = row.int64(4);
  order.created_at = row.int64(5);
  order.closed_at = row.opt_int64(6);
  const std::string order_type = row.text(7);
  order.customer_label = row.opt_text(8);
  order.staff_id = row.opt_int64(9);
  const std::int64_t stored_discount = row.int64(10);
  loaded.stored_discount_kurus = stored_discount;
  order.status = db::parse_order_status(status);
  order.order_type = db::parse_order_type(order_type);
  order.discount_percent = row.int64(11);
  order.campaign_kurus = row.int64(12);
  order.points_kurus = row.int64(13);
  order.customer_id = row.opt_int64(14);
  order.customer_name = row.opt_text(15);
  // Read without failing: only the totals need it, and they read it themselves when it is not a
  // whole number, so that such a row fails where it always has.
  if (row.column_type(16) == db::ColumnType::Integer) loaded.manual_discount_kurus = row.int64(16);
  const db::OrderBalance balance =
      db::order_balance(order.total_kurus, stored_discount, order.paid_kurus);
  order.discount_kurus = balance.discount_kurus;
  order.remaining_kurus = balance.remaining_kurus;
  order.credit_kurus = balance.credit_kurus;
  return loaded;
}

db::Order load_order(db::Connection& connection, std::int64_t order_id) {
  return load_order_for_change(connection, order_id).order;
}

db::OrderDetails load_order_details(db::Connection& connection, std::int64_t order_id) {
  return complete_order_details(connection, load_order(connection, order_id));
}

OrderLines read_order_lines(db::Connection& connection, std::int64_t order_id) {
  OrderLines lines;
  connection.for_each_row(
      "SELECT id, order_id, product_id, product_name, quantity, unit_price_kurus, note, status,\n"
      "created_at, is_comp, course, vat_rate, portion_name, weight_grams\n"
      "FROM order_items WHERE order_id = ?1 ORDER BY id",
      [&lines](const db::Statement& row) { lines.rows.push_back(read_item_row(row)); }, order_id);

  // One query for the modifiers of every line instead of one per line; the rows arrive in
  // modifier-row order, which each group keeps.
  if (!lines.rows.empty()) {
    connection.for_each_row(
        "SELECT m.id, m.order_item_id, m.modifier_id, m.modifier_name, m.price_delta_kurus\n"
        "FROM order_item_modifiers AS m INNER JOIN order_items AS i ON i.id = m.order_item_id\n"
        "WHERE i.order_id = ?1 ORDER BY m.id",
        [&lines](const db::Statement& row) {
          db::OrderItemModifier modifier = read_modifier(row);
          lines.modifiers[modifier.order_item_id].push_back(std::move(modifier));
        },
        order_id);
  }
  return lines;
}

db::OrderDetails complete_order_details(db::Connection& connection, db::Order order) {
  OrderLines lines = read_order_lines(connection, order.id);
  return complete_order_details(connection, std::move(order), std::move(lines));
}

db::OrderDetails complete_order_details(db::Connection& connection, db::Order order,
                                        OrderLines lines) {
  return complete_order_details(connection, std::move(order), std::move(lines), nullptr);
}

db::OrderDetails complete_order_details(db::Connection& connection, db::Order order,
                                        OrderLines lines, const NewPayment* new_payment) {
  db::OrderDetails details;
  details.order = std::move(order);
  const std::int64_t order_id = details.order.id;

  details.items.reserve(lines.rows.size());
  for (OrderItemRow& row : lines.rows) {
    std::vector<db::OrderItemModifier> modifiers;
    if (auto group = lines.modifiers.find(row.id); group != lines.modifiers.end()) {
      modifiers = std::move(group->second);
    }
    details.items.push_back(build_order_item(std::move(row), std::move(modifiers)));
  }

  std::vector<PaymentRow> payments;
  connection.for_each_row(
      "SELECT id, order_id, amount_kurus, method, created_at, staff_id, tendered_kurus,\n"
      "change_kurus\n"
      "FROM payments WHERE order_id = ?1 ORDER BY id",
      [&payments](const db::Statement& row) { payments.push_back(read_payment_row(row)); },
      order_id);
  if (payments.empty()) return details;
  // An order whose only payment is the one just recorded: its record and its refunds (none) are
  // known, so its extras need no reading.
  if (new_payment != nullptr && payments.size() == 1 &&
      payments.front().payment.id == new_payment->id) {
    db::Payment payment = std::move(payments.front().payment);
    payment.paid_item_ids = new_payment->paid_item_ids;
    payment.method = db::parse_payment_method(payments.front().method);
    fill_tendered(payment);
    details.payments.push_back(std::move(payment));
    return details;
  }

  const PaymentExtras extras = payment_extras_of_order(connection, order_id);
  details.payments.reserve(payments.size());
  for (PaymentRow& row : payments) {
    details.payments.push_back(complete_payment(std::move(row), extras));
  }
  return details;
}

db::OrderDetails finish_line_change(db::Connection& connection, LoadedOrder loaded,
                                    OrderLines lines, const std::function<void()>& write_audit) {
  apply_totals(loaded.order, recompute_totals(connection, loaded, lines));
  write_audit();
  return complete_order_details(connection, std::move(loaded.order), std::move(lines));
}

db::OrderDetails finish_line_change(db::Connection& connection, LoadedOrder loaded,
                                    const std::function<void()>& write_audit) {
  OrderLines lines = read_order_lines(connection, loaded.order.id);
  return finish_line_change(connection, std::move(loaded), std::move(lines), write_audit);
}

db::OrderItem load_order_item(db::Connection& connection, std::int64_t item_id) {
  std::optional<OrderItemRow> found;
  connection.for_each_row(
      "SELECT id, order_id, product_id, product_name, quantity, unit_price_kurus, note, status,\n"
      "created_at, is_comp, course, vat_rate, portion_name, weight_grams\n"
      "FROM order_items WHERE id = ?1",
      [&found](const db::Statement& row) { found = read_item_row(row); }, item_id);
  if (!found) throw db::not_found_error(kItemNotFound);
  return build_order_item(std::move(*found), load_item_modifiers(connection, item_id));
}

db::Payment load_payment(db::Connection& connection, std::int64_t payment_id) {
  std::optional<PaymentRow> found;
  connection.for_each_row(
      "SELECT id, order_id, amount_kurus, method, created_at, staff_id, tendered_kurus,\n"
      "change_kurus\n"
      "FROM payments WHERE id = ?1",
      [&found](const db::Statement& row) { found = read_payment_row(row); }, payment_id);
  if (!found) throw db::not_found_error(kPaymentNotFound);
  return complete_payment(connection, std::move(*found));
}

db::OrderDetails get_order(db::Connection& connection, std::int64_t order_id) {
  // The scope rolls back on its own when the load fails.
  db::ReadScope scope(connection);
  db::OrderDetails details = load_order_details(connection, order_id);
  scope.commit();
  return details;
}

void ensure_order_open(const db::Order& order) {
  if (order.status != db::OrderStatus::Open) throw db::refused_error(kOrderNotOpen);
}

DiningTable load_table(db::Connection& connection, std::int64_t table_id) {
  std::optional<DiningTable> found;
  std::string status;
  connection.for_each_row(
      "SELECT id, zone_id, name, capacity, status, pos_x, pos_y FROM tables WHERE id = ?1",
      [&found, &status](const db::Statement& row) {
        DiningTable table;
        table.id = row.int64(0);
        table.zone_id = row.int64(1);
        table.name = row.text(2);
        table.capacity = row.int64(3);
        status = row.text(4);
        table.pos_x = row.int64(5);
        table.pos_y = row.int64(6);
        found = std::move(table);
      },
      table_id);
  if (!found) throw db::not_found_error(kTableNotFound);
  found->status = db::parse_table_status(status);
  return std::move(*found);
}

std::vector<db::OrderItemModifier> load_item_modifiers(db::Connection& connection,
                                                       std::int64_t item_id) {
  std::vector<db::OrderItemModifier> modifiers;
  connection.for_each_row(
      "SELECT id, order_item_id, modifier_id, modifier_name, price_delta_kurus\n"
      "FROM order_item_modifiers WHERE order_item_id = ?1 ORDER BY id",
      [&modifiers](const db::Statement& row) { modifiers.push_back(read_modifier(row)); }, item_id);
  return modifiers;
}

std::int64_t line_amount(std::int64_t quantity, std::int64_t unit_price_kurus,
                         std::int64_t modifier_delta_sum) {
  if (quantity < 1) throw db::invalid_input_error(kQuantityBelowOne);
  if (unit_price_kurus < 0) throw db::invalid_input_error(kNegativeUnitPrice);
  std::int64_t unit_amount = 0;
  if (__builtin_add_overflow(unit_price_kurus, modifier_delta_sum, &unit_amount)) {
    throw db::line_amount_overflow_error();
  }
  // A negative delta may bring the unit down to nothing, never below.
  if (unit_amount < 0) throw db::invalid_input_error(kNegativeLineAmount);
  std::int64_t amount = 0;
  if (__builtin_mul_overflow(quantity, unit_amount, &amount)) {
    throw db::line_amount_overflow_error();
  }
  return amount;
}

std::int64_t written_line_amount(std::int64_t quantity, std::int64_t unit_price_kurus,
                                 std::int64_t modifier_delta_sum) {
  const std::int64_t amount = line_amount(quantity, unit_price_kurus, modifier_delta_sum);
  if (amount > modules::kMaxAmountKurus) throw db::line_amount_overflow_error();
  return amount;
}

db::OrderItem build_order_item(OrderItemRow row, std::vector<db::OrderItemModifier> modifiers) {
  std::int64_t delta_sum = 0;
  for (const db::OrderItemModifier& modifier : modifiers) {
    if (__builtin_add_overflow(delta_sum, modifier.price_delta_kurus, &delta_sum)) {
      throw db::invalid_input_error(kModifierSumOverflow);
    }
  }
  db::OrderItem item;
  item.line_total_kurus = line_amount(row.quantity, row.unit_price_kurus, delta_sum);
  item.status = db::parse_item_status(row.status);
  item.id = row.id;
  item.order_id = row.order_id;
  item.product_id = row.product_id;
  item.product_name = std::move(row.product_name);
  item.quantity = row.quantity;
  item.unit_price_kurus = row.unit_price_kurus;
  item.note = std::move(row.note);
  item.created_at = row.created_at;
  item.modifiers = std::move(modifiers);
  item.is_comp = row.is_comp == 1;
  item.course = row.course;
  item.vat_rate = row.vat_rate;
  return item;
}

std::vector<std::int64_t> payment_paid_item_ids(db::Connection& connection,
                                                std::int64_t payment_id) {
  std::optional<std::string> details;
  connection.for_each_row(
      "SELECT details FROM audit_logs\n"
      "WHERE action = ?1 AND entity_type = ?2 AND entity_id = ?3\n"
      "ORDER BY id DESC LIMIT 1",
      [&details](const db::Statement& row) { details = row.text(0); }, audit::kPaymentAdded,
      audit::kEntityPayment, payment_id);
  // A payment recorded without its audit entry paid by amount, not for lines.
  if (!details) return {};
  std::optional<db::StoredPaymentDetails> parsed = parse_payment_details(*details);
  if (!parsed) throw db::database_error(kPaymentRecordUnreadable);
  return std::move(parsed->paid_item_ids);
}

std::optional<db::StoredPaymentDetails> parse_payment_details(std::string_view details_text) {
  std::size_t first = 0;
  while (first < details_text.size() && is_json_space(details_text[first])) ++first;
  // The payment writer only ever stores an object; the shared reader would also take an array.
  if (first == details_text.size() || details_text[first] != '{') return std::nullopt;
  if (nesting_depth(details_text) > kMaxDetailsDepth) return std::nullopt;
  return db::read_stored_payment_details(details_text);
}

}  // namespace zelvorin::ops

namespace zelvorin::refund {

std::int64_t refunded_total(db::Connection& connection, std::int64_t payment_id) {
  std::int64_t total = 0;
  connection.for_each_row(
      "SELECT amount_kurus FROM refunds WHERE payment_id = ?1",
      [&total](const db::Statement& row) {
        if (__builtin_add_overflow(total, row.int64(0), &total)) {
          throw db::refund_amount_overflow_error();
        }
      },
      payment_id);
  return total;
}

}  // namespace zelvorin::refund
