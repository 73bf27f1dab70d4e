#include "costing/expenses.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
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

struct ProductSums {
  std::string name;
  // The line that names the product: the last of its lines read.
  std::int64_t last_line_id = 0;
  std::int64_t quantity = 0;
  std::int64_t sales_kurus = 0;
  std::int64_t cost_kurus = 0;
  bool is_cost_missing = false;
};

struct SoldLineSums {
  std::int64_t cost_kurus = 0;
  std::map<std::int64_t, ProductSums> products;
};

// What one sold line adds to its product and to the report.
struct LineValue {
  std::int64_t sales_kurus = 0;
  std::int64_t cost_kurus = 0;
};

LineValue value_of(const vat::SoldOrder& order, const vat::SoldLine& line) {
  if (line.deltas_overflow) throw modules::amount_overflow_error();
  const std::int64_t line_kurus =
      line.is_comp
          ? 0
          : modules::checked_mul(modules::checked_add(line.unit_price_kurus, line.deltas_kurus),
                                 line.quantity);
  // Without a discount the share is floor(floor(total / 2) / total), which is 0.
  const std::int64_t share =
      order.total_kurus <= 0 || order.discount_kurus == 0
          ? 0
          : modules::mul_div_round(order.discount_kurus, line_kurus, order.total_kurus);
  const std::int64_t after_discount = modules::checked_sub(line_kurus, share);
  return {modules::checked_sub(after_discount, vat_inside(after_discount, line.vat_rate)),
          modules::checked_mul(line.unit_cost_kurus, line.quantity)};
}

void add_sold_line(SoldLineSums& sums, const vat::SoldOrder& order, const vat::SoldLine& line) {
  const LineValue value = value_of(order, line);
  ProductSums& product = sums.products[line.product_id];
  product.last_line_id = line.id;
  product.quantity = modules::checked_add(product.quantity, line.quantity);
  product.sales_kurus = modules::checked_add(product.sales_kurus, value.sales_kurus);
  product.cost_kurus = modules::checked_add(product.cost_kurus, value.cost_kurus);
  if (line.unit_cost_kurus == 0) product.is_cost_missing = true;
  sums.cost_kurus = modules::checked_add(sums.cost_kurus, value.cost_kurus);
}

__extension__ typedef __int128 Int128;

// A sum over the lines of one slice of the period alone, with the highest and the lowest of its
// running sums: added to what the slices before it left, it gives every running sum of the lines
// taken one by one, so that one of them leaving the 64-bit range is seen exactly.
struct SliceSum {
  Int128 total = 0;
  Int128 highest = 0;
  Int128 lowest = 0;

  void add(std::int64_t value) {
    total += value;
    highest = std::max(highest, total);
    lowest = std::min(lowest, total);
  }

  // Adds the slice's sum to `running`; false when a running sum would leave the range.
  bool add_to(std::int64_t& running) const {
    if (running + highest > std::numeric_limits<std::int64_t>::max() ||
        running + lowest < std::numeric_limits<std::int64_t>::min()) {
      return false;
    }
    running = static_cast<std::int64_t>(running + total);
    return true;
  }
};

struct SliceProduct {
  std::int64_t last_line_id = 0;
  SliceSum quantity;
  SliceSum sales_kurus;
  SliceSum cost_kurus;
  bool is_cost_missing = false;
};

// The sold lines of one slice summed on the thread that read it. `failed` when a line's value
// failed; the lines are then summed again one by one, which gives the failure in its turn.
struct SliceSums {
  bool summed = false;
  bool failed = false;
  SliceSum cost_kurus;
  std::map<std::int64_t, SliceProduct> products;
};

void sum_slice(const vat::SalesSlice& slice, SliceSums& sums) {
  try {
    // Lines of one product often follow each other: the last entry is tried first.
    std::int64_t last_product = 0;
    SliceProduct* product = nullptr;
    for (const vat::SoldOrder& order : slice.orders) {
      for (std::size_t k = order.first_line; k < order.first_line + order.line_count; ++k) {
        const vat::SoldLine& line = slice.lines[k];
        const LineValue value = value_of(order, line);
        if (product == nullptr || line.product_id != last_product) {
          product = &sums.products[line.product_id];
          last_product = line.product_id;
        }
        product->last_line_id = line.id;
        product->quantity.add(line.quantity);
        product->sales_kurus.add(value.sales_kurus);
        product->cost_kurus.add(value.cost_kurus);
        if (line.unit_cost_kurus == 0) product->is_cost_missing = true;
        sums.cost_kurus.add(value.cost_kurus);
      }
    }
  } catch (...) {
    sums.failed = true;
  }
  sums.summed = true;
}

// Adds the slices' sums up in slice order into `sums`; false when a slice is missing or failed,
// or a running sum would leave the range, and the lines must be summed one by one.
bool add_slice_sums(const std::vector<SliceSums>& slices, std::size_t count, SoldLineSums& sums) {
  if (count > slices.size()) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const SliceSums& slice = slices[k];
    if (!slice.summed || slice.failed) return false;
    for (const auto& entry : slice.products) {
      const SliceProduct& part = entry.second;
      ProductSums& product = sums.products[entry.first];
      if (!part.quantity.add_to(product.quantity) ||
          !part.sales_kurus.add_to(product.sales_kurus) ||
          !part.cost_kurus.add_to(product.cost_kurus)) {
        return false;
      }
      product.last_line_id = part.last_line_id;
      if (part.is_cost_missing) product.is_cost_missing = true;
    }
    if (!slice.cost_kurus.add_to(sums.cost_kurus)) return false;
  }
  return true;
}

// Sums the sold lines (every line of the orders closed in the range that is not void, comp lines
// included) in closing time, order id and line id order, each product named after its last line.
// The slices' own sums give the answer when they can; otherwise the lines are summed here.
SoldLineSums sum_sold_lines(db::Connection& connection, const vat::PeriodSales& sales,
                            const std::vector<SliceSums>& slice_sums) {
  SoldLineSums sums;
  if (!add_slice_sums(slice_sums, sales.slices.size(), sums)) {
    sums = SoldLineSums{};
    for (const vat::SalesSlice& slice : sales.slices) {
      for (const vat::SoldOrder& order : slice.orders) {
        for (std::size_t k = order.first_line; k < order.first_line + order.line_count; ++k) {
          add_sold_line(sums, order, slice.lines[k]);
        }
      }
    }
  }
  // Named rather than bound: clang 14, which builds the fuzz targets, cannot capture a binding.
  for (auto& entry : sums.products) {
    ProductSums& product = entry.second;
    connection.for_each_row(
        "SELECT product_name FROM order_items WHERE id = ?1",
        [&product](const db::Statement& row) {
          if (row.column_type(0) == db::ColumnType::Text) product.name = row.text(0);
        },
        product.last_line_id);
  }
  return sums;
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
  // One read of the period's lines gives both the VAT breakdown behind the net sales and the sold
  // lines. The breakdown comes first, so that its failures win over those of the sold lines.
  // Each slice's sold lines are summed by the thread that read it, as soon as it is read.
  std::vector<SliceSums> slice_sums(vat::kMaxPeriodShares);
  const vat::PeriodSales sales =
      vat::read_period_sales(connection, range.from, range.to, vat::CompLines::Kept,
                             [&slice_sums](std::size_t index, const vat::SalesSlice& slice) {
                               if (index < slice_sums.size()) sum_slice(slice, slice_sums[index]);
                             });
  std::int64_t net_sales = 0;
  for (const db::VatLine& vat_line :
       vat::vat_breakdown_for_period(connection, range.from, range.to, sales)) {
    net_sales = modules::checked_add(net_sales, vat_line.net_kurus);
  }
  const SoldLineSums sold = sum_sold_lines(connection, sales, slice_sums);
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
  table.add_read_only("expenses", expenses);
  table.add("profit_report", profit_report);
}

}  // namespace zelvorin::costing
