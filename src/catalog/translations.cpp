/*
 * Lists the menu's texts beside their translations in one language, and saves edited translations
 * back. A translation is keyed by kind, the id within that kind, and language, so one table serves
 * categories, products, modifier groups, modifiers and portions. Listing runs one query per kind
 * and joins the results into a single array of equally shaped rows. Saving goes row by row: a row
 * with text is inserted or overwritten, and a row whose texts are both blank removes the stored
 * translation.
 */
#include "catalog/translations.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/text.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::menu {
namespace {

constexpr std::string_view kKindInvalid = "çeviri türü geçersiz";
constexpr std::string_view kTooLong = "çeviri çok uzun";

// Both limits count characters rather than bytes and apply after trimming.
constexpr std::size_t kMaxNameChars = 80;
constexpr std::size_t kMaxDescriptionChars = 300;

// The kinds that saving accepts. Keep it in step with kListings: a kind named here alone could be
// saved but would never be listed.
constexpr std::array<std::string_view, 5> kKinds = {kKindCategory, kKindProduct, kKindGroup,
                                                    kKindModifier, kKindPortion};

std::string read_language(const modules::ActionContext& ctx) {
  return modules::arg_choice(ctx, "lang", kLanguages);
}

// The listing of one kind: ?1 is the language, ?2 the kind. Only categories and products show
// their translated description; for the other kinds a stored one stays unused and reads "".
struct KindListing {
  // Bound as ?2, where it both selects the translations and is returned in each row as the kind to
  // send back when saving.
  std::string_view kind;
  // Must yield the same six column names as the other listings, since the rows end up in one
  // array.
  std::string_view sql;
};

// The array order is the order of the answer. The language test sits in the join condition, not in
// WHERE, so entries without a translation stay listed with empty texts. A portion's source is
// prefixed with its product's name, since a portion name alone does not tell which product it
// belongs to.
constexpr std::array<KindListing, 5> kListings = {{
    {kKindCategory,
     "SELECT ?2 AS kind, c.id AS ref_id, c.name AS source, '' AS source_description,\n"
     "COALESCE(t.name, '') AS name, COALESCE(t.description, '') AS description\n"
     "FROM categories AS c\n"
     "LEFT JOIN translations AS t ON t.kind = ?2 AND t.ref_id = c.id AND t.lang = ?1\n"
     "ORDER BY c.sort_order, c.id"},
    {kKindProduct,
     "SELECT ?2 AS kind, p.id AS ref_id, p.name AS source, p.description AS source_description,\n"
     "COALESCE(t.name, '') AS name, COALESCE(t.description, '') AS description\n"
     "FROM products AS p\n"
     "LEFT JOIN translations AS t ON t.kind = ?2 AND t.ref_id = p.id AND t.lang = ?1\n"
     "WHERE p.is_active = 1 ORDER BY p.category_id, p.name, p.id"},
    {kKindGroup,
     "SELECT ?2 AS kind, g.id AS ref_id, g.name AS source, '' AS source_description,\n"
     "COALESCE(t.name, '') AS name, '' AS description\n"
     "FROM modifier_groups AS g\n"
     "LEFT JOIN translations AS t ON t.kind = ?2 AND t.ref_id = g.id AND t.lang = ?1\n"
     "ORDER BY g.id"},
    {kKindModifier,
     "SELECT ?2 AS kind, m.id AS ref_id, m.name AS source, '' AS source_description,\n"
     "COALESCE(t.name, '') AS name, '' AS description\n"
     "FROM modifiers AS m\n"
     "LEFT JOIN translations AS t ON t.kind = ?2 AND t.ref_id = m.id AND t.lang = ?1\n"
     "WHERE m.is_active = 1 ORDER BY m.group_id, m.id"},
    {kKindPortion,
     "SELECT ?2 AS kind, p.id AS ref_id, r.name || ' \u00b7 ' || p.name AS source,\n"
     "'' AS source_description, COALESCE(t.name, '') AS name, '' AS description\n"
     "FROM portions AS p\n"
     "INNER JOIN products AS r ON r.id = p.product_id\n"
     "LEFT JOIN translations AS t ON t.kind = ?2 AND t.ref_id = p.id AND t.lang = ?1\n"
     "ORDER BY p.product_id, p.sort_order, p.id"},
}};

}  // namespace

nlohmann::json translations(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string lang = read_language(ctx);
  std::vector<modules::JsonRow> rows;
  for (const KindListing& listing : kListings) {
    std::vector<modules::JsonRow> part =
        modules::query_json(connection, listing.sql, {lang, listing.kind});
    // Moves the rows instead of copying them; `part` is not used again before it goes out of
    // scope.
    rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                std::make_move_iterator(part.end()));
  }
  return modules::json_or_error(std::move(rows));
}

nlohmann::json save_translations(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::string lang = read_language(ctx);
  // Rows are checked and written one at a time, so a bad row throws after earlier ones were
  // written, and undoing those is left to the caller's transaction. If a key appears twice, the
  // later row wins.
  for (const nlohmann::json& row : modules::arg_array(ctx, "rows")) {
    const std::string kind = modules::read_str(row, "kind");
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) {
      throw db::invalid_input_error(kKindInvalid);
    }
    // Trimmed before the length and emptiness tests, so a text of nothing but spaces counts as
    // empty and surrounding spaces do not use up the limit.
    const std::string name(db::trim_unicode_space(modules::read_str(row, "name")));
    const std::string description(db::trim_unicode_space(modules::read_str(row, "description")));
    // A name of 80 characters passes and one of 81 fails; one text over its limit is enough to
    // refuse the row.
    if (db::count_characters(name) > kMaxNameChars ||
        db::count_characters(description) > kMaxDescriptionChars) {
      throw db::invalid_input_error(kTooLong);
    }
    const std::int64_t ref_id = modules::read_int(row, "ref_id");
    // Both texts must be empty to delete. With just one empty, the row is stored and the listing
    // shows that text as "". Deleting a translation that was never stored changes nothing.
    if (name.empty() && description.empty()) {
      connection.execute("DELETE FROM translations WHERE kind = ?1 AND ref_id = ?2 AND lang = ?3",
                         kind, ref_id, lang);
      continue;
    }
    // Both texts are kept for every kind; the listing and the menu decide which they show.
    connection.execute(
        "INSERT INTO translations (kind, ref_id, lang, name, description)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)\n"
        "ON CONFLICT(kind, ref_id, lang) DO UPDATE SET name = excluded.name,\n"
        "description = excluded.description",
        kind, ref_id, lang, name, description);
  }
  return nlohmann::json{{"ok", true}};
}

}  // namespace zelvorin::menu
