#include "orders/print/print_after.hpp"

#include "orders/order_adjust.hpp"
#include "orders/print/documents_print.hpp"

namespace zelvorin::db {

void print_tickets_after_command(Database& database, const OrderDetails& outcome) noexcept {
  if (!ops::prints_new_tickets_after(outcome)) return;
  try {
    print::print_new_kitchen_tickets(database, outcome.order.id,
                                     modules::TicketSelection::WithoutAnyJob);
  } catch (...) {
    // The command has already committed and answered; printing is a courtesy after it, so no
    // failure of it, ours or not, may reach the command's result.
  }
}

}  // namespace zelvorin::db
