#pragma once
// The menu module's product extras: a barcode for the scanner, a scale code for weighing-scale
// labels, the weighed flag (the price is then the price of one kilogram), up to six portions
// with their own prices and stock shares, and channel prices for takeaway, delivery and each
// delivery platform. It also owns channel_price(), the rule that picks a product's price for an
// order.
//
// Everything runs on the caller's connection inside the caller's transaction (the module runner's
// for the actions, the order operation's for channel_price). A save writes as it validates; its
// refusal relies on the runner's rollback to take back the deletes before it.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::db {
struct Order;
}  // namespace zelvorin::db

namespace zelvorin::menu {

// The channels a channel price may name, compared exactly (case-sensitive).
inline constexpr std::array<std::string_view, 6> kPriceChannels = {
    "TAKEAWAY", "DELIVERY", "YEMEKSEPETI", "GETIR", "TRENDYOL", "MIGROS"};

// Follows a cleaned barcode or scale code that another product already has.
inline constexpr std::string_view kCodeTaken = " başka üründe kayıtlı";

inline constexpr std::size_t kMaxPortions = 6;
inline constexpr std::int64_t kMaxPortionPriceKurus = 100000000;
inline constexpr std::int64_t kMaxChannelPriceKurus = 100000000;

// Action `save_product_extras` (not for waiters): replaces the product's codes, weighed flag,
// portions and channel prices as a whole and answers its extras.
nlohmann::json save_product_extras(db::Connection& connection, const modules::ActionContext& ctx);
// Action `product_extras`: {barcode, channel_prices, image, is_imaged, is_weighed, portions,
// product_id, scale_code} of one product.
nlohmann::json product_extras(db::Connection& connection, const modules::ActionContext& ctx);
// Action `portions`: the portions of active products, then one pseudo-portion (id null,
// is_weighed true, the price per kilogram) per active weighed product.
nlohmann::json portions(db::Connection& connection, const modules::ActionContext& ctx);

// The price of the product on the order: the default for a dine-in order; for a takeaway order
// the first channel price found along the channels its delivery (or the lack of one) names, else
// the default. Fails only with a database error.
std::int64_t channel_price(db::Connection& connection, const db::Order& order,
                           std::int64_t product_id, std::int64_t default_price);

// Adds the menu module's actions to the table: `save_product_extras`, `product_extras` and
// `portions` above, `save_image` (menu_images.hpp), `translations` and `save_translations`
// (translations.hpp), and the self-locking `publish_menu`, `menu_source` and `import_menu`
// (menu_share.hpp).
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::menu
