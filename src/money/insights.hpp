#pragma once
// The manager's insight screens: how fast the kitchen and the bar finish their tickets, the menu
// sorted into the four menu-engineering classes, the weekday-by-hour grid of sales, and the
// orders and takings to expect over the next seven days.
//
// All four only read, and run in the module runner's read transaction on a reader, beside the
// writer. A long period's preparation times and menu analysis read their slices at once on
// readers of their own that all see the last commit (money/report_readers.hpp): once its right is
// checked, neither action reads anything else.
// Each checks the report right ("rapor için yetkin yok") before reading anything and writes no
// audit record. Sums and products of amounts are taken in 128 bits and a result that
// does not fit 64 bits is held at the nearest 64-bit limit, since these screens have no overflow
// message of their own.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::insights {

// 0 for Monday up to 6 for Sunday: the local (UTC+3) weekday of the instant, with floor division
// so that instants before 1970 fall on their right day too.
std::int64_t weekday_of(std::int64_t unix_seconds);
// 0 to 23: the local hour of the instant, with a non-negative remainder.
std::int64_t hour_of(std::int64_t unix_seconds);
// The start of the local day that holds the instant.
std::int64_t local_day_start(std::int64_t unix_seconds);

// "Bar" for the printer target "BAR" exactly, "Mutfak" for anything else.
std::string station_label(std::string_view printer_target);

// Payload `start`, `end`; result {products, stations}.
nlohmann::json prep_times(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`; result {average_margin_kurus, average_sold, items, popular_line},
// without `popular_line` when nothing was sold.
nlohmann::json menu_engineering(db::Connection& connection, const modules::ActionContext& ctx);
// Payload `start`, `end`; result {grid}: 7 weekday rows (Monday first) of 24 hour cells, each
// {orders, sales_kurus}, of the closed orders by the time they were opened.
nlohmann::json heatmap(db::Connection& connection, const modules::ActionContext& ctx);
// No payload; result {days, tomorrow_products}: today and the six days after it, each the
// weighted average of the same weekday over the last four weeks (4 for last week down to 1,
// weeks without orders left out), and the products sold on tomorrow's weekday in those weeks.
nlohmann::json forecast(db::Connection& connection, const modules::ActionContext& ctx);

void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::insights
