#pragma once
// Sending an order's waiting lines to the kitchen: every chosen PENDING line becomes
// SENT_TO_KITCHEN and is written onto kitchen tickets, one ticket per course and station (BAR
// before KITCHEN, courses ascending), with one KITCHEN_SENT audit record for the send. A set-menu
// line goes out as its parts, each to its own station; a line whose station is NONE is marked
// sent without a ticket.
//
// Printing is not part of the send. After the commit the caller prints the order's tickets that
// have no PRINTED print job yet; the returned details carry the order id it needs for that.
// Runs on the caller's locked connection.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/connection.hpp"
#include "core/records/order_records.hpp"
#include "orders/orders.hpp"

namespace zelvorin::ops {

inline constexpr std::string_view kNothingToSend = "gönderilecek ürün yok";

// Sends the PENDING lines of the order, of every course or of the given one only, inside the
// caller's transaction, and answers the order as loaded afterwards. Refusals: "sipariş
// bulunamadı", "sipariş açık değil", "gönderilecek ürün yok" (nothing written yet), "kalem
// bulunamadı", "bilinmeyen değer: " for a station text, "adet taştı" for a set-menu part whose
// quantity overflows, and the place label's "adisyon bulunamadı" and "masa bulunamadı".
db::OrderDetails send_pending_to_kitchen(db::Connection& connection, std::int64_t order_id,
                                         std::optional<std::int64_t> course);

// The work of send_pending_to_kitchen for an order the caller has loaded and found OPEN: sends
// its PENDING lines (of the given course only, when one is given) and answers whether there was
// any. With none it writes nothing; the refusals are otherwise those above. `held`, when given,
// is every line of the order as it now stands in this transaction: the lines to send are chosen
// from it instead of read again, and the sent ones are marked SENT_TO_KITCHEN in it.
bool send_pending_lines(db::Connection& connection, const db::Order& order,
                        std::optional<std::int64_t> course, OrderLines* held);

// The body of the send_to_kitchen command: every course, in one write transaction of its own
// that rolls back on any failure.
db::OrderDetails send_to_kitchen(db::Connection& connection, std::int64_t order_id);

}  // namespace zelvorin::ops
