#include "catalog/pricing.hpp"

#include <nlohmann/json.hpp>

#include "catalog/pricing_tips.hpp"

namespace zelvorin::pricing {

void register_actions(modules::ActionTable& table) {
  using modules::amount_key;
  using modules::int_key;
  using modules::opt_int_key;
  using modules::text_key;
  table.add_shape(
      {"TipOwed", {{"name", "text"}, {"staff_id", "integer"}, {"unpaid_kurus", "integer"}}});
  table.add(
      "save_combo", save_combo,
      {{int_key("product_id"), modules::list_key("lines", "{product_id: integer, qty: integer}")},
       0,
       "json[]"});
  table.add_read_only("combo", combo, {{int_key("product_id")}, {}, "json[]"});
  table.add(
      "save_campaign", save_campaign,
      {{modules::required_text_key("name"), modules::choice_key("kind", {"PERCENT", "BUY_GET"}),
        modules::choice_key("scope", {"ALL", "CATEGORY", "PRODUCT"}), int_key("buy_qty"),
        int_key("get_qty"), int_key("percent"), int_key("target_id"), int_key("days_mask"),
        int_key("start_minute"), int_key("end_minute"), text_key("start_date"),
        text_key("end_date"), modules::opt_amount_key("min_total_kurus"),
        modules::flag_key("is_active"), opt_int_key("id")},
       0,
       "json[]"});
  table.add_read_only("campaigns", campaigns, {{}, {}, "json[]"});
  // The cashier's discount asks its right (or a manager's PIN) once the order is known.
  table.add("discount_percent", discount_percent,
            {{int_key("percent"), int_key("order_id")}, 2, "OrderResult"});
  table.add("set_course", set_course, {{int_key("item_id"), int_key("course")}, {}, "OrderResult"});
  table.add("send_course", send_course,
            {{int_key("order_id"), opt_int_key("course")}, {}, "OrderResult"});
  // A cash payment opens the drawer once the payment is committed.
  table.add(
      "pay", pay,
      {{text_key("method"), int_key("order_id"), amount_key("amount_kurus"), text_key("gift_code")},
       0,
       "PayResult"},
      modules::AfterCommit::DrawerAfterPayment);
  table.add("add_tip", add_tip,
            {{int_key("order_id"), modules::choice_key("method", {"CASH", "CARD"}),
              amount_key("amount_kurus")},
             {},
             "nothing"});
  table.add_read_only("tips", tips, {{}, 0, "TipOwed[]"});
  table.add("pay_tips", pay_tips, {{int_key("staff_id")}, 0, "TipOwed[]"});
}

}  // namespace zelvorin::pricing
