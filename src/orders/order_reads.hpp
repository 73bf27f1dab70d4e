#pragma once
// The reads behind the order screens before an order is picked: the floor plan with the figures
// of each table's open order, the menu of products on sale, and every open takeaway order in
// full. Each runs on the caller's locked connection in one read transaction of its own, so all
// its queries see a single snapshot even while another connection writes to the file; none of
// them writes.

#include <vector>

#include "core/connection.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::ops {

// Zones by sort_order, then id; each zone's tables by id. Refuses the whole floor when two OPEN
// orders share a table ("masada birden fazla açık sipariş var") or a table names a missing zone
// ("masa bilinmeyen salona bağlı").
std::vector<db::ZoneWithTables> get_zones_with_tables(db::Connection& connection);

// Categories by sort_order, then id, each with its active products by id.
std::vector<db::Category> get_menu(db::Connection& connection);

// Every OPEN takeaway order by id, fully loaded.
std::vector<db::OrderDetails> get_open_takeaway_orders(db::Connection& connection);

}  // namespace zelvorin::ops
