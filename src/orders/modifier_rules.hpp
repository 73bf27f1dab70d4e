#pragma once
// The modifier rules of an order line: which modifiers may be put on a line of a product of a
// given category, checked the same way when a line is added and when a pending line's modifiers
// change. Also the list of modifier groups a category offers, which the order screen reads to
// build its choice dialog and the menu export reads for its groups. Everything runs on the
// caller's locked connection; only get_modifiers_for_category opens a transaction of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/records/floor_records.hpp"

namespace zelvorin::ops {

// The refusals of the modifier rules, in the order the rules apply them.
inline constexpr std::string_view kModifierChosenTwice = "aynı varyant iki kez seçildi";
inline constexpr std::string_view kModifierNotFound = "varyant bulunamadı";
inline constexpr std::string_view kModifierNotInCategory = "varyant bu kategoriye ait değil";
inline constexpr std::string_view kModifierInactive = "varyant satışta değil";
inline constexpr std::string_view kSingleChoiceGroup = "bu gruptan tek seçim yapılabilir";
inline constexpr std::string_view kRequiredModifierMissing = "zorunlu varyant seçilmedi";
inline constexpr std::string_view kCategoryNotFound = "kategori bulunamadı";

// One modifier accepted for a line: its id with the name and price change it has at this moment,
// which the line copies so that later catalogue edits leave the line alone.
struct ChosenModifier {
  std::int64_t modifier_id = 0;
  std::string name;
  std::int64_t price_delta_kurus = 0;
};

// Checks the chosen modifier ids against the groups the category offers and answers them, in
// the order given, as ChosenModifier. The checks, in this order: an id given twice anywhere
// (before anything is read); then per id, in the order given, a missing modifier or group, a
// group the category does not offer, an inactive modifier, a second choice in a single-choice
// group; finally a required group (one with at least one active modifier) left without a choice.
// An empty list is valid unless such a required group exists. Inside the caller's transaction;
// reads only.
std::vector<ChosenModifier> validate_line_modifiers(db::Connection& connection,
                                                    std::int64_t category_id,
                                                    const std::vector<std::int64_t>& modifier_ids);

// The groups a category offers, by group id, each with its active modifiers by id; a group
// without an active modifier is left out. An unknown category fails with "kategori bulunamadı".
// Inside the caller's transaction.
std::vector<db::ModifierGroup> load_category_modifier_groups(db::Connection& connection,
                                                             std::int64_t category_id);

// The same list, read inside one deferred transaction of its own; the body of the command
// get_modifiers_for_category.
std::vector<db::ModifierGroup> get_modifiers_for_category(db::Connection& connection,
                                                          std::int64_t category_id);

}  // namespace zelvorin::ops
