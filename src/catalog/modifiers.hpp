#pragma once
// The management side of modifier groups and modifiers: saving a modifier, saving a group with its
// category links, and listing every group with its links and all its options for the management
// screen. Each operation runs on the connection of the locked Database, checks the management
// right first and opens its own transaction; both saves leave one audit record.
//
// Both saves keep one rule: a group that is required and linked to at least one category has at
// least one active modifier, so a product of such a category can always be ordered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/print_stock_records.hpp"

namespace zelvorin::modifiers {

// The longest name a group or a modifier may have, in Unicode scalar values.
inline constexpr std::size_t kMaxNameChars = 40;

// The largest price difference a modifier may carry, either way, in kuruş.
inline constexpr std::int64_t kMaxPriceDeltaKurus = 999999999;

// The name trimmed of Unicode white space at both ends. Nothing left fails with the label and
// " boş olamaz", more than kMaxNameChars characters with the label and " çok uzun".
std::string clean_name(std::string_view text, std::string_view label);

// One group with its category ids (ascending) and every modifier of it, active or not, by id.
// A group that does not exist fails with "varyant grubu bulunamadı".
db::ModifierGroupAdmin load_group(db::Connection& connection, std::int64_t group_id);

// The active modifiers of a group.
std::int64_t count_active_modifiers(db::Connection& connection, std::int64_t group_id);

// One modifier by id; a modifier that does not exist fails with "varyant bulunamadı".
db::ModifierAdmin load_modifier(db::Connection& connection, std::int64_t modifier_id);

// Adds a modifier (no id) to a group, or changes the name, price difference and active flag of
// one; a modifier never moves to another group. Answers the modifier as stored.
db::ModifierAdmin upsert_modifier(db::Connection& connection, std::optional<std::int64_t> id,
                                  std::int64_t group_id, std::string_view name,
                                  std::int64_t price_delta_kurus, bool is_active,
                                  std::optional<std::int64_t> staff_id);

// Adds a group (no id) or changes one, and replaces all its category links with the given
// categories (taken in any order, each at most once; an empty list unlinks the group). Answers
// the group as stored.
db::ModifierGroupAdmin upsert_modifier_group(db::Connection& connection,
                                             std::optional<std::int64_t> id, std::string_view name,
                                             bool is_multiple_choice, bool is_required,
                                             const std::vector<std::int64_t>& category_ids,
                                             std::optional<std::int64_t> staff_id);

// Every group by id, groups without links and inactive modifiers included, read in one read
// transaction.
std::vector<db::ModifierGroupAdmin> get_modifier_groups(db::Connection& connection,
                                                        std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::modifiers
