#pragma once
// The records every order operation answers: the order with its lines and payments
// (OrderDetails), the outcome of taking a payment (PaymentOutcome) and the kitchen ticket. The
// order and kitchen code fills every field, derived ones included; record.hpp writes them in
// either JSON form. Built and written on the requesting thread and not shared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "core/records/record.hpp"

namespace zelvorin::db {

// One order without its lines. remaining_kurus, credit_kurus and the cap of discount_kurus are
// never stored; the loader works them out with order_balance below.
struct Order {
  std::int64_t id = 0;
  std::optional<std::int64_t> table_id;
  OrderStatus status = OrderStatus::Open;
  OrderType order_type = OrderType::DineIn;
  std::optional<std::string> customer_label;
  std::int64_t total_kurus = 0;
  std::int64_t paid_kurus = 0;
  std::int64_t remaining_kurus = 0;
  std::int64_t credit_kurus = 0;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> closed_at;
  std::optional<std::int64_t> staff_id;
  std::int64_t discount_kurus = 0;
  std::int64_t discount_percent = 0;
  std::int64_t campaign_kurus = 0;
  std::int64_t points_kurus = 0;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> customer_name;
};

// One modifier chosen on a line, with its name and price delta as copied onto the line.
struct OrderItemModifier {
  std::int64_t id = 0;
  std::int64_t order_item_id = 0;
  std::int64_t modifier_id = 0;
  std::string modifier_name;
  std::int64_t price_delta_kurus = 0;
};

// One line of an order. line_total_kurus is the line's full amount whatever its status or comp
// flag; the line loader computes it. Course 0 is served at once.
struct OrderItem {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  std::int64_t product_id = 0;
  std::string product_name;
  std::int64_t quantity = 0;
  std::int64_t unit_price_kurus = 0;
  std::int64_t line_total_kurus = 0;
  std::optional<std::string> note;
  ItemStatus status = ItemStatus::Pending;
  std::int64_t created_at = 0;
  std::vector<OrderItemModifier> modifiers;
  bool is_comp = false;
  std::int64_t course = 0;
  // The VAT rate copied onto the line when it was added. Not part of the record's JSON form: it
  // travels with a loaded order so that the receipt printed after a command works out its VAT
  // rows from the command's answer. Absent when the stored value is not a whole number, and on a
  // line record not built by the order loaders.
  std::optional<std::int64_t> vat_rate;
};

// One payment of an order. paid_item_ids (empty for a payment by amount) and refunded_kurus are
// not columns: the loader reads them from the payment's audit record and its refunds.
struct Payment {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  std::int64_t amount_kurus = 0;
  PaymentMethod method = PaymentMethod::Cash;
  std::int64_t created_at = 0;
  std::vector<std::int64_t> paid_item_ids;
  std::optional<std::int64_t> staff_id;
  std::int64_t tendered_kurus = 0;
  std::int64_t change_kurus = 0;
  std::int64_t refunded_kurus = 0;
};

// The order as every order operation returns it: all lines (VOID ones included) by line id and
// all payments by payment id.
struct OrderDetails {
  Order order;
  std::vector<OrderItem> items;
  std::vector<Payment> payments;
};

// The answer to taking a payment.
struct PaymentOutcome {
  Payment payment;
  OrderDetails order;
  bool order_closed = false;
  std::int64_t change_kurus = 0;
};

// One line of a kitchen ticket as written when the ticket was made.
struct KitchenTicketItem {
  std::int64_t id = 0;
  std::int64_t ticket_id = 0;
  std::int64_t order_item_id = 0;
  std::string product_name;
  std::int64_t quantity = 0;
  std::optional<std::string> note;
  std::string modifiers_text;
  TicketLineStatus status = TicketLineStatus::Open;
};

// One ticket sent to a kitchen station, with its lines in line id order.
struct KitchenTicket {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  PrinterTarget printer_target = PrinterTarget::Kitchen;
  TicketStatus status = TicketStatus::Open;
  std::string place_label;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> done_at;
  std::vector<KitchenTicketItem> items;
};

// The derived amounts of an order: the discount capped at the total, what is still to pay and
// what was paid beyond what is due. At most one of the last two is above 0.
struct OrderBalance {
  std::int64_t discount_kurus = 0;
  std::int64_t remaining_kurus = 0;
  std::int64_t credit_kurus = 0;
};

// discount = min(stored discount, total); due = total − discount; remaining = max(0, due − paid);
// credit = max(0, paid − due). The subtractions saturate at the signed 64-bit limits, so a
// stored row, however odd, always reads. The floor's open_remaining_kurus is the same remaining.
OrderBalance order_balance(std::int64_t total_kurus, std::int64_t stored_discount_kurus,
                           std::int64_t paid_kurus);

}  // namespace zelvorin::db

ZELVORIN_RECORD(zelvorin::db::Order, ("id", id), ("table_id", table_id), ("status", status),
                ("order_type", order_type), ("customer_label", customer_label),
                ("total_kurus", total_kurus), ("paid_kurus", paid_kurus),
                ("remaining_kurus", remaining_kurus), ("credit_kurus", credit_kurus),
                ("created_at", created_at), ("closed_at", closed_at), ("staff_id", staff_id),
                ("discount_kurus", discount_kurus), ("discount_percent", discount_percent),
                ("campaign_kurus", campaign_kurus), ("points_kurus", points_kurus),
                ("customer_id", customer_id), ("customer_name", customer_name))
ZELVORIN_RECORD(zelvorin::db::OrderItemModifier, ("id", id), ("order_item_id", order_item_id),
                ("modifier_id", modifier_id), ("modifier_name", modifier_name),
                ("price_delta_kurus", price_delta_kurus))
ZELVORIN_RECORD(zelvorin::db::OrderItem, ("id", id), ("order_id", order_id),
                ("product_id", product_id), ("product_name", product_name), ("quantity", quantity),
                ("unit_price_kurus", unit_price_kurus), ("line_total_kurus", line_total_kurus),
                ("note", note), ("status", status), ("created_at", created_at),
                ("modifiers", modifiers), ("is_comp", is_comp), ("course", course))
ZELVORIN_RECORD(zelvorin::db::Payment, ("id", id), ("order_id", order_id),
                ("amount_kurus", amount_kurus), ("method", method), ("created_at", created_at),
                ("paid_item_ids", paid_item_ids), ("staff_id", staff_id),
                ("tendered_kurus", tendered_kurus), ("change_kurus", change_kurus),
                ("refunded_kurus", refunded_kurus))
ZELVORIN_RECORD(zelvorin::db::OrderDetails, ("order", order), ("items", items),
                ("payments", payments))
ZELVORIN_RECORD(zelvorin::db::PaymentOutcome, ("payment", payment), ("order", order),
                ("order_closed", order_closed), ("change_kurus", change_kurus))
ZELVORIN_RECORD(zelvorin::db::KitchenTicketItem, ("id", id), ("ticket_id", ticket_id),
                ("order_item_id", order_item_id), ("product_name", product_name),
                ("quantity", quantity), ("note", note), ("modifiers_text", modifiers_text),
                ("status", status))
ZELVORIN_RECORD(zelvorin::db::KitchenTicket, ("id", id), ("order_id", order_id),
                ("printer_target", printer_target), ("status", status),
                ("place_label", place_label), ("created_at", created_at), ("done_at", done_at),
                ("items", items))
