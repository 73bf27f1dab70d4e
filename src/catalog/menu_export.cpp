/*
 * Builds the guest menu as one JSON tree, from categories down to products, portions, modifier
 * groups and modifiers. The translations are loaded first, one map per kind, and laid over the
 * rows by id at each level, which saves a query per text. Each level is finished before it is
 * moved into its parent, so changes to a row have to come before that move.
 */
#include "catalog/menu_export.hpp"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/translations.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/records/record.hpp"
#include "orders/modifier_rules.hpp"

namespace zelvorin::menu {
namespace {

// Either text may be empty, which means that the stored one stays.
struct Translation {
  std::string name;
  std::string description;
};
using TranslationMap = std::unordered_map<std::int64_t, Translation>;

// The translations of one kind in the language; without a language, none.
TranslationMap load_translations(db::Connection& connection, std::string_view kind,
                                 const std::optional<std::string_view>& lang) {
  TranslationMap map;
  if (!lang) return map;
  // The kind belongs in the filter because the map's key is the bare id, and a category and a
  // product can have the same one.
  connection.for_each_row(
      "SELECT ref_id, name, description FROM translations WHERE kind = ?1 AND lang = ?2",
      [&map](const db::Statement& row) {
        map[row.int64(0)] = Translation{row.text(1), row.text(2)};
      },
      kind, *lang);
  return map;
}

// Only products ask for the description; for the other kinds, writing it would add a member their
// rows do not have.
enum class Fields { Name, NameAndDescription };

// Puts the non-empty translated texts of the object in place of its stored ones.
void translate(nlohmann::json& object, const TranslationMap& map, Fields fields) {
  if (map.empty()) return;
  const auto id = object.find("id");
  if (id == object.end()) return;
  const std::optional<std::int64_t> ref_id = db::json_int64(*id);
  if (!ref_id) return;
  const auto found = map.find(*ref_id);
  if (found == map.end()) return;
  // The two texts are replaced independently: with the name "Soup" and an empty description, a
  // product shows the translated name above its stored description.
  if (!found->second.name.empty()) object["name"] = found->second.name;
  if (fields == Fields::NameAndDescription && !found->second.description.empty()) {
    object["description"] = found->second.description;
  }
}

// An unknown language such as "fr" is no error; the menu then keeps its stored texts. The result
// views the entry of kLanguages, not the argument, so it does not depend on the caller's buffer.
std::optional<std::string_view> translation_language(std::string_view lang) {
  const auto known = std::find(kLanguages.begin(), kLanguages.end(), lang);
  if (known == kLanguages.end()) return std::nullopt;
  return *known;
}

// The languages with at least one saved translation, in their fixed order. A count that fails
// leaves its language out: the list is a hint for the language picker and never stops the menu.
nlohmann::json saved_languages(db::Connection& connection) {
  nlohmann::json languages = nlohmann::json::array();
  for (std::string_view lang : kLanguages) {
    // The try stands inside the loop so that one failed count does not keep the later languages
    // from being tested.
    try {
      if (connection.query_int64("SELECT COUNT(*) FROM translations WHERE lang = ?1", lang) > 0) {
        languages.push_back(lang);
      }
    } catch (const db::DbError&) {
    }
  }
  return languages;
}

}  // namespace

nlohmann::json export_menu(db::Connection& connection, std::string_view lang, Takeaway takeaway) {
  const std::optional<std::string_view> language = translation_language(lang);
  const TranslationMap categories_tr = load_translations(connection, kKindCategory, language);
  const TranslationMap products_tr = load_translations(connection, kKindProduct, language);
  const TranslationMap groups_tr = load_translations(connection, kKindGroup, language);
  const TranslationMap modifiers_tr = load_translations(connection, kKindModifier, language);
  const TranslationMap portions_tr = load_translations(connection, kKindPortion, language);

  nlohmann::json categories = nlohmann::json::array();
  for (modules::JsonRow& category : modules::query_json_no_params(
           connection, "SELECT id, name, color_hex FROM categories ORDER BY sort_order, id")) {
    const std::int64_t category_id = category["id"].get<std::int64_t>();
    // A sold-out product stays in the list with its flag set. Stock matters only when it is
    // tracked: quantity 0 gives 1 with tracking and 0 without, and a tracked quantity of 1 is
    // still on sale.
    std::vector<modules::JsonRow> products = modules::query_json(
        connection,
        "SELECT id, name, price_kurus, description, allergens, calories, is_weighed,\n"
        "image != '' AS is_imaged, (track_stock = 1 AND stock_qty < 1) AS is_sold_out\n"
        "FROM products WHERE category_id = ?1 AND is_active = 1 ORDER BY name, id",
        {category_id});
    // A category with nothing to order is left out, whatever modifier groups it offers.
    if (products.empty()) continue;
    // Sorting was done by the query on the stored names, so a translated menu keeps the same order
    // in every language.
    translate(category, categories_tr, Fields::Name);

    for (modules::JsonRow& product : products) {
      translate(product, products_tr, Fields::NameAndDescription);
      const std::int64_t product_id = product["id"].get<std::int64_t>();
      if (takeaway == Takeaway::Yes) {
        // Follows what channel_price does for a takeaway order without a delivery: the TAKEAWAY
        // price if there is a row, even one of 0, else the product's own. Portions keep their own
        // prices.
        if (const std::optional<std::int64_t> price =
                connection.query_optional_int64("SELECT price_kurus FROM channel_prices\n"
                                                "WHERE product_id = ?1 AND channel = 'TAKEAWAY'",
                                                product_id)) {
          product["price_kurus"] = *price;
        }
      }
      std::vector<modules::JsonRow> portions =
          modules::query_json(connection,
                              "SELECT id, name, price_kurus FROM portions WHERE product_id = ?1\n"
                              "ORDER BY sort_order, id",
                              {product_id});
      for (modules::JsonRow& portion : portions) translate(portion, portions_tr, Fields::Name);
      product["portions"] = modules::json_or_error(std::move(portions));
    }
    category["products"] = modules::json_or_error(std::move(products));

    // Starts as an array so that a category without modifier groups answers [] and not null.
    nlohmann::json groups = nlohmann::json::array();
    for (const db::ModifierGroup& group :
         ops::load_category_modifier_groups(connection, category_id)) {
      nlohmann::json shown = db::to_module_json(group);
      translate(shown, groups_tr, Fields::Name);
      // Modifiers sit inside their group's JSON and have ids of their own kind, so they need a
      // separate pass with their own map.
      for (nlohmann::json& modifier : shown["modifiers"]) {
        translate(modifier, modifiers_tr, Fields::Name);
      }
      groups.push_back(std::move(shown));
    }
    category["groups"] = std::move(groups);
    // Moving empties the row, so this has to be the last use of `category`.
    categories.push_back(std::move(category));
  }
  // The list of languages does not depend on `lang`, so a menu in the stored texts still names the
  // translations that can be picked.
  return nlohmann::json{{"categories", std::move(categories)},
                        {"languages", saved_languages(connection)}};
}

}  // namespace zelvorin::menu
