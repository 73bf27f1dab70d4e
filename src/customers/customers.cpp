#include "customers/customers.hpp"

#include <nlohmann/json.hpp>

#include "customers/account_actions.hpp"
#include "customers/customer_actions.hpp"
#include "customers/gift_cards.hpp"

namespace zelvorin::customers {

void register_actions(modules::ActionTable& table) {
  using modules::amount_key;
  using modules::int_key;
  using modules::text_key;
  const std::vector<std::string_view> cash_or_card = {"CASH", "CARD"};
  table.add_shape({"GiftCard",
                   {{"id", "integer"},
                    {"code", "text"},
                    {"balance_kurus", "integer"},
                    {"note", "text"},
                    {"created_at", "integer"}}});
  table.add_read_only("customers", list_customers,
                      {{text_key("search"), modules::flag_key("all")}, {}, "json[]"});
  table.add_read_only("customer_card", customer_card, {{int_key("id")}, {}, "json"});
  // Archiving an existing customer asks its right once everything else is read.
  table.add("save_customer", save_customer,
            {{modules::required_text_key("name"), text_key("phone"), text_key("tax_no"),
              modules::opt_amount_key("credit_limit_kurus"), modules::opt_int_key("id"),
              text_key("address"), text_key("note"), text_key("tax_office"), text_key("email"),
              text_key("birth_date"), modules::flag_key("archived")},
             11,
             "json"});
  table.add("set_order_customer", set_order_customer,
            {{int_key("order_id"), modules::opt_int_key("customer_id")}, {}, "OrderResult"});
  table.add("redeem_points", redeem_points,
            {{int_key("order_id"), amount_key("amount_kurus")}, {}, "OrderResult"});
  table.add("collect_debt", collect_debt,
            {{int_key("customer_id"), amount_key("amount_kurus"),
              modules::choice_key("method", cash_or_card)},
             0,
             "json"});
  table.add_read_only("gift_cards", gift_cards, {{}, 0, "GiftCard[]"});
  table.add("sell_gift_card", sell_gift_card,
            {{amount_key("amount_kurus"), modules::choice_key("method", cash_or_card),
              text_key("note"), text_key("code")},
             0,
             "GiftCard"});
  table.add_read_only("gift_balance", gift_balance,
                      {{text_key("code")}, {}, "{balance_kurus: integer}"});
}

}  // namespace zelvorin::customers
