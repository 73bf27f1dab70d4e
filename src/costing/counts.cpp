/*
 * Corrects stock from a count or from waste and books what each correction is worth, and lists the
 * items and the bookings. Both corrections check rights, load the item, work out a signed delta
 * and a cost, move the stock through change_item_stock and write one adjustment per changed item
 * or wasted item. A shortfall and waste carry a negative delta with a cost of the opposite sign,
 * which lets the profit report add counts and waste together.
 */
#include "costing/counts.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "catalog/pricing_combos.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "costing/costing.hpp"
#include "stock/stock.hpp"

namespace zelvorin::costing {
namespace {

constexpr std::string_view kCountedInvalid = "sayım miktarı geçersiz";
constexpr std::string_view kCountedRequired = "counted gerekli";
// Starts with a space because it is appended to the item's name.
constexpr std::string_view kUntracked = " için stok takibi kapalı";
constexpr std::string_view kWasteTooSmall = "fire miktarı en az 1 olmalı";
constexpr std::string_view kWasteReasonLabel = "fire nedeni";

constexpr std::int64_t kMaxCounted = 1000000000;
constexpr std::int64_t kMaxWaste = 1000000000;
constexpr std::size_t kWasteReasonChars = 80;
// Average costs are held in thousandths of a kuruş, so 2500 means 2.5 kuruş.
constexpr std::int64_t kMilliPerKurus = 1000;

std::int64_t read_counted(const nlohmann::json& line) {
  std::optional<std::int64_t> counted;
  if (line.is_object()) {
    auto it = line.find("counted");
    if (it != line.end()) counted = db::json_int64(*it);
  }
  // A line that is no object and a line without the key end here with the same message. Zero is a
  // valid count, meaning an empty shelf.
  if (!counted) throw db::invalid_input_error(kCountedRequired);
  if (*counted < 0 || *counted > kMaxCounted) throw db::invalid_input_error(kCountedInvalid);
  return *counted;
}

}  // namespace

std::int64_t count_difference_cost(std::int64_t delta, std::int64_t avg_cost_milli) {
  // The sign is turned so that missing stock gives a positive cost. At an average of 2500, a delta
  // of -3 gives 7500 and rounds to 8, while +3 gives -7500 and rounds to -7. checked_sub is used
  // because plain negation of the lowest 64-bit value would overflow.
  return modules::mul_div_round(modules::checked_sub(0, delta), avg_cost_milli, kMilliPerKurus);
}

nlohmann::json stock_items(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  // The sort goes by column position: 1 is the kind, which puts INGREDIENT before PRODUCT, and 3
  // is the name. Reordering the columns would change the sort as well.
  return modules::json_or_error(modules::query_json_no_params(
      connection,
      "SELECT 'INGREDIENT' AS item_kind, id AS item_id, name, unit, stock_qty, avg_cost_milli,\n"
      "  1 AS is_tracked\n"
      "FROM ingredients WHERE is_active = 1\n"
      "UNION ALL\n"
      "SELECT 'PRODUCT', id, name, 'adet', stock_qty, avg_cost_milli, track_stock\n"
      "FROM products WHERE is_active = 1\n"
      "ORDER BY 1, 3"));
}

nlohmann::json record_count(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const nlohmann::json lines = modules::arg_array(ctx, "lines");
  std::int64_t changed = 0;
  for (const nlohmann::json& line : lines) {
    const ItemKind kind = read_item_kind(line);
    const std::int64_t item_id = modules::read_int(line, "item_id");
    const std::int64_t counted = read_counted(line);
    // Loaded afresh for each line, so a repeated item is compared with what the earlier line left.
    // With 10 in stock, counts of 8 and then 9 book -2 and +1, and the last figure stands.
    const StockItem item = load_stock_item(connection, kind, item_id);
    if (!item.is_tracked) throw db::refused_error(item.name + std::string(kUntracked));
    // A matching count writes no move and no adjustment and is left out of `changed`. The tracking
    // check comes first, so an untracked item is refused even when its figure matches.
    if (counted == item.stock_qty) continue;
    const std::int64_t delta = modules::checked_sub(counted, item.stock_qty);
    change_item_stock(connection, kind, item_id, delta, stock::kReasonCount, ctx.staff_id);
    const std::int64_t cost = count_difference_cost(delta, item.avg_cost_milli);
    insert_adjustment(connection, AdjustmentKind::Count, kind, item_id, delta, cost, kCountReason,
                      ctx.staff_id);
    ++changed;
  }
  return nlohmann::json{{"changed", changed}};
}

nlohmann::json record_waste(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const ItemKind kind = item_kind_of(modules::arg_value(ctx, "item_kind"));
  const std::int64_t item_id = modules::arg_required_int(ctx, "item_id");
  const std::int64_t qty = modules::arg_required_int(ctx, "qty");
  if (qty < 1 || qty > kMaxWaste) throw db::invalid_input_error(kWasteTooSmall);
  const StockItem item = load_stock_item(connection, kind, item_id);

  // A product's unit cost is multiplied as whole kuruş, hence the divisor of 1, while an
  // ingredient's average needs the division by 1000: 3 units at 2500 cost 8 kuruş.
  const std::int64_t cost =
      kind == ItemKind::Product
          ? modules::mul_div_round(pricing::product_unit_cost(connection, item_id), qty, 1)
          : modules::mul_div_round(item.avg_cost_milli, qty, kMilliPerKurus);

  // Only a product can be untracked. Its own stock then stays as it is, but the waste is still
  // booked with its cost below.
  if (item.is_tracked) {
    change_item_stock(connection, kind, item_id, -qty, stock::kReasonWaste, ctx.staff_id);
  }
  if (kind == ItemKind::Product) {
    // The recipe goes with the product whether the product's own stock is tracked or not.
    std::vector<std::pair<std::int64_t, std::int64_t>> recipe;
    // The recipe is collected in full first, so the stock updates do not run while this query is
    // still being read.
    connection.for_each_row(
        "SELECT ingredient_id, qty FROM recipe_lines WHERE product_id = ?1",
        [&recipe](const db::Statement& row) { recipe.emplace_back(row.int64(0), row.int64(1)); },
        item_id);
    for (const auto& [ingredient_id, line_qty] : recipe) {
      // A recipe line of 20 with 3 products wasted takes 60 from the ingredient. One ingredient
      // running short refuses the whole waste. These moves get no adjustments of their own; the
      // product's single row carries the cost.
      const std::int64_t amount = modules::checked_mul(line_qty, qty);
      change_item_stock(connection, ItemKind::Ingredient, ingredient_id, -amount,
                        stock::kReasonWaste, ctx.staff_id);
    }
  }

  // Read only now, after the moves: a refusal here still undoes them with the whole action.
  const std::string reason =
      modules::arg_required_text(ctx, "reason", kWasteReasonChars, kWasteReasonLabel);
  insert_adjustment(connection, AdjustmentKind::Waste, kind, item_id, -qty, cost, reason,
                    ctx.staff_id);
  return nullptr;
}

nlohmann::json adjustments(db::Connection& connection, const modules::ActionContext& ctx) {
  require_costing(connection, ctx.staff_id);
  const modules::DateRange range = modules::read_date_range(ctx);
  // The start of the range is included and the end is not, so adjoining ranges never list a row
  // twice. The profit report sums the same bounds without the limit of 500, so its total can
  // exceed what this list shows.
  return modules::json_or_error(
      modules::query_json(connection,
                          "SELECT id, kind, name, unit, delta, cost_kurus, reason, created_at\n"
                          "FROM stock_adjustments WHERE created_at >= ?1 AND created_at < ?2\n"
                          "ORDER BY id DESC LIMIT 500",
                          {range.from, range.to}));
}

}  // namespace zelvorin::costing
