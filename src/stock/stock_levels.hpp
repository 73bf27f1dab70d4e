#pragma once
// Minimum stock levels and the stock-level list of the stock screens: one row per tracked,
// active product and per active ingredient with its stock, its minimum and whether it is low,
// the low rows first. The reorder suggestion reads the same minimum columns.
//
// Both operations run on the caller's connection while the caller holds the database lock, and
// check the acting member's rights first (as the other stock management operations do).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::alerts {

// The two stock item kinds, exactly so (upper case), wherever an item kind travels.
inline constexpr std::string_view kKindProduct = "PRODUCT";
inline constexpr std::string_view kKindIngredient = "INGREDIENT";
// The unit a product's stock is counted in.
inline constexpr std::string_view kProductUnit = "adet";

// Stores the minimum level of a tracked product or of an ingredient (inactive ones too). A
// minimum of 0 means none. Refusals: "kritik sınır negatif olamaz", "stok türü geçersiz" for a
// kind other than kKindProduct or kKindIngredient, "bu üründe stok takibi kapalı", "stok kalemi
// bulunamadı".
void set_min_stock(db::Connection& connection, std::string_view kind, std::int64_t id,
                   std::int64_t min_qty, std::optional<std::int64_t> staff_id);

// Tracked active products, then active ingredients, each group in id order, then stable-sorted
// by stock_level_before.
std::vector<db::StockLevel> get_stock_levels(db::Connection& connection,
                                             std::optional<std::int64_t> staff_id);

// The key the list's names are compared by: the name lower-cased by the language-neutral
// Unicode rules (a capital I becomes a dotted small i), as UTF-8. Bytes that are not UTF-8
// become U+FFFD.
std::string name_sort_key(std::string_view name);

// Whether a sorts before b: a low row before one that is not; between rows equal in `low`, the
// name keys compared byte by byte, a prefix first. Rows equal on both keys are not ordered.
bool stock_level_before(const db::StockLevel& a, const db::StockLevel& b);

}  // namespace zelvorin::alerts
