#pragma once
// The order lines of the menu module that the plain add command cannot make: a portion chosen from
// the product's portions, a weight typed in grams for a product sold by weight, and a code scanned
// at the counter (a product barcode, or a weighing scale's label with product number and weight).
// All of them end in add_order_line, which prices the line and hands it to the order-line
// operation; the guest and kiosk orders call it too.
//
// Everything runs on the caller's connection inside the caller's transaction (the module runner's
// for the two actions); nothing here opens or ends one.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/records/order_records.hpp"
#include "orders/order_add.hpp"

namespace zelvorin::menu {

inline constexpr std::int64_t kMinWeightGrams = 1;
inline constexpr std::int64_t kMaxWeightGrams = 100000;

// The weight as the line's portion name: whole kilograms, a comma, the remaining grams as three
// digits and " kg" (750 g gives "0,750 kg").
std::string weight_text(std::int64_t grams);

// Adds one line to the open order, priced from the portion, from the weight at the order's price
// per kilogram, or (a plain line) by the order-line operation itself. A portion line takes the
// portion's price unchanged. Refuses "ürün bulunamadı", "porsiyon ve gram birlikte seçilemez",
// "porsiyon bulunamadı", "tartılı ürün için ağırlık gir", "bu ürün tartıyla satılmıyor",
// "ağırlık 1 g ile 100 kg arasında olmalı" and everything the order-line operation refuses.
db::OrderDetails add_order_line(db::Connection& connection, std::int64_t order_id,
                                std::int64_t product_id, std::int64_t quantity,
                                const std::optional<std::string>& note,
                                const std::vector<std::int64_t>& modifier_ids,
                                std::optional<std::int64_t> portion_id,
                                std::optional<std::int64_t> grams);

// The checks add_order_line makes before it writes, for a line without a weight, in its order:
// the product's portion or its being sold by weight, then the line checks of the order-line
// operation (ops::check_new_line) for `order`. Reads only; answers the line as it would be made.
ops::CheckedLine check_order_line(db::Connection& connection, const db::Order& order,
                                  std::int64_t product_id,
                                  const std::vector<std::int64_t>& modifier_ids,
                                  std::optional<std::int64_t> portion_id);

// Action `add_line`: order_id, product_id, quantity (default 1), note, modifier_ids, portion_id
// and grams; answers the order result.
nlohmann::json add_line(db::Connection& connection, const modules::ActionContext& ctx);

// Action `scan`: finds the product of a scanned code (a scale label of 13 digits, else a barcode)
// and, when the payload names an order, adds one of it; answers the order result, or without an
// order {grams, product_id} and writes nothing.
nlohmann::json scan(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::menu

namespace zelvorin::menu_lines {

// Adds `add_line` and `scan` to the table.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::menu_lines
