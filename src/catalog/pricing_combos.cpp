/*
 * Stores set menus as component rows on a product and turns an order line into a unit cost and
 * stock movements. Saving a set enforces that sets are one level deep, and both the costing and
 * the stock walk depend on that. A new line first goes through attach_line_components, which
 * copies the components, prices the line and returns its portion; consume_line_stock then draws
 * from that copy. Restoring walks the same copied parts in the other direction. Checked arithmetic
 * is used throughout, and costs stay in thousandths of a kuruş until one final rounding.
 */
#include "catalog/pricing_combos.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"
#include "stock/recipe.hpp"
#include "stock/stock.hpp"

namespace zelvorin::pricing {
namespace {

constexpr std::string_view kComponentCannotBeSet = "başka set menünün içindeki ürün set olamaz";
constexpr std::string_view kSetContainsItself = "set menü kendini içeremez";
constexpr std::string_view kComboCountRange = "set adedi 1 ile 99 arasında olmalı";
constexpr std::string_view kSetInsideSet = "set menünün içine set menü konmaz";

// Thousandths of a kuruş in one kuruş, and the percent of a whole portion.
constexpr std::int64_t kMilliPerKurus = 1000;
constexpr std::int64_t kGramsPerKilogram = 1000;
constexpr std::int64_t kWholePercent = 100;

// Picks the product stock call, the recipe direction and the recorded reason together, so the
// three cannot disagree within one move.
enum class StockDirection { Out, Back };

bool is_combo_component(db::Connection& connection, std::int64_t product_id) {
  return connection.query_int64("SELECT COUNT(*) FROM combo_items WHERE product_id = ?1",
                                product_id) > 0;
}

// Having at least one component row is what makes a product a set; no flag is stored, so clearing
// the list is enough to make it plain again.
bool is_combo(db::Connection& connection, std::int64_t product_id) {
  return connection.query_int64("SELECT COUNT(*) FROM combo_items WHERE combo_id = ?1",
                                product_id) > 0;
}

// The product id breaks ties between components of equal name, which keeps the order stable
// between calls.
nlohmann::json combo_list(db::Connection& connection, std::int64_t combo_id) {
  return modules::json_or_error(
      modules::query_json(connection,
                          "SELECT c.product_id, p.name, c.qty FROM combo_items AS c\n"
                          "JOIN products AS p ON p.id = c.product_id\n"
                          "WHERE c.combo_id = ?1 ORDER BY p.name, c.product_id",
                          {combo_id}));
}

// The recipe percent of a line of this portion (see line_stock_pct).
std::int64_t stock_pct_of(const LinePortion& portion) {
  // Recipes of weighed products are written per kilogram: 10 g is one percent.
  if (portion.weight_grams) return modules::checked_add(*portion.weight_grams, 5) / 10;
  return portion.portion_pct;
}

// `portion` is the line's when the caller holds it; otherwise it is read here.
void move_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                     std::int64_t order_item_id, StockDirection direction,
                     const LinePortion* portion) {
  // Read once before the walk because the line's portion applies to all of its parts, the
  // components' recipes included.
  const std::int64_t percent =
      portion != nullptr ? stock_pct_of(*portion) : line_stock_pct(connection, order_item_id);
  // The parts come from the copy stored on the line, so attach_line_components must have run
  // before the first draw; otherwise a set would move just its own product.
  for (const LinePart& part : line_parts(connection, product_id, order_item_id)) {
    // Two units of a set holding three of a component move 2 * 3 = 6 pieces of it, while the set's
    // own product has count 1 and moves 2.
    const std::int64_t pieces = modules::checked_mul(quantity, part.count);
    if (direction == StockDirection::Out) {
      // Product stock takes the whole piece count; the percent goes to the recipe move below and
      // scales ingredients alone.
      stock::deduct_for_sale(connection, part.product_id, pieces, order_item_id);
      recipe::move_recipe_stock(connection, part.product_id, pieces, order_item_id,
                                recipe::kDirectionOut, stock::kReasonSale, percent);
    } else {
      stock::restore_for_cancel(connection, part.product_id, pieces, order_item_id);
      recipe::move_recipe_stock(connection, part.product_id, pieces, order_item_id,
                                recipe::kDirectionIn, stock::kReasonCancel, percent);
    }
  }
}

}  // namespace

nlohmann::json save_combo(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::int64_t combo_id = modules::arg_required_int(ctx, "product_id");
  const nlohmann::json lines = modules::arg_array(ctx, "lines");

  // Refused before the old list goes, so a refusal never even needs the rollback.
  if (!lines.empty() && is_combo_component(connection, combo_id)) {
    // Giving components to a product that already sits in a set would create a second level, which
    // product_unit_cost and line_parts do not read. An empty list passes because it creates no
    // level.
    throw db::refused_error(kComponentCannotBeSet);
  }
  connection.execute("DELETE FROM combo_items WHERE combo_id = ?1", combo_id);
  for (const nlohmann::json& line : lines) {
    const std::int64_t component_id = modules::read_int(line, "product_id");
    const std::int64_t qty = modules::read_int(line, "qty");
    // Needs its own check: the old rows are already deleted, so on the first line is_combo would
    // still see this product as plain.
    if (component_id == combo_id) throw db::refused_error(kSetContainsItself);
    if (qty < 1 || qty > kMaxComboCount) throw db::invalid_input_error(kComboCountRange);
    // The other half of the one-level rule: above, a component may not become a set; here, a set
    // may not become a component.
    if (is_combo(connection, component_id)) throw db::refused_error(kSetInsideSet);
    // A component named twice adds up on one row; an id that names no product fails on the
    // foreign key with the library's own message.
    connection.execute(
        "INSERT INTO combo_items (combo_id, product_id, qty) VALUES (?1, ?2, ?3)\n"
        "ON CONFLICT(combo_id, product_id) DO UPDATE SET qty = qty + excluded.qty",
        combo_id, component_id, qty);
  }
  // Read back from the table, so the answer carries product names and duplicates already merged
  // into one row.
  return combo_list(connection, combo_id);
}

nlohmann::json combo(db::Connection& connection, const modules::ActionContext& ctx) {
  return combo_list(connection, modules::arg_required_int(ctx, "product_id"));
}

// Stays in thousandths so that callers can add and multiply without losing fractions; it does not
// look at set components.
std::int64_t own_cost_milli(db::Connection& connection, std::int64_t product_id) {
  std::int64_t total =
      connection
          .query_optional_int64("SELECT avg_cost_milli FROM products WHERE id = ?1", product_id)
          .value_or(0);
  // The products are summed here rather than in SQL, where an overflowing product would turn
  // into a floating-point value instead of failing.
  connection.for_each_row(
      "SELECT r.qty, i.avg_cost_milli FROM recipe_lines AS r\n"
      "JOIN ingredients AS i ON i.id = r.ingredient_id WHERE r.product_id = ?1",
      [&total](const db::Statement& row) {
        // Each recipe line adds quantity times the ingredient's average cost: 200 at 15
        // thousandths adds 3000, which is 3 kuruş.
        total = modules::checked_add(total, modules::checked_mul(row.int64(0), row.int64(1)));
      },
      product_id);
  return total;
}

std::int64_t product_unit_cost(db::Connection& connection, std::int64_t product_id) {
  std::int64_t total = own_cost_milli(connection, product_id);
  // Components are never sets themselves, so one level is the whole tree.
  std::vector<LinePart> components;
  // The components are collected first, so the cost queries of own_cost_milli run after this walk
  // has finished rather than inside its callback.
  connection.for_each_row(
      "SELECT product_id, qty FROM combo_items WHERE combo_id = ?1 ORDER BY product_id",
      [&components](const db::Statement& row) {
        components.push_back({row.int64(0), row.int64(1)});
      },
      product_id);
  for (const LinePart& component : components) {
    total = modules::checked_add(
        total,
        modules::checked_mul(component.count, own_cost_milli(connection, component.product_id)));
  }
  // Rounding happens once, on the sum. Three components at 400 thousandths each give 1200 and so 1
  // kuruş, while rounding each one first would give 0.
  return modules::mul_div_round(total, 1, kMilliPerKurus);
}

LinePortion attach_line_components(db::Connection& connection, std::int64_t product_id,
                                   std::int64_t order_item_id) {
  // The name is copied along with the count, so renaming a component later does not change the
  // line. A plain product has no rows to copy and the insert does nothing.
  connection.execute(
      "INSERT INTO order_item_components (order_item_id, product_id, product_name, qty)\n"
      "SELECT ?2, c.product_id, p.name, c.qty FROM combo_items AS c\n"
      "JOIN products AS p ON p.id = c.product_id WHERE c.combo_id = ?1",
      product_id, order_item_id);

  auto line = connection.prepare("SELECT portion_pct, weight_grams FROM order_items WHERE id = ?1");
  line.bind_all(order_item_id);
  if (!line.step()) throw db::Connection::no_row_error();
  const std::int64_t portion_pct = line.int64(0);
  const std::optional<std::int64_t> weight_grams = line.opt_int64(1);

  const std::int64_t cost = product_unit_cost(connection, product_id);
  // A weighed product's cost is per kilogram: 350 g at 12000 kuruş costs 350 * 12000 / 1000 =
  // 4200. Otherwise the percent scales it: 150 percent of 900 kuruş is 1350. The weight wins when
  // both are stored.
  const std::int64_t unit_cost =
      weight_grams ? modules::mul_div_round(*weight_grams, cost, kGramsPerKilogram)
                   : modules::mul_div_round(portion_pct, cost, kWholePercent);
  connection.execute("UPDATE order_items SET unit_cost_kurus = ?1 WHERE id = ?2", unit_cost,
                     order_item_id);
  // Handing the portion back lets the consume_line_stock overload that takes it skip a second read
  // of the same row.
  return LinePortion{portion_pct, weight_grams};
}

std::int64_t line_stock_pct(db::Connection& connection, std::int64_t order_item_id) {
  auto line = connection.prepare("SELECT portion_pct, weight_grams FROM order_items WHERE id = ?1");
  line.bind_all(order_item_id);
  if (!line.step()) return kWholePercent;
  // The weight first: a weighed line's portion percent is never read.
  LinePortion portion;
  portion.weight_grams = line.opt_int64(1);
  if (!portion.weight_grams) portion.portion_pct = line.int64(0);
  // 254 g gives (254 + 5) / 10 = 25 percent and 255 g gives 26; below 5 g the result is 0.
  return stock_pct_of(portion);
}

std::vector<LinePart> line_parts(db::Connection& connection, std::int64_t product_id,
                                 std::int64_t order_item_id) {
  // The line's own product always leads with count 1, so a plain product yields a single part and
  // a set also moves whatever stock or recipe it has itself.
  std::vector<LinePart> parts{{product_id, 1}};
  connection.for_each_row(
      "SELECT product_id, qty FROM order_item_components WHERE order_item_id = ?1\n"
      "ORDER BY product_id",
      [&parts](const db::Statement& row) {
        parts.push_back({row.int64(0), row.int64(1)});
      },
      order_item_id);
  return parts;
}

void consume_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id) {
  // The null portion makes move_line_stock read the stored one through line_stock_pct.
  move_line_stock(connection, product_id, quantity, order_item_id, StockDirection::Out, nullptr);
}

void consume_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id, const LinePortion& portion) {
  move_line_stock(connection, product_id, quantity, order_item_id, StockDirection::Out, &portion);
}

void restore_line_stock(db::Connection& connection, std::int64_t product_id, std::int64_t quantity,
                        std::int64_t order_item_id) {
  // Call this while the line and its copied components are still stored: without the line row the
  // percent falls back to 100, and without the copies just the line's own product is given back.
  move_line_stock(connection, product_id, quantity, order_item_id, StockDirection::Back, nullptr);
}

}  // namespace zelvorin::pricing
