#pragma once
// The customers module: customer accounts with their debt and points ledger (customer_actions,
// ledger), the account and gift-card tenders with the points of closed orders (tenders,
// account_actions) and gift cards (gift_cards). register_actions puts its module actions into the
// program's action table.

#include "core/actions.hpp"

namespace zelvorin::customers {

// customers, customer_card, save_customer, set_order_customer, redeem_points, collect_debt,
// gift_cards, sell_gift_card and gift_balance.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::customers
