#pragma once
// The pricing module: set menus with their line components, line stock and unit costs
// (pricing_combos.hpp), and campaigns (pricing_campaigns.hpp). The order operations call the line
// and campaign functions inside their own immediate transaction; the module actions reach the
// rest through the dispatcher's table.

#include "catalog/pricing_campaigns.hpp"
#include "catalog/pricing_combos.hpp"
#include "core/actions.hpp"

namespace zelvorin::pricing {

// Adds the pricing actions to the table: set menus and campaigns (`save_combo`, `combo`,
// `save_campaign`, `campaigns`) and the counter actions (`discount_percent`, `set_course`,
// `send_course`, `pay`, `add_tip`, `tips`, `pay_tips`).
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::pricing
