#pragma once
// The costing module: the money side of stock. This header holds what its areas share, the
// stock-item operations that work on an ingredient or a product alike (the counts and waste of
// costing_counts.hpp, the purchases of costing_purchases.hpp, and the stock plan and the
// expenses and profit report build on them), the module's rights check and its registration.
//
// Everything runs on the caller's connection inside the module runner's immediate transaction,
// with the database lock held; nothing here begins or ends a transaction, so any refusal lets the
// runner roll the whole action back.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::costing {

inline constexpr std::string_view kItemKindInvalid = "item_kind geçersiz";
// Every refusal of the costing rights check that names no member problem.
inline constexpr std::string_view kCostingDenied = "bu işlem için yetkin yok";

// The two kinds of stock item: a row of `ingredients` or a row of `products`.
enum class ItemKind { Ingredient, Product };

// "PRODUCT" or "INGREDIENT", as stored in item_kind columns.
std::string_view spelling(ItemKind kind);
// The internal rule for a stored kind: exactly "PRODUCT" is a product, any other text an
// ingredient.
ItemKind item_kind_of_stored(std::string_view text);

// The `item_kind` of a JSON object, which must be exactly the string "INGREDIENT" or "PRODUCT";
// anything else, a missing key and a value that is no object fail with "item_kind geçersiz".
ItemKind read_item_kind(const nlohmann::json& object);
// The same of the value itself (nothing when absent).
ItemKind item_kind_of(const nlohmann::json* value);

// One stock item as the costing module sees it. A product's unit is always "adet" and it is
// tracked when its track_stock flag is set; an ingredient is always tracked.
struct StockItem {
  std::string name;
  std::string unit;
  std::int64_t stock_qty = 0;
  std::int64_t avg_cost_milli = 0;
  bool is_tracked = false;
};

// The item whatever its active flag; "stok kalemi bulunamadı" when no row has that id.
StockItem load_stock_item(db::Connection& connection, ItemKind kind, std::int64_t item_id);

// Adds `delta` to the item's stock and writes its move (stock_moves for a product,
// ingredient_moves for an ingredient) with the reason code, stamped now. A sum outside the
// 64-bit range fails with "tutar taştı", a stock below 0 with the item's name followed by
// " stoğu yetersiz". The tracking flag is the caller's business.
void change_item_stock(db::Connection& connection, ItemKind kind, std::int64_t item_id,
                       std::int64_t delta, std::string_view reason,
                       std::optional<std::int64_t> staff_id);

// Stores a new moving-average cost on the item's row.
void set_average_cost(db::Connection& connection, ItemKind kind, std::int64_t item_id,
                      std::int64_t avg_cost_milli);

// The kinds of stock_adjustments rows.
enum class AdjustmentKind { Count, Waste };

// Books one valued stock change: the item's current name and unit are copied into the row,
// stamped now. Rows are only ever inserted.
void insert_adjustment(db::Connection& connection, AdjustmentKind kind, ItemKind item_kind,
                       std::int64_t item_id, std::int64_t delta, std::int64_t cost_kurus,
                       std::string_view reason, std::optional<std::int64_t> staff_id);

// The rights check of every costing action: an active ADMIN or CASHIER passes; no member and a
// WAITER are refused with "bu işlem için yetkin yok", an unknown member with "personel
// bulunamadı", an inactive one with "personel pasif". No permission grant widens it.
void require_costing(db::Connection& connection, std::optional<std::int64_t> staff_id);

// Adds the costing actions of stock items and purchases to the table: `stock_items`,
// `record_count`, `record_waste`, `adjustments`, `suppliers`, `save_supplier`, `save_purchase`,
// `cancel_purchase`, `purchases`, `pay_supplier`.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::costing
