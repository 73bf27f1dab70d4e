#pragma once
// Bringing orders into being and removing empty ones: a table's dine-in order (the open one when
// there is one), takeaway orders with their label and the day's call number, and cancelling an
// order that holds nothing.
//
// Each job has two layers. The outer operation is the body of an IPC command: it opens its own
// immediate transaction (db::WriteScope), resolves the acting staff member, calls the inner
// operation and commits; any failure rolls everything back. The inner operation works inside
// whatever transaction its caller holds, so module actions, guest, kiosk and delivery features
// can open or cancel an order as one step of a larger write; it leaves the rollback to that
// caller. All of them run on the caller's locked connection and answer the order as loaded after
// their last write.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/connection.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::ops {

// The longest customer label of a takeaway order, in Unicode scalar values after trimming.
inline constexpr std::size_t kMaxCustomerLabelChars = 40;

// Outer: the table's OPEN order, or a new one (see open_table_order).
db::OrderDetails open_or_get_order(db::Connection& connection, std::int64_t table_id,
                                   std::optional<std::int64_t> staff_id);
// Inner. An existing OPEN order is answered as it is, except that it takes the staff member when
// it has none; otherwise a new DINE_IN order is made, the table becomes OCCUPIED and
// ORDER_OPENED is written. "masa bulunamadı" for an unknown table.
db::OrderDetails open_table_order(db::Connection& connection, std::int64_t table_id,
                                  std::optional<std::int64_t> staff_id);
// The id of the table's OPEN order, if any. Writes nothing.
std::optional<std::int64_t> find_open_order_of_table(db::Connection& connection,
                                                     std::int64_t table_id);

// Outer: a new takeaway order (see insert_takeaway_order).
db::OrderDetails create_takeaway_order(db::Connection& connection,
                                       std::optional<std::string_view> customer_label,
                                       std::optional<std::int64_t> staff_id);
// Inner. The label is trimmed; a blank or absent one becomes "Gel-Al #" + the day's count + 1,
// one of more than kMaxCustomerLabelChars characters is refused ("müşteri etiketi çok uzun").
// Every takeaway order gets its call number: its place among the takeaway orders created since
// the start of the local day (21:00 UTC), whatever their status.
db::OrderDetails insert_takeaway_order(db::Connection& connection,
                                       std::optional<std::string_view> customer_label,
                                       std::optional<std::int64_t> staff_id);

// Outer: cancels an empty order (see cancel_order_if_empty).
db::OrderDetails cancel_empty_order(db::Connection& connection, std::int64_t order_id,
                                    std::optional<std::int64_t> staff_id);
// Inner. The order must be OPEN ("sipariş açık değil"), have nothing paid ("adisyonda tahsilat
// var, boşaltılamaz") and no line that is not VOID ("adisyonda ürün var, önce iptal et"). It
// becomes CANCELLED, its table (if any) EMPTY, and ORDER_CANCELLED is written with the staff id.
db::OrderDetails cancel_order_if_empty(db::Connection& connection, std::int64_t order_id,
                                       std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::ops
