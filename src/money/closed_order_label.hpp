#pragma once
// How a closed order is named in the closed-order history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvorin::db {

// "Zone · Table" when both names are known, else the table's name, else "Masa {id}" for a table
// id, else "Adisyon {order id}". A zone name alone is never used.
std::string closed_order_label(std::optional<std::string_view> zone_name,
                               std::optional<std::string_view> table_name,
                               std::optional<std::int64_t> table_id, std::int64_t order_id);

}  // namespace zelvorin::db
