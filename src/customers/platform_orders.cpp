/*
 * Turns a platform's JSON post into a takeaway order in one locked write transaction.
 * import_platform_order takes the lock and import_locked does the work: it checks the key, answers
 * a repeated order with the earlier id, then creates the order and adds the items one by one. Each
 * item is matched to a product first, because its modifiers are looked up through that product's
 * category. Refusals are thrown as exceptions, and only the commit at the end keeps anything, so
 * an item that fails to match leaves no partial order behind.
 */
#include "customers/platform_orders.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "customers/customer_text.hpp"
#include "customers/deliveries.hpp"
#include "orders/order_add.hpp"
#include "orders/orders.hpp"

namespace zelvorin::delivery {
namespace {

// The text names the limits itself, so it has to change together with kMaxPlatformItems.
constexpr std::string_view kItemCountInvalid = "siparişte 1 ile 100 arası kalem olmalı";
constexpr std::string_view kProductUnmatched = "menüde karşılığı yok: ";
constexpr std::string_view kModifierUnmatched = "seçeneğin karşılığı yok: ";
constexpr std::string_view kPlatformTotal = " \u00b7 Platform tutarı ";
constexpr std::size_t kItemCodeChars = 60;
constexpr std::size_t kItemNameChars = 80;
constexpr std::size_t kItemNoteChars = 120;

// Wraps a JSON value as an action payload, so that the body and each item can be read with the
// same arg_ functions as a screen's action.
modules::ActionContext reader_of(const nlohmann::json& value) {
  modules::ActionContext ctx;
  ctx.payload = value;
  return ctx;
}

// Only a JSON true counts. A missing key, the text "true" or the number 1 all give false, so an
// order is not taken as prepaid by a loose value.
bool literal_true(const nlohmann::json& body, std::string_view key) {
  if (!body.is_object()) return false;
  const auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// The modifier ids of one element, each name matched among the groups of the product's category.
std::vector<std::int64_t> element_modifiers(db::Connection& connection, std::int64_t product_id,
                                            const modules::ActionContext& element) {
  std::vector<std::int64_t> ids;
  // An entry that is not a string is looked up under an empty name. Ids keep the order of the
  // post, and a name given twice yields its id twice.
  for (const nlohmann::json& given : modules::arg_array(element, "modifiers")) {
    const std::string name(
        given.is_string() ? db::trim_unicode_space(given.get_ref<const std::string&>()) : "");
    const std::optional<std::int64_t> id = match_modifier(connection, product_id, name);
    // One unmatched modifier refuses the whole post instead of dropping the choice silently; the
    // message carries the name so that staff can find it in the menu.
    if (!id) throw db::not_found_error(std::string(kModifierUnmatched) + name);
    ids.push_back(*id);
  }
  return ids;
}

void add_element(db::Connection& connection, std::int64_t order_id, const nlohmann::json& item) {
  const modules::ActionContext element = reader_of(item);
  const std::string code = modules::arg_text(element, "code", kItemCodeChars);
  const std::string name = modules::arg_text(element, "name", kItemNameChars);
  const std::optional<std::int64_t> product = match_product(connection, code, name);
  // The message shows both code and name, since either of them could have matched.
  if (!product) {
    throw db::not_found_error(std::string(kProductUnmatched) + code + " " + name);
  }
  const std::vector<std::int64_t> modifier_ids = element_modifiers(connection, *product, element);
  const std::string note = modules::arg_text(element, "note", kItemNoteChars);
  const std::int64_t quantity = modules::arg_required_int(element, "quantity");
  // An empty note is passed as no note at all.
  ops::add_plain_order_item(connection, order_id, *product, quantity,
                            note.empty() ? std::nullopt : std::optional<std::string>(note),
                            modifier_ids);
}

nlohmann::json import_locked(db::Connection& connection, std::string_view key,
                             const nlohmann::json& body) {
  // Opened before the duplicate lookup, so that no other writer can import the same order between
  // the lookup and the insert.
  db::WriteScope scope(connection);
  // Comes before any field of the body is read, so a wrong key gets the same refusal whatever the
  // body holds.
  if (!settings::device_key_matches(connection, settings::kPlatformKey, key)) {
    throw db::denied_error(kPlatformKeyInvalid);
  }
  const modules::ActionContext ctx = reader_of(body);
  NewDelivery input;
  input.channel = modules::arg_choice(ctx, "channel", std::span<const std::string_view>(kChannels));
  input.external_no =
      modules::arg_required_text(ctx, "external_no", kExternalNoChars, "external_no");
  // Channel and number together identify an order: number 123 from GETIR does not repeat 123 from
  // MIGROS. The lookup precedes the item checks, so a repeat is answered with the earlier order
  // even if its items are now missing or no longer match the menu.
  if (const std::optional<std::int64_t> earlier =
          find_order_by_external_no(connection, input.channel, input.external_no)) {
    // The scope rolls back on leaving: a repeated post writes nothing, whatever else it holds.
    return nlohmann::json{{"duplicate", true}, {"order_id", *earlier}};
  }
  const nlohmann::json items = modules::arg_array(ctx, "items");
  if (items.empty() || items.size() > kMaxPlatformItems) {
    throw db::invalid_input_error(kItemCountInvalid);
  }
  input.name = modules::arg_required_text(ctx, "name", kNameChars, "name");
  input.phone = customers::normalize_phone(modules::arg_text(ctx, "phone", kPhoneChars));
  input.address = modules::arg_text(ctx, "address", kAddressChars);
  input.note = modules::arg_text(ctx, "note", kNoteChars);
  input.prepaid = literal_true(body, "prepaid");

  // The order must exist before its lines can refer to it. No staff member is behind a platform
  // post, hence the nullopt.
  const std::int64_t order_id = insert_delivery_order(connection, input, std::nullopt);
  for (const nlohmann::json& item : items) add_element(connection, order_id, item);

  // Read after the last item is added, so that it covers the whole order.
  const std::int64_t amount = ops::load_order(connection, order_id).remaining_kurus;
  // A differing total does not refuse the order. With 24000 here and 25000 from the platform, the
  // order stays at 24000 and the platform's figure is appended to the delivery note; a missing or
  // equal total leaves the note alone.
  if (const std::optional<std::int64_t> platform_total = modules::arg_opt_int(ctx, "total_kurus");
      platform_total && *platform_total != amount) {
    const std::string note =
        input.note + std::string(kPlatformTotal) + db::money_text(*platform_total);
    // With no note from the customer the text would begin with the separator's leading space,
    // which the trim removes.
    connection.execute("UPDATE deliveries SET note = ?1 WHERE order_id = ?2",
                       db::trim_unicode_space(note), order_id);
  }
  scope.commit();
  return nlohmann::json{{"duplicate", false}, {"order_id", order_id}, {"total_kurus", amount}};
}

}  // namespace

std::optional<std::int64_t> find_order_by_external_no(db::Connection& connection,
                                                      std::string_view channel,
                                                      std::string_view external_no) {
  return connection.query_optional_int64(
      "SELECT order_id FROM deliveries WHERE channel = ?1 AND external_no = ?2", channel,
      external_no);
}

// The path runs from the product to its category, to the groups linked to that category and to
// their modifiers, so a modifier of the same name in an unlinked group is not found.
std::optional<std::int64_t> match_modifier(db::Connection& connection, std::int64_t product_id,
                                           std::string_view modifier_name) {
  return connection.query_optional_int64(
      "SELECT m.id FROM modifiers AS m\n"
      "INNER JOIN category_modifier_groups AS link\n"
      "ON link.modifier_group_id = m.group_id\n"
      "INNER JOIN products AS p ON p.category_id = link.category_id\n"
      "WHERE p.id = ?1 AND m.name = ?2 LIMIT 1",
      product_id, modifier_name);
}

std::optional<std::int64_t> match_product(db::Connection& connection,
                                          std::string_view external_code, std::string_view name) {
  // The test for an empty code keeps an item without one from matching products whose own code is
  // empty. The comparison in ORDER BY is 1 for a code match and sorts first: product 7 matched by
  // code beats product 3 matched by name.
  return connection.query_optional_int64(
      "SELECT id FROM products\n"
      "WHERE is_active = 1 AND ((?1 != '' AND external_code = ?1) OR name = ?2)\n"
      "ORDER BY external_code = ?1 DESC, id LIMIT 1",
      external_code, name);
}

nlohmann::json import_platform_order(db::Database& database, std::string_view key,
                                     const nlohmann::json& body) {
  return database.with_lock(
      [&](db::Connection& connection) { return import_locked(connection, key, body); });
}

}  // namespace zelvorin::delivery
