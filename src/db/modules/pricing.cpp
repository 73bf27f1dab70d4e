/*
 * Registers the four combo and campaign actions, each to run inside the module runner's immediate
 * transaction.
 */
#include "db/modules/pricing.hpp"

#include <nlohmann/json.hpp>

namespace zelvorin::pricing {

void register_actions(modules::ActionTable& table) {
  table.add("save_combo", save_combo);
  table.add("combo", combo);
  table.add("save_campaign", save_campaign);
  table.add("campaigns", campaigns);
}

}  // namespace zelvorin::pricing
