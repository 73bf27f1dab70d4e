/*
 * Checks, stores and reloads modifier groups and their options. Each save goes through a fixed
 * order: the staff check, the argument checks that need no query, then a write scope that holds
 * the lookups, the write, the test for required groups, the audit row and a re-read. The commit
 * comes last, so an error at any earlier step leaves before it. The rule for required groups
 * depends on options, links and the group's own flag, so each save tests it from its own side
 * through count_active_modifiers.
 */
#include "catalog/modifiers.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "catalog/catalog.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/records/record.hpp"
#include "core/transaction.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::modifiers {
namespace {

constexpr std::string_view kModifierLabel = "varyant adı";
constexpr std::string_view kGroupLabel = "grup adı";
constexpr std::string_view kPriceOutOfRange = "varyant fiyatı sınırın dışında";
constexpr std::string_view kGroupNotFound = "varyant grubu bulunamadı";
constexpr std::string_view kModifierNotFound = "varyant bulunamadı";
constexpr std::string_view kModifierMoved = "varyant başka gruba taşınamaz";
constexpr std::string_view kLastActiveOption = "zorunlu grubun son satıştaki seçeneği kapatılamaz";
constexpr std::string_view kCategoryInvalid = "kategori geçersiz";
constexpr std::string_view kCategoryTwice = "aynı kategori iki kez seçildi";
constexpr std::string_view kCategoryNotFound = "kategori bulunamadı";
constexpr std::string_view kRequiredGroupNeedsOption =
    "zorunlu grubun bağlı kategoride satışta seçeneği olmalı";

// The two modifier codes are written by their own statement rather than the shared writer: they
// never carry an approver, so the column is left out altogether.
void insert_audit(db::Connection& connection, std::string_view action, std::string_view entity_type,
                  std::int64_t entity_id, const nlohmann::json& details,
                  std::optional<std::int64_t> staff_id) {
  // Both callers run this inside their open write scope, so the audit row is committed together
  // with the change it describes.
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      action, entity_type, entity_id, db::json_text(details), db::now_unix_seconds(), staff_id);
}

// Validates the ids in the order given, so the first fault in the caller's list is the one
// reported, and answers them sorted.
std::vector<std::int64_t> checked_category_ids(const std::vector<std::int64_t>& category_ids) {
  // The set finds a repeated id without sorting first, which would lose the caller's order. For
  // {5, 0, 5} the 0 is reported as invalid; for {5, 5, 0} the repeated 5 is reported.
  std::unordered_set<std::int64_t> seen;
  for (const std::int64_t id : category_ids) {
    if (id <= 0) throw db::invalid_input_error(kCategoryInvalid);
    if (!seen.insert(id).second) throw db::invalid_input_error(kCategoryTwice);
  }
  // The sorted copy makes the link inserts and the audit details the same for the same set of
  // categories: {7, 2} and {2, 7} both give {2, 7}.
  std::vector<std::int64_t> sorted = category_ids;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Columns are read by position, so every SELECT that feeds this function has to list id, group_id,
// name, price_delta_kurus and is_active in that order.
db::ModifierAdmin modifier_from_row(const db::Statement& row) {
  db::ModifierAdmin modifier;
  modifier.id = row.int64(0);
  modifier.group_id = row.int64(1);
  modifier.name = row.text(2);
  modifier.price_delta_kurus = row.int64(3);
  modifier.is_active = row.flag(4);
  return modifier;
}

}  // namespace

std::string clean_name(std::string_view text, std::string_view label) {
  return admin::clean_name(text, kMaxNameChars, label);
}

db::ModifierGroupAdmin load_group(db::Connection& connection, std::int64_t group_id) {
  db::ModifierGroupAdmin group;
  group.id = group_id;
  {
    auto stmt = connection.prepare(
        "SELECT name, is_multiple_choice, is_required FROM modifier_groups WHERE id = ?1");
    stmt.bind_all(group_id);
    // The id comes from the argument, so this step is also the proof that the group exists. The
    // two list queries below could not tell an unknown group from an empty one.
    if (!stmt.step()) throw db::not_found_error(kGroupNotFound);
    group.name = stmt.text(0);
    group.is_multiple_choice = stmt.flag(1);
    group.is_required = stmt.flag(2);
  }
  // A group without links leaves category_ids empty, which is a normal state and not an error. The
  // same holds for a group without modifiers.
  connection.for_each_row(
      "SELECT category_id FROM category_modifier_groups WHERE modifier_group_id = ?1\n"
      "ORDER BY category_id",
      [&](const db::Statement& row) { group.category_ids.push_back(row.int64(0)); }, group_id);
  connection.for_each_row(
      "SELECT id, group_id, name, price_delta_kurus, is_active FROM modifiers WHERE group_id = ?1\n"
      "ORDER BY id",
      [&](const db::Statement& row) { group.modifiers.push_back(modifier_from_row(row)); },
      group_id);
  return group;
}

std::int64_t count_active_modifiers(db::Connection& connection, std::int64_t group_id) {
  // COUNT gives a row even when nothing matches, so an unknown group answers 0 here and does not
  // fail.
  return connection.query_int64(
      "SELECT COUNT(*) FROM modifiers WHERE group_id = ?1 AND is_active = 1", group_id);
}

db::ModifierAdmin load_modifier(db::Connection& connection, std::int64_t modifier_id) {
  auto stmt = connection.prepare(
      "SELECT id, group_id, name, price_delta_kurus, is_active FROM modifiers WHERE id = ?1");
  stmt.bind_all(modifier_id);
  if (!stmt.step()) throw db::not_found_error(kModifierNotFound);
  return modifier_from_row(stmt);
}

db::ModifierAdmin upsert_modifier(db::Connection& connection, std::optional<std::int64_t> id,
                                  std::int64_t group_id, std::string_view name,
                                  std::int64_t price_delta_kurus, bool is_active,
                                  std::optional<std::int64_t> staff_id) {
  // The staff check precedes the argument checks, so a refused caller gets this error even when
  // the name or price is bad too.
  staff::require_not_waiter(connection, staff_id, staff::kManagementDenied);
  const std::string clean = clean_name(name, kModifierLabel);
  // Both limits are inclusive and negative differences are allowed: -999999999 passes and
  // -1000000000 is refused.
  if (price_delta_kurus < -kMaxPriceDeltaKurus || price_delta_kurus > kMaxPriceDeltaKurus) {
    throw db::invalid_input_error(kPriceOutOfRange);
  }

  // The scope opens before the group is read, so the flag, the link count, the write and the later
  // count of active options all belong to one transaction.
  db::WriteScope scope(connection);
  bool group_required = false;
  std::int64_t group_links = 0;
  {
    // One row brings both halves of the later test, the required flag and the number of links,
    // which is 0 for an unlinked group. The lookup also stops a modifier from being added to a
    // group that does not exist.
    auto stmt = connection.prepare(
        "SELECT g.is_required,\n"
        "  (SELECT COUNT(*) FROM category_modifier_groups WHERE modifier_group_id = g.id)\n"
        "FROM modifier_groups AS g WHERE g.id = ?1");
    stmt.bind_all(group_id);
    if (!stmt.step()) throw db::not_found_error(kGroupNotFound);
    group_required = stmt.flag(0);
    group_links = stmt.int64(1);
  }

  std::int64_t modifier_id = 0;
  if (id) {
    // The stored group is compared before the update because the UPDATE leaves group_id alone.
    // Without this check, a request naming another group would save the other fields and silently
    // ignore the move.
    const std::optional<std::int64_t> current_group =
        connection.query_optional_int64("SELECT group_id FROM modifiers WHERE id = ?1", *id);
    if (!current_group) throw db::not_found_error(kModifierNotFound);
    if (*current_group != group_id) throw db::refused_error(kModifierMoved);
    connection.execute(
        "UPDATE modifiers SET name = ?1, price_delta_kurus = ?2, is_active = ?3 WHERE id = ?4",
        clean, price_delta_kurus, is_active, *id);
    modifier_id = *id;
  } else {
    connection.execute(
        "INSERT INTO modifiers (group_id, name, price_delta_kurus, is_active)\n"
        "VALUES (?1, ?2, ?3, ?4)",
        group_id, clean, price_delta_kurus, is_active);
    // This has to be read before insert_audit runs, since the audit INSERT is on the same
    // connection and would replace the value with its own row id.
    modifier_id = connection.last_insert_rowid();
  }

  // Counted after the write, so both switching off the last active option and adding an
  // inactive one to a group that has none are caught by the same test.
  if (group_required && group_links > 0 && count_active_modifiers(connection, group_id) == 0) {
    throw db::refused_error(kLastActiveOption);
  }

  const nlohmann::json details = {{"group_id", group_id},
                                  {"is_active", is_active},
                                  {"name", clean},
                                  {"price_delta_kurus", price_delta_kurus}};
  insert_audit(connection, audit::kModifierSaved, audit::kEntityModifier, modifier_id, details,
               staff_id);

  // The re-read happens before the commit, so a failure in it also keeps the change from being
  // committed.
  db::ModifierAdmin saved = load_modifier(connection, modifier_id);
  scope.commit();
  return saved;
}

db::ModifierGroupAdmin upsert_modifier_group(db::Connection& connection,
                                             std::optional<std::int64_t> id, std::string_view name,
                                             bool is_multiple_choice, bool is_required,
                                             const std::vector<std::int64_t>& category_ids,
                                             std::optional<std::int64_t> staff_id) {
  staff::require_not_waiter(connection, staff_id, staff::kManagementDenied);
  const std::string clean = clean_name(name, kGroupLabel);
  const std::vector<std::int64_t> categories = checked_category_ids(category_ids);

  db::WriteScope scope(connection);
  // Categories are checked before the group is touched, so an unknown category is reported ahead
  // of an unknown group.
  for (const std::int64_t category_id : categories) {
    if (!connection.query_optional_int64("SELECT id FROM categories WHERE id = ?1", category_id)) {
      throw db::not_found_error(kCategoryNotFound);
    }
  }

  std::int64_t group_id = 0;
  if (id) {
    const int changed = connection.execute(
        "UPDATE modifier_groups SET name = ?1, is_multiple_choice = ?2, is_required = ?3\n"
        "WHERE id = ?4",
        clean, is_multiple_choice, is_required, *id);
    // SQLite counts a matched row as changed even when the new values equal the old ones, so
    // saving a group unmodified still gives 1, and 0 means that the id has no row.
    if (changed != 1) throw db::not_found_error(kGroupNotFound);
    group_id = *id;
  } else {
    connection.execute(
        "INSERT INTO modifier_groups (name, is_multiple_choice, is_required)\n"
        "VALUES (?1, ?2, ?3)",
        clean, is_multiple_choice, is_required);
    group_id = connection.last_insert_rowid();
  }

  // The test uses the new flag and the new category list, since the stored links are not replaced
  // yet. A group just inserted has no options, so creating one as required and linked at once is
  // refused; it is saved without categories first, given an active option, and then linked.
  if (is_required && !categories.empty() && count_active_modifiers(connection, group_id) == 0) {
    throw db::refused_error(kRequiredGroupNeedsOption);
  }

  // Links are replaced as a whole rather than compared. The ids were checked for repeats above, so
  // the loop inserts each pair once, and an empty list leaves only the delete.
  connection.execute("DELETE FROM category_modifier_groups WHERE modifier_group_id = ?1", group_id);
  for (const std::int64_t category_id : categories) {
    connection.execute(
        "INSERT INTO category_modifier_groups (category_id, modifier_group_id) VALUES (?1, ?2)",
        category_id, group_id);
  }

  const nlohmann::json details = {{"category_ids", categories},
                                  {"is_multiple_choice", is_multiple_choice},
                                  {"is_required", is_required},
                                  {"name", clean}};
  insert_audit(connection, audit::kModifierGroupSaved, audit::kEntityModifierGroup, group_id,
               details, staff_id);

  db::ModifierGroupAdmin saved = load_group(connection, group_id);
  scope.commit();
  return saved;
}

std::vector<db::ModifierGroupAdmin> get_modifier_groups(db::Connection& connection,
                                                        std::optional<std::int64_t> staff_id) {
  staff::require_not_waiter(connection, staff_id, staff::kManagementDenied);
  // The read scope keeps the id list and the later loads on one view of the data. Without it, a
  // group deleted between the two would make load_group throw and fail the whole listing.
  db::ReadScope scope(connection);
  std::vector<std::int64_t> ids;
  connection.for_each_row("SELECT id FROM modifier_groups ORDER BY id",
                          [&](const db::Statement& row) { ids.push_back(row.int64(0)); });
  std::vector<db::ModifierGroupAdmin> groups;
  groups.reserve(ids.size());
  for (const std::int64_t group_id : ids) groups.push_back(load_group(connection, group_id));
  scope.commit();
  return groups;
}

}  // namespace zelvorin::modifiers
