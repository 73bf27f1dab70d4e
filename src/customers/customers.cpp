/*
 * Binds the action names of the customer, account and gift-card features to their handlers, so
 * adding or renaming an action means changing this table; customers and customer_card are
 * registered read-only because their handlers write nothing.
 */
#include "customers/customers.hpp"

#include <nlohmann/json.hpp>

#include "customers/account_actions.hpp"
#include "customers/customer_actions.hpp"
#include "customers/gift_cards.hpp"

namespace zelvorin::customers {

void register_actions(modules::ActionTable& table) {
  table.add_read_only("customers", list_customers);
  table.add_read_only("customer_card", customer_card);
  table.add("save_customer", save_customer);
  table.add("set_order_customer", set_order_customer);
  table.add("redeem_points", redeem_points);
  table.add("collect_debt", collect_debt);
  table.add_read_only("gift_cards", gift_cards);
  table.add("sell_gift_card", sell_gift_card);
  table.add_read_only("gift_balance", gift_balance);
}

}  // namespace zelvorin::customers
