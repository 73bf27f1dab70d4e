#include "costing/expenses.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "money/cash.hpp"
#include "money/vat.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::costing {
namespace {

constexpr std::string_view kCash = "CASH";
constexpr std::string_view kBank = "BANK";

void require_rights(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
}

std::int64_t int_or_zero(const db::Statement& row, int col) {
  return row.is_null(col) ? 0 : row.int64(col);
}

// The VAT inside a VAT-inclusive amount, rounded half up: (rate × amount + floor((100 + rate) /
// 2)) / (100 + rate). Nothing for an amount or a rate of 0 or less.
std::int64_t vat_inside(std::int64_t amount, std::int64_t rate) {
  if (amount <= 0 || rate <= 0) return 0;
  std::int64_t divisor = 0;
  if (__builtin_add_overflow(std::int64_t{100}, rate, &divisor)) {
    throw db::vat_rate_overflow_error();
  }
  std::int64_t scaled = 0;
  if (__builtin_mul_overflow(rate, amount, &scaled)) throw db::vat_amount_overflow_error();
  std::int64_t rounded = 0;
  if (__builtin_add_overflow(scaled, divisor / 2, &rounded)) throw db::vat_amount_overflow_error();
  return rounded / divisor;
}

// One sold line as the report reads it; modifier deltas are added as their rows arrive.
struct SoldLine {
  std::int64_t id = 0;
  std::int64_t product_id = 0;
  std::string product_name;
  std::int64_t quantity = 0;
  std::int64_t unit_cost_kurus = 0;
  std::int64_t vat_rate = 0;
  bool is_comp = false;
  std::int64_t unit_price_kurus = 0;
  std::int64_t order_total_kurus = 0;
  std::int64_t order_discount_kurus = 0;
  std::int64_t deltas_kurus = 0;
};

struct ProductSums {
  std::string name;
  std::int64_t quantity = 0;
  std::int64_t sales_kurus = 0;
  std::int64_t cost_kurus = 0;
  bool is_cost_missing = false;
};

struct SoldLineSums {
  std::int64_t cost_kurus = 0;
  std::map<std::int64_t, ProductSums> products;
};

void add_sold_line(SoldLineSums& sums, const SoldLine& line) {
  const std::int64_t line_kurus =
      line.is_comp
          ? 0
          : modules::checked_mul(modules::checked_add(line.unit_price_kurus, line.deltas_kurus),
                                 line.quantity);
  const std::int64_t share =
      line.order_total_kurus <= 0
          ? 0
          : modules::mul_div_round(line.order_discount_kurus, line_kurus, line.order_total_kurus);
  const std::int64_t after_discount = modules::checked_sub(line_kurus, share);
  const std::int64_t sales =
      modules::checked_sub(after_discount, vat_inside(after_discount, line.vat_rate));
  const std::int64_t line_cost = modules::checked_mul(line.unit_cost_kurus, line.quantity);

  ProductSums& product = sums.products[line.product_id];
  product.name = line.product_name;
  product.quantity = modules::checked_add(product.quantity, line.quantity);
  product.sales_kurus = modules::checked_add(product.sales_kurus, sales);
  product.cost_kurus = modules::checked_add(product.cost_kurus, line_cost);
  if (line.unit_cost_kurus == 0) product.is_cost_missing = true;
  sums.cost_kurus = modules::checked_add(sums.cost_kurus, line_cost);
}

// Every line of the orders closed in [from, to) that is not void, comp lines included, in one
// pass with its modifiers. The rows of one line arrive together.
SoldLineSums sum_sold_lines(db::Connection& connection, std::int64_t from, std::int64_t to) {
  SoldLineSums sums;
  std::optional<SoldLine> line;
  connection.for_each_row(
      "SELECT i.id, i.product_id, i.product_name, i.quantity, i.unit_cost_kurus, i.vat_rate,\n"
      "  i.is_comp, i.unit_price_kurus, o.total_kurus, o.discount_kurus, m.id,\n"
      "  m.price_delta_kurus\n"
      "FROM orders o\n"
      "JOIN order_items i ON i.order_id = o.id AND i.status != 'VOID'\n"
      "LEFT JOIN order_item_modifiers m ON m.order_item_id = i.id\n"
      "WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "ORDER BY o.closed_at, o.id, i.id",
      [&](const db::Statement& row) {
        const std::int64_t id = row.int64(0);
        if (!line || line->id != id) {
          if (line) add_sold_line(sums, *line);
          line = SoldLine{
              .id = id,
              .product_id = int_or_zero(row, 1),
              .product_name =
                  row.column_type(2) == db::ColumnType::Text ? row.text(2) : std::string(),
              .quantity = int_or_zero(row, 3),
              .unit_cost_kurus = int_or_zero(row, 4),
              .vat_rate = int_or_zero(row, 5),
              .is_comp = int_or_zero(row, 6) == 1,
              .unit_price_kurus = int_or_zero(row, 7),
              .order_total_kurus = int_or_zero(row, 8),
              .order_discount_kurus = int_or_zero(row, 9),
          };
        }
        if (!row.is_null(10)) {
          line->deltas_kurus = modules::checked_add(line->deltas_kurus, int_or_zero(row, 11));
        }
      },
      from, to);
  if (line) add_sold_line(sums, *line);
  return sums;
}

std::int64_t net_sales_of_period(db::Connection& connection, std::int64_t from, std::int64_t to) {
  std::int64_t net = 0;
  for (const db::VatLine& vat_line : vat::vat_breakdown_for_period(connection, from, to)) {
    net = modules::checked_add(net, vat_line.net_kurus);
  }
  return net;
}

}  // namespace

nlohmann::json save_expense(db::Connection& connection, const modules::ActionContext& ctx) {
  require_rights(connection, ctx);
  const std::string category = modules::arg_text(ctx, "category", kExpenseCategoryMaxChars);
  if (category.empty()) throw db::invalid_input_error(kExpenseCategoryEmpty);
  const std::int64_t amount = modules::arg_amount(ctx, "amount_kurus");
  if (amount == 0) throw db::invalid_input_error(modules::kAmountMustBePositive);
  const std::string method = modules::arg_choice(ctx, "method", {kCash, kBank});
  if (method == kCash) {
    cash::insert_cash_move(connection, cash::kMoveOut, amount,
                           std::string(kExpenseCashReason) + category, ctx.staff_id);
  }
  // Read after the cash move, as the screen's order of fields has it; its refusal still undoes
  // the move.
  const std::string note = modules::arg_text(ctx, "note", kExpenseNoteMaxChars);
  connection.execute(
      "INSERT INTO expenses (category, amount_kurus, method, note, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      category, amount, method, note, db::now_unix_seconds(), ctx.staff_id);
  return nullptr;
}

nlohmann::json cancel_expense(db::Connection& connection, const modules::ActionContext& ctx) {
  require_rights(connection, ctx);
  const std::int64_t id = modules::arg_required_int(ctx, "id");
  const modules::JsonRow cancelled = modules::query_one_json(
      connection,
      "UPDATE expenses SET is_cancelled = 1 WHERE id = ?1 AND is_cancelled = 0\n"
      "RETURNING category, amount_kurus, method",
      {id}, kExpenseAlreadyCancelled);
  if (cancelled.at("method") == kCash) {
    cash::insert_cash_move(
        connection, cash::kMoveIn, cancelled.at("amount_kurus").get<std::int64_t>(),
        std::string(kExpenseCancelCashReason) + cancelled.at("category").get<std::string>(),
        ctx.staff_id);
  }
  return nullptr;
}

nlohmann::json expenses(db::Connection& connection, const modules::ActionContext& ctx) {
  require_rights(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  return modules::json_or_error(modules::query_json(
      connection,
      "SELECT e.id, e.category, e.amount_kurus, e.method, e.note, e.created_at, e.is_cancelled,\n"
      "  s.name AS staff_name\n"
      "FROM expenses e LEFT JOIN staff s ON s.id = e.staff_id\n"
      "WHERE e.created_at >= ?1 AND e.created_at < ?2\n"
      "ORDER BY e.id DESC",
      {range.from, range.to}));
}

nlohmann::json profit_report(db::Connection& connection, const modules::ActionContext& ctx) {
  require_rights(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  const std::int64_t net_sales = net_sales_of_period(connection, range.from, range.to);
  const SoldLineSums sold = sum_sold_lines(connection, range.from, range.to);
  const std::int64_t waste = modules::query_sum(
      connection,
      "SELECT cost_kurus FROM stock_adjustments WHERE created_at >= ?1 AND created_at < ?2",
      {range.from, range.to});
  const std::int64_t expense =
      modules::query_sum(connection,
                         "SELECT amount_kurus FROM expenses\n"
                         "WHERE is_cancelled = 0 AND created_at >= ?1 AND created_at < ?2",
                         {range.from, range.to});

  struct ProductRow {
    std::int64_t product_id;
    const ProductSums* sums;
    std::int64_t profit_kurus;
  };
  std::vector<ProductRow> rows;
  rows.reserve(sold.products.size());
  std::int64_t missing_cost = 0;
  for (const auto& [product_id, sums] : sold.products) {
    rows.push_back({product_id, &sums, modules::checked_sub(sums.sales_kurus, sums.cost_kurus)});
    if (sums.is_cost_missing) ++missing_cost;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ProductRow& a, const ProductRow& b) {
    return a.profit_kurus > b.profit_kurus;
  });
  nlohmann::json products = nlohmann::json::array();
  for (const ProductRow& row : rows) {
    products.push_back({{"product_id", row.product_id},
                        {"name", row.sums->name},
                        {"quantity", row.sums->quantity},
                        {"sales_kurus", row.sums->sales_kurus},
                        {"cost_kurus", row.sums->cost_kurus},
                        {"profit_kurus", row.profit_kurus},
                        {"is_cost_missing", row.sums->is_cost_missing}});
  }

  const std::int64_t gross_profit = modules::checked_sub(net_sales, sold.cost_kurus);
  const std::int64_t net_profit =
      modules::checked_sub(modules::checked_sub(gross_profit, waste), expense);
  return {{"start", range.start_date},          {"end", range.end_date},
          {"net_sales_kurus", net_sales},       {"cost_kurus", sold.cost_kurus},
          {"gross_profit_kurus", gross_profit}, {"waste_kurus", waste},
          {"expense_kurus", expense},           {"net_profit_kurus", net_profit},
          {"missing_cost_count", missing_cost}, {"products", std::move(products)}};
}

void register_expense_actions(modules::ActionTable& table) {
  table.add("save_expense", save_expense);
  table.add("cancel_expense", cancel_expense);
  table.add("expenses", expenses);
  table.add("profit_report", profit_report);
}

}  // namespace zelvorin::costing
