#pragma once
// Small single-row lookups shared by restore, platform order import, ingredient receipts and branch
// transfers. Each runs one fixed statement and answers its first column as an integer; a lookup
// that may find no row says so in its result, and the caller gives its own text for that.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::restore {
// Active administrators; a backup without one is refused.
std::int64_t count_active_admins(db::Connection& connection);
}  // namespace zelvorin::restore

namespace zelvorin::delivery {
// The order imported before under this channel and platform order number, if any.
std::optional<std::int64_t> find_order_by_external_no(db::Connection& connection,
                                                      std::string_view channel,
                                                      std::string_view external_no);
// A modifier of that exact name in any group linked to the product's category, if any.
std::optional<std::int64_t> match_modifier(db::Connection& connection, std::int64_t product_id,
                                           std::string_view modifier_name);
// An active product with the platform's code (when not empty) or that exact name; the coded one
// first, then the lowest id. Nothing when no active product matches.
std::optional<std::int64_t> match_product(db::Connection& connection,
                                          std::string_view external_code, std::string_view name);
}  // namespace zelvorin::delivery

namespace zelvorin::recipe {
// The ingredient's stock; nothing when there is no such ingredient.
std::optional<std::int64_t> ingredient_stock(db::Connection& connection,
                                             std::int64_t ingredient_id);
}  // namespace zelvorin::recipe

namespace zelvorin::stockplan {
// Above 0 when the transfer was accepted before.
std::int64_t transfer_already_received(db::Connection& connection, std::string_view transfer_id);
}  // namespace zelvorin::stockplan
