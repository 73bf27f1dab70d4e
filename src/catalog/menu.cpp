/*
 * Keeps the codes, portions and channel prices that belong to a product beside its catalogue
 * fields, and works out what an order pays for it. Saving cleans and checks the codes, updates the
 * product row, rebuilds the portion and channel price rows, and reads the result back through
 * extras_of, which product_extras answers with too. The channel_prices rows written there are the
 * ones channel_price later searches, in a sequence set by the order's delivery. No state stays in
 * memory between calls; the tables are the link.
 */
#include "catalog/menu.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/menu_images.hpp"
#include "catalog/menu_share.hpp"
#include "catalog/translations.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/order_records.hpp"
#include "core/text.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::menu {
namespace {

constexpr std::string_view kTooManyPortions = "en fazla 6 porsiyon girilebilir";
constexpr std::string_view kPortionNameInvalid = "porsiyon adı 1-30 karakter olmalı";
constexpr std::string_view kPortionValueInvalid = "porsiyon fiyatı veya oranı geçersiz";
constexpr std::string_view kChannelPriceInvalid = "kanal fiyatı geçersiz";

constexpr std::size_t kMaxBarcodeChars = 40;
constexpr std::size_t kMaxScaleCodeChars = 5;
constexpr std::size_t kMaxPortionNameChars = 30;
// A portion's stock share is a percentage of one full portion: 50 is half, 1000 is ten. An entry
// without a share counts as 100.
constexpr std::int64_t kMinStockPct = 1;
constexpr std::int64_t kMaxStockPct = 1000;
constexpr std::int64_t kFullPortionPct = 100;

// A missing key, an entry that is not an object and a value json_int64 gives nothing for all come
// back as nothing, so a caller's value_or cannot tell a wrong type from an absent member.
std::optional<std::int64_t> integer_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(std::string(key));
  return it == value.end() ? std::nullopt : db::json_int64(*it);
}

// An empty code means the product has none, so several products may share it. The product's own
// row is left out of the count, which lets a save repeat its codes unchanged; inactive products
// still hold theirs.
void require_code_free(db::Connection& connection, std::string_view column, const std::string& code,
                       std::int64_t product_id) {
  if (code.empty()) return;
  // A column name cannot be bound as a parameter, hence two whole statements. Any column text
  // other than "barcode" checks scale_code.
  const std::int64_t taken =
      column == "barcode"
          ? connection.query_int64("SELECT COUNT(*) FROM products WHERE barcode = ?1 AND id != ?2",
                                   code, product_id)
          : connection.query_int64(
                "SELECT COUNT(*) FROM products WHERE scale_code = ?1 AND id != ?2", code,
                product_id);
  if (taken > 0) throw db::refused_error(code + std::string(kCodeTaken));
}

// Rebuilds the rows instead of matching them to the old ones, so an empty list leaves the product
// without portions.
void replace_portions(db::Connection& connection, std::int64_t product_id,
                      const nlohmann::json& entries) {
  connection.execute("DELETE FROM portions WHERE product_id = ?1", product_id);
  if (entries.size() > kMaxPortions) throw db::invalid_input_error(kTooManyPortions);
  // The place in the list becomes sort_order, counted from 0; extras_of and the menu read the
  // portions back in that order.
  std::int64_t position = 0;
  for (const nlohmann::json& entry : entries) {
    const std::string name(db::trim_unicode_space(modules::read_str(entry, "name")));
    const std::size_t chars = db::count_characters(name);
    if (chars == 0 || chars > kMaxPortionNameChars) {
      throw db::invalid_input_error(kPortionNameInvalid);
    }
    // An entry with the name "Yarım" and stock_pct 50 but no price is stored with price 0 and
    // share 50, since 0 is within the range. An integer outside its range refuses the save and is
    // not clamped.
    const std::int64_t price = integer_member(entry, "price_kurus").value_or(0);
    const std::int64_t stock_pct = integer_member(entry, "stock_pct").value_or(kFullPortionPct);
    if (price < 0 || price > kMaxPortionPriceKurus || stock_pct < kMinStockPct ||
        stock_pct > kMaxStockPct) {
      throw db::invalid_input_error(kPortionValueInvalid);
    }
    connection.execute(
        "INSERT INTO portions (product_id, name, price_kurus, stock_pct, sort_order)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        product_id, name, price, stock_pct, position++);
  }
}

// The old prices go first, so a payload without a channel_prices object leaves the product with
// none.
void replace_channel_prices(db::Connection& connection, std::int64_t product_id,
                            const nlohmann::json& payload) {
  connection.execute("DELETE FROM channel_prices WHERE product_id = ?1", product_id);
  if (!payload.is_object()) return;
  const auto prices = payload.find("channel_prices");
  if (prices == payload.end() || !prices->is_object()) return;
  // The object keeps its members in byte order of their names, the order they are checked in.
  for (const auto& [channel, value] : prices->items()) {
    const std::optional<std::int64_t> price = db::json_int64(value);
    // A null or other non-integer value means no price for that channel. It is skipped before the
    // name is checked, so an unknown channel is refused only when it comes with an integer.
    if (!price) continue;
    const bool known =
        std::find(kPriceChannels.begin(), kPriceChannels.end(), channel) != kPriceChannels.end();
    if (!known || *price < 0 || *price > kMaxChannelPriceKurus) {
      throw db::invalid_input_error(kChannelPriceInvalid);
    }
    connection.execute(
        "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, ?2, ?3)",
        product_id, channel, *price);
  }
}

nlohmann::json extras_of(db::Connection& connection, std::int64_t product_id) {
  nlohmann::json extras = modules::query_one_json(
      connection,
      "SELECT id AS product_id, barcode, scale_code, is_weighed, image != '' AS is_imaged, image\n"
      "FROM products WHERE id = ?1",
      {product_id}, db::kProductNotFound);
  extras["portions"] = modules::json_or_error(modules::query_json(
      connection,
      "SELECT id, name, price_kurus, stock_pct FROM portions WHERE product_id = ?1\n"
      "ORDER BY sort_order, id",
      {product_id}));
  // Starts as an object so that a product without channel prices answers {} and not null. A
  // channel without a row has no key, which differs from a price of 0.
  nlohmann::json prices = nlohmann::json::object();
  connection.for_each_row(
      "SELECT channel, price_kurus FROM channel_prices WHERE product_id = ?1",
      [&prices](const db::Statement& row) { prices[row.text(0)] = row.int64(1); }, product_id);
  extras["channel_prices"] = std::move(prices);
  return extras;
}

// The channels whose prices a takeaway order tries, in order, by the channel of its delivery.
std::vector<std::string_view> channels_to_try(const std::optional<std::string>& delivery) {
  // Without a delivery the DELIVERY price is not tried; a missing TAKEAWAY price leads straight to
  // the default.
  if (!delivery) return {"TAKEAWAY"};
  const std::string& channel = *delivery;
  if (channel == "YEMEKSEPETI" || channel == "GETIR" || channel == "TRENDYOL" ||
      channel == "MIGROS") {
    // The view points into the caller's `delivery` text, which must outlive the returned list.
    return {channel, "DELIVERY"};
  }
  if (channel == "TAKEAWAY") return {"TAKEAWAY", "DELIVERY"};
  // PHONE, OTHER, DELIVERY and any other text have no price of their own.
  return {"DELIVERY"};
}

}  // namespace

nlohmann::json save_product_extras(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t product_id = modules::arg_required_int(ctx, "product_id");
  // The length limits apply to the typed text, before everything but the digits is dropped.
  const std::string barcode = db::digits_of(modules::arg_text(ctx, "barcode", kMaxBarcodeChars));
  std::string scale_code = db::digits_of(modules::arg_text(ctx, "scale_code", kMaxScaleCodeChars));
  // Leading zeros go, so "00042" and "42" count as the same code. A code of zeros alone finds no
  // other digit, is erased whole and ends up as no code.
  scale_code.erase(0, std::min(scale_code.find_first_not_of('0'), scale_code.size()));

  // Both checks need the cleaned codes, the form in which they are stored and compared.
  require_code_free(connection, "barcode", barcode, product_id);
  require_code_free(connection, "scale_code", scale_code, product_id);

  // Only the JSON value true sets the flag; the number 1 or a text does not.
  const auto weighed = ctx.payload.is_object() ? ctx.payload.find("is_weighed") : ctx.payload.end();
  const bool is_weighed =
      weighed != ctx.payload.end() && weighed->is_boolean() && weighed->get<bool>();
  // The row count doubles as the test that the product exists, and it comes before any portion or
  // price is inserted for that id.
  const int changed = connection.execute(
      "UPDATE products SET barcode = ?1, scale_code = ?2, is_weighed = ?3 WHERE id = ?4", barcode,
      scale_code, is_weighed, product_id);
  if (changed == 0) throw db::not_found_error(db::kProductNotFound);

  replace_portions(connection, product_id, modules::arg_array(ctx, "portions"));
  replace_channel_prices(connection, product_id, ctx.payload);
  // Read back from the tables, so the caller sees the cleaned codes and the ids of the new
  // portions.
  return extras_of(connection, product_id);
}

nlohmann::json product_extras(db::Connection& connection, const modules::ActionContext& ctx) {
  return extras_of(connection, modules::arg_required_int(ctx, "product_id"));
}

nlohmann::json portions(db::Connection& connection, const modules::ActionContext&) {
  std::vector<modules::JsonRow> rows = modules::query_json_no_params(
      connection,
      "SELECT p.id, p.product_id, p.name, p.price_kurus FROM portions AS p\n"
      "JOIN products AS pr ON pr.id = p.product_id WHERE pr.is_active = 1\n"
      "ORDER BY p.product_id, p.sort_order, p.id");
  // Weighed products come last, once each, even when they also have portions of their own.
  std::vector<modules::JsonRow> weighed = modules::query_json_no_params(
      connection,
      "SELECT NULL AS id, id AS product_id, '' AS name, price_kurus, 1 AS is_weighed\n"
      "FROM products WHERE is_weighed = 1 AND is_active = 1 ORDER BY id");
  rows.insert(rows.end(), std::make_move_iterator(weighed.begin()),
              std::make_move_iterator(weighed.end()));
  return modules::json_or_error(std::move(rows));
}

// With a default of 10000 and a single channel price, DELIVERY at 12000, a GETIR order finds
// nothing under GETIR and then takes 12000. A takeaway order without a delivery tries TAKEAWAY
// alone and pays 10000.
std::int64_t channel_price(db::Connection& connection, const db::Order& order,
                           std::int64_t product_id, std::int64_t default_price) {
  if (order.order_type == db::OrderType::DineIn) return default_price;
  std::optional<std::string> delivery;
  {
    // The inner block ends the statement's life before the price queries run. No row leaves
    // `delivery` empty, which channels_to_try treats differently from every channel text.
    auto stmt = connection.prepare("SELECT channel FROM deliveries WHERE order_id = ?1");
    stmt.bind_all(order.id);
    if (stmt.step()) delivery = stmt.text(0);
  }
  for (std::string_view channel : channels_to_try(delivery)) {
    // The test is whether a row exists, not whether its price is above zero: a stored 0 ends the
    // search and is the price.
    if (const std::optional<std::int64_t> price = connection.query_optional_int64(
            "SELECT price_kurus FROM channel_prices WHERE product_id = ?1 AND channel = ?2",
            product_id, channel)) {
      return *price;
    }
  }
  return default_price;
}

void register_actions(modules::ActionTable& table) {
  table.add("save_product_extras", save_product_extras);
  // product_extras and portions run nothing but SELECTs, which fits this registration; one that
  // starts to write has to move to add().
  table.add_read_only("product_extras", product_extras);
  table.add_read_only("portions", portions);
  table.add("save_image", save_image);
  table.add_read_only("translations", translations);
  table.add("save_translations", save_translations);
  // The shared folder may stall; these lock the handle only around their database steps.
  table.add_self_locking("publish_menu", publish_menu);
  table.add_self_locking("menu_source", menu_source);
  table.add_self_locking("import_menu", import_menu);
}

}  // namespace zelvorin::menu
