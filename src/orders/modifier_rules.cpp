/*
 * Decides which modifiers a line of a given category may carry, and lists the modifier groups that
 * category offers. The check first looks at the ids alone, then looks up each id, collecting its
 * name and price and counting the choices per group, and last compares the category's required
 * groups with those counts. It refuses by throwing, so a list that comes back has passed every
 * check. The listing reads the groups first and then the active modifiers of each one. Its command
 * form wraps those reads in a single read transaction.
 */
#include "orders/modifier_rules.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/error.hpp"
#include "core/transaction.hpp"

namespace zelvorin::ops {

std::vector<ChosenModifier> validate_line_modifiers(db::Connection& connection,
                                                    std::int64_t category_id,
                                                    const std::vector<std::int64_t>& modifier_ids) {
  // A repeated id is refused before anything is read, so the answer does not depend on whether
  // the repeated modifier exists.
  {
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t id : modifier_ids) {
      if (!seen.insert(id).second) throw db::invalid_input_error(kModifierChosenTwice);
    }
  }

  std::vector<ChosenModifier> chosen;
  chosen.reserve(modifier_ids.size());
  std::unordered_map<std::int64_t, std::int64_t> choices_per_group;
  for (const std::int64_t id : modifier_ids) {
    auto row = connection.prepare(
        "SELECT m.name, m.price_delta_kurus, m.group_id, g.is_multiple_choice,\n"
        "EXISTS(\n"
        "SELECT 1 FROM category_modifier_groups AS link\n"
        "WHERE link.category_id = ?2 AND link.modifier_group_id = m.group_id\n"
        "),\n"
        "m.is_active\n"
        "FROM modifiers AS m\n"
        "INNER JOIN modifier_groups AS g ON g.id = m.group_id\n"
        "WHERE m.id = ?1");
    row.bind_all(id, category_id);
    // The inner join drops a modifier whose group row is missing, so both cases end here with the
    // same refusal.
    if (!row.step()) throw db::not_found_error(kModifierNotFound);
    if (!row.flag(4)) throw db::refused_error(kModifierNotInCategory);
    if (!row.flag(5)) throw db::refused_error(kModifierInactive);
    const std::int64_t group_id = row.int64(2);
    // The count includes the present choice. Two ids from one single-choice group give 1 and then
    // 2, so the second is refused, while a multiple-choice group may go on counting.
    const std::int64_t choices = ++choices_per_group[group_id];
    if (!row.flag(3) && choices > 1) throw db::refused_error(kSingleChoiceGroup);
    chosen.push_back(ChosenModifier{id, row.text(0), row.int64(1)});
  }

  // A required group counts only while it has something to choose; one whose modifiers are all
  // inactive must not make the product impossible to order.
  connection.for_each_row(
      "SELECT modifier_group_id FROM category_modifier_groups AS link\n"
      "INNER JOIN modifier_groups AS g ON g.id = link.modifier_group_id\n"
      "WHERE link.category_id = ?1 AND g.is_required = 1\n"
      "AND EXISTS (\n"
      "SELECT 1 FROM modifiers AS m\n"
      "WHERE m.group_id = g.id AND m.is_active = 1\n"
      ")",
      [&](const db::Statement& row) {
        // Each accepted modifier has left a key for its group in the map, and count() looks
        // without adding one. With choices in groups 3 and 5 and required groups 3 and 7, group 3
        // passes and group 7 throws.
        if (choices_per_group.count(row.int64(0)) == 0) {
          throw db::refused_error(kRequiredModifierMissing);
        }
      },
      category_id);
  return chosen;
}

std::vector<db::ModifierGroup> load_category_modifier_groups(db::Connection& connection,
                                                             std::int64_t category_id) {
  // Asked separately because an unknown category and a category without linked groups would both
  // give an empty list below.
  if (!connection.query_optional_int64("SELECT id FROM categories WHERE id = ?1", category_id)) {
    throw db::not_found_error(kCategoryNotFound);
  }

  std::vector<db::ModifierGroup> groups;
  connection.for_each_row(
      "SELECT g.id, g.name, g.is_multiple_choice, g.is_required\n"
      "FROM modifier_groups AS g\n"
      "INNER JOIN category_modifier_groups AS link ON link.modifier_group_id = g.id\n"
      "WHERE link.category_id = ?1\n"
      "ORDER BY g.id",
      [&](const db::Statement& row) {
        db::ModifierGroup group;
        group.id = row.int64(0);
        group.name = row.text(1);
        group.is_multiple_choice = row.flag(2);
        group.is_required = row.flag(3);
        groups.push_back(std::move(group));
      },
      category_id);

  std::vector<db::ModifierGroup> offered;
  offered.reserve(groups.size());
  // Walking the groups as they were read keeps the answer in group id order. The query fills the
  // group in place, so the test for emptiness has to come after it and before the move.
  for (db::ModifierGroup& group : groups) {
    connection.for_each_row(
        "SELECT id, group_id, name, price_delta_kurus\n"
        "FROM modifiers WHERE group_id = ?1 AND is_active = 1 ORDER BY id",
        [&](const db::Statement& row) {
          group.modifiers.push_back(
              db::Modifier{row.int64(0), row.int64(1), row.text(2), row.int64(3)});
        },
        group.id);
    // A group with nothing to choose would only show an empty dialog.
    if (!group.modifiers.empty()) offered.push_back(std::move(group));
  }
  return offered;
}

std::vector<db::ModifierGroup> get_modifiers_for_category(db::Connection& connection,
                                                          std::int64_t category_id) {
  // One transaction covers the category check, the groups and their modifiers, so that all of them
  // are read from the same state of the database.
  db::ReadScope scope(connection);
  std::vector<db::ModifierGroup> groups = load_category_modifier_groups(connection, category_id);
  scope.commit();
  return groups;
}

}  // namespace zelvorin::ops
