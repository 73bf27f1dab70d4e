#pragma once
// The fixture of the costing and stock-plan tests: the program's action table for both modules,
// run through the real dispatcher and transaction runner as the cashier unless another member is
// named, with builders for stock items and suppliers and readers of the rows the actions write.
// Ingredients and products are inserted straight, with the stock and average cost a test needs:
// an average other than a purchase's own result is a state no single operation makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "costing/costing.hpp"
#include "costing/stockplan.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {

class CostingTest : public ActionTest {
 protected:
  static constexpr std::int64_t kNow = 1'750'000'000;

  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    costing::register_actions(table_);
    stockplan::register_actions(table_);
    cashier_ = cafe().cashier.id;
    admin_ = cafe().admin.id;
    waiter_ = cafe().waiter.id;
  }

  using ActionTest::run;
  nlohmann::json run(std::string_view action, nlohmann::json payload) {
    return run(action, std::move(payload), cashier_);
  }

  std::int64_t ingredient(std::string_view name, std::int64_t stock_qty,
                          std::int64_t avg_cost_milli = 0, std::string_view unit = "g") {
    conn().execute(
        "INSERT INTO ingredients (name, unit, stock_qty, avg_cost_milli) VALUES (?1, ?2, ?3, ?4)",
        name, unit, stock_qty, avg_cost_milli);
    return conn().last_insert_rowid();
  }
  std::int64_t product(std::string_view name, bool tracked, std::int64_t stock_qty,
                       std::int64_t avg_cost_milli = 0) {
    conn().execute(
        "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active, track_stock,\n"
        "  stock_qty, avg_cost_milli)\n"
        "VALUES ((SELECT MIN(id) FROM categories), ?1, 1000, 10, 1, ?2, ?3, ?4)",
        name, tracked, stock_qty, avg_cost_milli);
    return conn().last_insert_rowid();
  }
  void recipe(std::int64_t product_id, std::int64_t ingredient_id, std::int64_t qty) {
    conn().execute("INSERT INTO recipe_lines (product_id, ingredient_id, qty) VALUES (?1, ?2, ?3)",
                   product_id, ingredient_id, qty);
  }
  // A new supplier saved through the action; answers its id.
  std::int64_t supplier(std::string_view name) {
    run("save_supplier", {{"name", name}});
    return conn().query_int64("SELECT MAX(id) FROM suppliers WHERE name = ?1", name);
  }
  static nlohmann::json line(std::string_view kind, std::int64_t id, std::int64_t qty,
                             std::int64_t cost_kurus) {
    return {{"item_kind", kind}, {"item_id", id}, {"qty", qty}, {"cost_kurus", cost_kurus}};
  }
  std::int64_t buy(std::int64_t supplier_id, nlohmann::json lines, std::string_view paid = "NONE") {
    return run("save_purchase",
               {{"supplier_id", supplier_id}, {"lines", std::move(lines)}, {"paid", paid}})
        .at("id")
        .get<std::int64_t>();
  }

  std::int64_t stock_of(std::string_view kind, std::int64_t id) {
    return kind == "PRODUCT"
               ? conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", id)
               : conn().query_int64("SELECT stock_qty FROM ingredients WHERE id = ?1", id);
  }
  std::int64_t avg_of(std::string_view kind, std::int64_t id) {
    return kind == "PRODUCT"
               ? conn().query_int64("SELECT avg_cost_milli FROM products WHERE id = ?1", id)
               : conn().query_int64("SELECT avg_cost_milli FROM ingredients WHERE id = ?1", id);
  }
  std::int64_t count_rows(std::string_view sql) { return conn().query_int64(sql); }

  std::int64_t cashier_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t waiter_ = 0;
};

}  // namespace zelvorin::testing
