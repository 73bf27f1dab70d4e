/*
 * Turns a chosen portion, a typed weight or a scanned code into an order line. scan resolves its
 * code to a product, trying a scale label before a barcode, while add_line reads the product from
 * the payload; both then meet in add_order_line. There line_options checks the choice and works
 * out price, name and weight, and ops::insert_order_item makes the line. check_order_line shares
 * line_options but ends in a check instead, so a change to the pricing rules reaches both.
 */
#include "catalog/menu_lines.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "catalog/menu.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "orders/order_actions.hpp"
#include "orders/order_add.hpp"
#include "orders/orders.hpp"

namespace zelvorin::menu {
namespace {

constexpr std::string_view kPortionAndWeight = "porsiyon ve gram birlikte seçilemez";
constexpr std::string_view kPortionNotFound = "porsiyon bulunamadı";
constexpr std::string_view kNotSoldByWeight = "bu ürün tartıyla satılmıyor";
constexpr std::string_view kWeightOutOfRange = "ağırlık 1 g ile 100 kg arasında olmalı";
constexpr std::string_view kCodeEmpty = "barkod boş";
constexpr std::string_view kLabelWithoutWeight = "terazi etiketinde ağırlık yok";
// Starts with a space because the scanned code is put in front of it, as in "123 barkodlu ürün
// yok".
constexpr std::string_view kNoProductWithBarcode = " barkodlu ürün yok";

constexpr std::size_t kMaxNoteChars = 120;
constexpr std::size_t kMaxCodeChars = 40;
constexpr std::size_t kScaleLabelDigits = 13;
// Digits 3–7 of a label hold the product number and digits 8–12 the grams, whatever the prefix.
constexpr std::size_t kLabelProductStart = 2;
constexpr std::size_t kLabelProductDigits = 5;
constexpr std::size_t kLabelWeightStart = 7;
constexpr std::size_t kLabelWeightDigits = 5;
// Used only while the setting kScalePrefix is empty; a stored prefix replaces both.
constexpr std::array<std::string_view, 2> kDefaultScalePrefixes = {"27", "28"};
constexpr std::int64_t kGramsPerKilogram = 1000;

struct ScannedProduct {
  std::int64_t product_id = 0;
  std::optional<std::int64_t> grams;
};

// A 13-digit code that begins with the scale prefix is first read as a scale label. A label whose
// product number names no active product is not refused: the whole code may still be a barcode.
std::optional<ScannedProduct> find_by_scale_label(db::Connection& connection,
                                                  const std::string& digits) {
  // The fixed positions below need exactly this length; with it neither substr can run past the
  // end.
  if (digits.size() != kScaleLabelDigits) return std::nullopt;
  const std::string stored_prefix = settings::get_value(connection, settings::kScalePrefix);
  // These views may point into stored_prefix, which must stay alive and unchanged until the loop
  // is done.
  std::vector<std::string_view> prefixes;
  if (stored_prefix.empty()) {
    prefixes.assign(kDefaultScalePrefixes.begin(), kDefaultScalePrefixes.end());
  } else {
    prefixes.push_back(stored_prefix);
  }
  bool is_label = false;
  for (std::string_view prefix : prefixes) {
    if (prefix.size() <= kScaleLabelDigits && std::string_view(digits).starts_with(prefix)) {
      is_label = true;
      break;
    }
  }
  if (!is_label) return std::nullopt;

  std::string product_number = digits.substr(kLabelProductStart, kLabelProductDigits);
  // Scale codes are looked up without leading zeros. In 2700042012500 the number 00042 becomes 42;
  // for 00000 find_first_not_of gives npos, so erase clears the whole string and the code is
  // treated as no label.
  product_number.erase(0, product_number.find_first_not_of('0'));
  if (product_number.empty()) return std::nullopt;
  const std::optional<std::int64_t> product_id = connection.query_optional_int64(
      "SELECT id FROM products WHERE scale_code = ?1 AND is_active = 1", product_number);
  if (!product_id) return std::nullopt;
  // Five digits give at most 99999 g, below kMaxWeightGrams. In 2700042012500 they are 01250, so
  // 1250 g.
  const std::int64_t grams = std::stoll(digits.substr(kLabelWeightStart, kLabelWeightDigits));
  // By now the label has matched a product, so a zero weight is an error and the code is not tried
  // as a barcode.
  if (grams == 0) throw db::invalid_input_error(kLabelWithoutWeight);
  return ScannedProduct{*product_id, grams};
}

ScannedProduct find_scanned_product(db::Connection& connection, const std::string& digits) {
  if (std::optional<ScannedProduct> labelled = find_by_scale_label(connection, digits)) {
    return *labelled;
  }
  const std::optional<std::int64_t> product_id = connection.query_optional_int64(
      "SELECT id FROM products WHERE barcode = ?1 AND is_active = 1", digits);
  if (!product_id) throw db::not_found_error(digits + std::string(kNoProductWithBarcode));
  // A barcode carries no weight, so a product sold by weight is refused later, in line_options,
  // when this result is added to an order.
  return ScannedProduct{*product_id, std::nullopt};
}

// Checks that product, portion and weight go together and fills in what the line takes from them.
// A portion excludes grams. Without either, the options stay plain and the product must not be a
// weighed one; with grams alone, it must be. order_id is used only in the weight branch.
ops::LineOptions line_options(db::Connection& connection, std::int64_t order_id,
                              std::int64_t product_id, std::optional<std::int64_t> portion_id,
                              std::optional<std::int64_t> grams) {
  const bool weighed = ops::is_weighed_product(connection, product_id) == 1;
  ops::LineOptions options = ops::LineOptions::plain();
  if (portion_id) {
    if (grams) throw db::invalid_input_error(kPortionAndWeight);
    auto portion = connection.prepare(
        "SELECT name, price_kurus, stock_pct FROM portions WHERE id = ?1 AND product_id = ?2");
    portion.bind_all(*portion_id, product_id);
    if (!portion.step()) throw db::not_found_error(kPortionNotFound);
    // A portion has its own price; no channel price applies to it.
    options.unit_price_kurus = portion.int64(1);
    options.portion_name = portion.text(0);
    options.portion_pct = portion.int64(2);
  } else if (!grams) {
    // Only a line without a portion is held to this; a weighed product may be sold by one of its
    // portions with no weight given.
    if (weighed) throw db::invalid_input_error(ops::kWeightRequired);
  } else {
    if (!weighed) throw db::refused_error(kNotSoldByWeight);
    // The range is checked first because weight_text needs a weight that is not negative.
    if (*grams < kMinWeightGrams || *grams > kMaxWeightGrams) {
      throw db::invalid_input_error(kWeightOutOfRange);
    }
    const db::Order order = ops::load_order(connection, order_id);
    const std::int64_t price_per_kilogram = channel_price(
        connection, order, product_id,
        connection.query_int64("SELECT price_kurus FROM products WHERE id = ?1", product_id));
    // The unit price is the price of the whole weight: at 45000 kuruş per kilogram, 750 g give
    // 45000 * 750 / 1000 = 33750 kuruş.
    options.unit_price_kurus =
        modules::mul_div_round(price_per_kilogram, *grams, kGramsPerKilogram);
    options.portion_name = weight_text(*grams);
    options.weight_grams = grams;
  }
  return options;
}

}  // namespace

// The remainder is padded to three digits, since 1005 g would otherwise read "1,5 kg" instead of
// "1,005 kg". grams must not be negative, or the minus sign would count as a digit and 3 -
// rest.size() could wrap around.
std::string weight_text(std::int64_t grams) {
  std::string rest = std::to_string(grams % kGramsPerKilogram);
  rest.insert(0, 3 - rest.size(), '0');
  return std::to_string(grams / kGramsPerKilogram) + "," + rest + " kg";
}

db::OrderDetails add_order_line(db::Connection& connection, std::int64_t order_id,
                                std::int64_t product_id, std::int64_t quantity,
                                const std::optional<std::string>& note,
                                const std::vector<std::int64_t>& modifier_ids,
                                std::optional<std::int64_t> portion_id,
                                std::optional<std::int64_t> grams) {
  const ops::LineOptions options =
      line_options(connection, order_id, product_id, portion_id, grams);
  return ops::insert_order_item(connection, order_id, product_id, quantity, note, modifier_ids,
                                options);
}

ops::CheckedLine check_order_line(db::Connection& connection, const db::Order& order,
                                  std::int64_t product_id,
                                  const std::vector<std::int64_t>& modifier_ids,
                                  std::optional<std::int64_t> portion_id) {
  // With no weight passed, line_options does not load the order again, and a weighed product gets
  // through only with one of its portions.
  const ops::LineOptions options =
      line_options(connection, order.id, product_id, portion_id, std::nullopt);
  return ops::check_new_line(connection, order, product_id, std::nullopt, modifier_ids, options);
}

nlohmann::json add_line(db::Connection& connection, const modules::ActionContext& ctx) {
  // The order comes first, so a refusal about it takes precedence over a bad product or quantity.
  const std::int64_t order_id = modules::require_open_order(connection, ctx);
  std::optional<std::string> note = modules::arg_text(ctx, "note", kMaxNoteChars);
  if (note->empty()) note.reset();
  const std::int64_t product_id = modules::arg_required_int(ctx, "product_id");
  const std::int64_t quantity = modules::arg_opt_int(ctx, "quantity").value_or(1);
  std::vector<std::int64_t> modifier_ids;
  for (const nlohmann::json& element : modules::arg_array(ctx, "modifier_ids")) {
    // An element that json_int64 cannot read as an integer is dropped without an error; repeated
    // ids are kept.
    if (const std::optional<std::int64_t> id = db::json_int64(element)) modifier_ids.push_back(*id);
  }
  const std::optional<std::int64_t> portion_id = modules::arg_opt_int(ctx, "portion_id");
  const std::optional<std::int64_t> grams = modules::arg_opt_int(ctx, "grams");
  return modules::order_result(add_order_line(connection, order_id, product_id, quantity, note,
                                              modifier_ids, portion_id, grams));
}

nlohmann::json scan(db::Connection& connection, const modules::ActionContext& ctx) {
  const std::string digits = db::digits_of(modules::arg_text(ctx, "code", kMaxCodeChars));
  if (digits.empty()) throw db::invalid_input_error(kCodeEmpty);
  const ScannedProduct found = find_scanned_product(connection, digits);

  const std::optional<std::int64_t> order_id = modules::arg_opt_int(ctx, "order_id");
  if (!order_id) {
    nlohmann::json lookup = nlohmann::json::object();
    lookup["grams"] = found.grams ? nlohmann::json(*found.grams) : nlohmann::json(nullptr);
    lookup["product_id"] = found.product_id;
    return lookup;
  }
  // The order id comes straight from the payload, not through require_open_order, so its being
  // open is checked here.
  ops::ensure_order_open(ops::load_order(connection, *order_id));
  // The quantity is 1 even for a label; its weight enters through the unit price, so 1250 g cost
  // 1.25 times the price per kilogram.
  return modules::order_result(add_order_line(connection, *order_id, found.product_id, 1,
                                              std::nullopt, {}, std::nullopt, found.grams));
}

}  // namespace zelvorin::menu

namespace zelvorin::menu_lines {

void register_actions(modules::ActionTable& table) {
  table.add(
      "add_line", menu::add_line,
      {{modules::int_key("order_id"), modules::text_key("note"), modules::int_key("product_id"),
        modules::opt_int_key("quantity"), modules::list_key("modifier_ids", "integer"),
        modules::opt_int_key("portion_id"), modules::opt_int_key("grams")},
       {},
       "OrderResult"});
  // Without an order the scan only finds the product (and the weight its code carries).
  table.add("scan", menu::scan,
            {{modules::text_key("code"), modules::opt_int_key("order_id")},
             {},
             "OrderResult | {grams: integer?, product_id: integer}"});
}

}  // namespace zelvorin::menu_lines
