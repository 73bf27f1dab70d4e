#pragma once
// The manager's view of what the business gave away: the loss report lists every void, comp,
// discount and refund of a date range with who did it and who approved it, summed per person;
// the alerts turn the same records into a short list of warnings against the thresholds the
// business keeps in its settings (alert_voids, alert_comp_kurus, alert_discount_pct; 0 switches
// an alert off). Both only read, inside the module runner's transaction on the locked
// connection; rights::register_actions (personnel_grants.hpp) registers them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::rights {

// The name of a record's member when it has none or one that is not among the staff.
inline constexpr std::string_view kSystemName = "Sistem";

// Every member, inactive ones too, as (id, name).
using StaffNames = std::vector<std::pair<std::int64_t, std::string>>;
StaffNames staff_names(db::Connection& connection);

// The DRAWER_OPENED records with from ≤ created_at < to: every manual opening of the drawer.
std::int64_t count_drawer_openings(db::Connection& connection, std::int64_t from, std::int64_t to);

// Action `loss_report`, payload `start`, `end`: {lines, people, sales_kurus}. The reports right
// ("rapor için yetkin yok") is checked before the dates are read.
nlohmann::json loss_report(db::Connection& connection, const modules::ActionContext& ctx);

// Action `alerts`, payload `start`, `end`: the list of {level, text} (comp alerts also
// amount_kurus) in the order voids, comps, large discounts, cancellations after the kitchen,
// drawer openings.
nlohmann::json alerts(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::rights
