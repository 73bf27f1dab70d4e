#pragma once
// The printing step after an order command whose answer may ask for kitchen tickets (a discount,
// comp or void of a line, from the window or the LAN; the command table runs it after each):
// once the command has committed, an answered order that is CLOSED has its never-printed kitchen
// tickets printed. Call it while holding neither the Database lock
// nor a transaction; it locks the handle only for its own database steps. Any thread may call it.

#include "core/database.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::db {

// Prints the order's kitchen tickets that no print job references, in ascending id order, when
// the command's answered order asks for it. Every failure is dropped: the command's result never
// changes because of printing.
void print_tickets_after_command(Database& database, const OrderDetails& outcome) noexcept;

}  // namespace zelvorin::db
