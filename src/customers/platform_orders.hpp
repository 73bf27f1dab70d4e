#pragma once
// Orders of the online delivery platforms, posted by an outside bridge to the LAN server. Each
// post becomes a takeaway order with its delivery row (channel and the platform's order number),
// its lines matched to the catalogue by the product's platform code or name and its modifiers by
// name; a post that repeats an imported order is answered with that order and writes nothing.
// The import prints nothing and sends nothing to the kitchen: staff take the order on from the
// deliveries screen.
//
// import_platform_order locks the handle it is given (the LAN server's own) for its whole run, so
// any thread may call it; it must not be called while the caller holds that lock.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::delivery {

inline constexpr std::string_view kPlatformKeyInvalid = "platform anahtarı geçersiz";

// The most lines one platform order may carry.
inline constexpr std::size_t kMaxPlatformItems = 100;

// The lookups of the import, each one fixed statement on the caller's connection inside its
// transaction. The order imported before under this channel and platform order number, if any.
std::optional<std::int64_t> find_order_by_external_no(db::Connection& connection,
                                                      std::string_view channel,
                                                      std::string_view external_no);
// A modifier of that exact name in any group linked to the product's category, inactive ones
// included; the database's first row when several match. Nothing when none does.
std::optional<std::int64_t> match_modifier(db::Connection& connection, std::int64_t product_id,
                                           std::string_view modifier_name);
// An active product with the platform's code (when not empty) or that exact name; the coded one
// first, then the lowest id. Nothing when no active product matches.
std::optional<std::int64_t> match_product(db::Connection& connection,
                                          std::string_view external_code, std::string_view name);

// Checks the key against the setting platform_key (an unset setting refuses every post), then the
// body, and imports it in one immediate transaction: {"duplicate": false, "order_id",
// "total_kurus"} for a new order, {"duplicate": true, "order_id"} for one imported before. Every
// refusal is a DbError and leaves the database as it was.
nlohmann::json import_platform_order(db::Database& database, std::string_view key,
                                     const nlohmann::json& body);

}  // namespace zelvorin::delivery
