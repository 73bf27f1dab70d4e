/*
 * Maps action names to handler functions: combo, campaigns and tips go in through add_read_only
 * and the others through add, so a handler that starts to write has to change its registration
 * too.
 */
#include "catalog/pricing.hpp"

#include <nlohmann/json.hpp>

#include "catalog/pricing_tips.hpp"

namespace zelvorin::pricing {

void register_actions(modules::ActionTable& table) {
  table.add("save_combo", save_combo);
  table.add_read_only("combo", combo);
  table.add("save_campaign", save_campaign);
  table.add_read_only("campaigns", campaigns);
  table.add("discount_percent", discount_percent);
  table.add("set_course", set_course);
  table.add("send_course", send_course);
  // A cash payment opens the drawer once the payment is committed.
  table.add("pay", pay, modules::AfterCommit::DrawerAfterPayment);
  table.add("add_tip", add_tip);
  table.add_read_only("tips", tips);
  table.add("pay_tips", pay_tips);
}

}  // namespace zelvorin::pricing
