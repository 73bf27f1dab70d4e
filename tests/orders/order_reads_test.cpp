// The floor, menu and open-takeaway reads. The floor and menu tests replace the seeded floor and
// catalogue with a few rows of their own, so every zone, table, category and product they look
// at is one they made.

#include "orders/order_reads.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/records/record.hpp"
#include "orders/order_open.hpp"
#include "support/query_plans.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using std::nullopt;

// Fixed reading moment for the fixture. The expected times in the tests are offsets from it, so
// the results do not depend on when the suite runs.
constexpr std::int64_t kNow = 1700000000;

class OrderReadsTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The clock is pinned after the base fixture has set itself up. A test that moves it to stamp
    // an order must move it back before a read whose durations it checks.
    db::set_clock_unix_seconds(kNow);
  }
  // Runs raw changes with foreign keys off, for the rows a healthy program never writes (a table
  // of a missing zone) and for clearing seeded rows that other seeded rows point at.
  void without_foreign_keys(const char* script) {
    conn().execute_script("PRAGMA foreign_keys = OFF");
    conn().execute_script(script);
    conn().execute_script("PRAGMA foreign_keys = ON");
  }
  std::int64_t insert_zone(const char* name, std::int64_t sort_order) {
    conn().execute("INSERT INTO zones (name, sort_order) VALUES (?1, ?2)", name, sort_order);
    return conn().last_insert_rowid();
  }
  // Capacity 4, status EMPTY and position 10, 20 are fixed here and appear again literally in the
  // JSON expected for table S3; change both together.
  std::int64_t insert_table(std::int64_t zone_id, const char* name) {
    conn().execute(
        "INSERT INTO tables (zone_id, name, capacity, status, pos_x, pos_y) "
        "VALUES (?1, ?2, 4, 'EMPTY', 10, 20)",
        zone_id, name);
    return conn().last_insert_rowid();
  }
  std::int64_t insert_category(const char* name, std::int64_t sort_order,
                               const char* target = "BAR") {
    return cafe().category(name, db::from_name<db::PrinterTarget>(target).value(), sort_order,
                           "#112233");
  }
  // The price of 4500 and the VAT rate of 10 come back in the JSON expected for the product "Su".
  std::int64_t insert_product(std::int64_t category_id, const char* name, bool active) {
    return cafe().product(category_id, name, 4500, 10, active);
  }
  // The result points into the vector passed in, so the caller must keep that vector alive while
  // using it; the tests hold it in a local. An unknown name throws with the name in the message,
  // so there is no null result to check.
  static const db::FloorTable& table_named(const std::vector<db::ZoneWithTables>& zones,
                                           const std::string& name) {
    for (const auto& zone : zones) {
      for (const auto& table : zone.tables) {
        if (table.name == name) return table;
      }
    }
    throw std::runtime_error("no table " + name);
  }
};

TEST_F(OrderReadsTest, FloorListsZonesInOrderWithTheOpenOrderFiguresOnTheirTables) {
  without_foreign_keys("DELETE FROM tables; DELETE FROM zones;");
  // The insertion order differs from the expected one: Bahçe goes in first but has sort_order 2.
  // Salon and Teras tie on 1, so the lower id puts Salon ahead, giving Salon, Teras, Bahçe.
  const std::int64_t garden = insert_zone("Bahçe", 2);
  const std::int64_t hall = insert_zone("Salon", 1);
  const std::int64_t empty_zone = insert_zone("Teras", 1);  // same sort_order as Salon, later id
  // S2 is created before S1, so sorting by name would give S1, S2, S3 while sorting by id gives
  // S2, S1, S3.
  const std::int64_t hall_2 = insert_table(hall, "S2");
  const std::int64_t garden_1 = insert_table(garden, "B1");
  const std::int64_t hall_1 = insert_table(hall, "S1");
  insert_table(hall, "S3");

  // Orders opened 90 seconds ago and one stamped in the future, each with its own money figures.
  db::set_clock_unix_seconds(kNow - 90);
  const std::int64_t hall_2_order = ops::open_or_get_order(conn(), hall_2, nullopt).order.id;
  const std::int64_t garden_order = ops::open_or_get_order(conn(), garden_1, nullopt).order.id;
  // An opening time 30 seconds ahead would give an elapsed time of -30; the read is expected to
  // report 0 instead.
  db::set_clock_unix_seconds(kNow + 30);
  const std::int64_t hall_1_order = ops::open_or_get_order(conn(), hall_1, nullopt).order.id;
  // This order is open but belongs to no table, so it must not disturb the figures of the tables
  // or make the read fail.
  ops::create_takeaway_order(conn(), "Paket", nullopt);
  // Durations are measured against the clock at reading time, so it returns to kNow first: kNow -
  // (kNow - 90) gives 90.
  db::set_clock_unix_seconds(kNow);
  conn().execute("UPDATE tables SET status = 'BILL_REQUESTED' WHERE id = ?1", garden_1);
  // Remaining is the total less discount and payments: 1000 - 200 - 300 = 500.
  conn().execute(
      "UPDATE orders SET total_kurus = 1000, discount_kurus = 200, paid_kurus = 300 WHERE id = ?1",
      hall_2_order);
  // Here 1000 - 200 - 900 is -100, and the floor is expected to show 0 left to pay.
  conn().execute(
      "UPDATE orders SET total_kurus = 1000, discount_kurus = 200, paid_kurus = 900 WHERE id = ?1",
      garden_order);
  // A stored discount above the total leaves nothing to pay rather than a negative amount.
  conn().execute("UPDATE orders SET total_kurus = 300, discount_kurus = 500 WHERE id = ?1",
                 hall_1_order);

  const auto zones = ops::get_zones_with_tables(conn());
  EXPECT_FALSE(conn().in_transaction());

  ASSERT_EQ(zones.size(), 3u);
  EXPECT_EQ(zones[0].id, hall);
  EXPECT_EQ(zones[1].id, empty_zone);
  // A zone without tables is still listed, with an empty list.
  EXPECT_TRUE(zones[1].tables.empty());
  EXPECT_EQ(zones[2].id, garden);
  std::vector<std::string> hall_names;
  for (const auto& table : zones[0].tables) hall_names.push_back(table.name);
  EXPECT_EQ(hall_names, (std::vector<std::string>{"S2", "S1", "S3"}));  // ascending table id

  struct Expected {
    std::string table;
    std::int64_t order_id;
    std::int64_t total, paid, remaining, opened_at, duration;
  };
  const Expected cases[] = {
      {"S2", hall_2_order, 1000, 300, 500, kNow - 90, 90},
      {"B1", garden_order, 1000, 900, 0, kNow - 90, 90},
      {"S1", hall_1_order, 300, 0, 0, kNow + 30, 0},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(expected.table);
    const db::FloorTable& table = table_named(zones, expected.table);
    EXPECT_EQ(table.open_order_id, expected.order_id);
    EXPECT_EQ(table.open_total_kurus, expected.total);
    EXPECT_EQ(table.open_paid_kurus, expected.paid);
    EXPECT_EQ(table.open_remaining_kurus, expected.remaining);
    EXPECT_EQ(table.opened_at, expected.opened_at);
    EXPECT_EQ(table.open_duration_secs, expected.duration);
  }
  // The stored status shows as it is, also when an order is open.
  EXPECT_EQ(table_named(zones, "B1").status, db::TableStatus::BillRequested);
  // The table was inserted as EMPTY and the test did not update it, so opening the order is what
  // made it occupied.
  EXPECT_EQ(table_named(zones, "S2").status, db::TableStatus::Occupied);

  // The dump is compared as text, so key order and explicit nulls count as well as values. The id
  // is taken from the same JSON because the insert's return value was not kept; this comparison
  // therefore does not check the id.
  const nlohmann::ordered_json free_table = db::to_typed_json(table_named(zones, "S3"));
  EXPECT_EQ(free_table.dump(),
            R"({"id":)" + std::to_string(free_table["id"].get<std::int64_t>()) + R"(,"zone_id":)" +
                std::to_string(hall) +
                R"(,"name":"S3","capacity":4,"status":"EMPTY","pos_x":10,"pos_y":20,)"
                R"("open_order_id":null,"open_total_kurus":null,"open_paid_kurus":null,)"
                R"("open_remaining_kurus":null,"opened_at":null,"open_duration_secs":null})");
}

// Every device asks for the floor every two seconds while closed orders pile up for years: the
// open orders come through the index of open orders, already in id order, without reading the
// closed ones.
TEST_F(OrderReadsTest, FloorReachesTheOpenOrdersThroughTheirIndex) {
  ops::open_or_get_order(conn(), cafe().seeded_table(0), nullopt);
  std::vector<std::string> order_reads;
  {
    // The trace lives only in this block, so the plan lookup below runs outside it. The captured
    // statements are copied to the outer vector first.
    const testing::StatementTrace trace(conn());
    const auto zones = ops::get_zones_with_tables(conn());
    ASSERT_FALSE(zones.empty());
    order_reads = trace.containing("FROM orders");
  }
  // One statement must serve the whole floor; a query per table would show up here as more reads.
  ASSERT_EQ(order_reads.size(), 1u);
  const std::string plan = testing::query_plan(conn(), order_reads.front());
  EXPECT_NE(plan.find("USING INDEX idx_orders_open"), std::string::npos) << plan;
  // SQLite reports a temporary B-tree when it has to sort rows itself, so its absence shows that
  // the index already delivers the wanted order.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(OrderReadsTest, FloorRefusesAFileItCannotShowHonestly) {
  {
    SCOPED_TRACE("a table of a missing zone");
    const std::int64_t zone = insert_zone("Geçici", 9);
    insert_table(zone, "Yetim");
    without_foreign_keys("DELETE FROM zones WHERE name = 'Geçici';");
    EXPECT_DB_ERROR(ops::get_zones_with_tables(conn()), ErrorKind::Database,
                    "masa bilinmeyen salona bağlı");
    EXPECT_FALSE(conn().in_transaction());
    // The orphan has to go before the next block, which expects a different refusal from the same
    // read.
    conn().execute("DELETE FROM tables WHERE name = 'Yetim'");
  }
  {
    SCOPED_TRACE("two open orders on one table");
    const std::int64_t table = cafe().seeded_table(0);
    ops::open_or_get_order(conn(), table, nullopt);
    // The first order is opened normally while the index exists. The index must be dropped before
    // the raw insert, since it would reject a second open order for the table.
    conn().execute_script("DROP INDEX idx_orders_one_open_per_table");
    // A second open order on the table: a damaged file's, as no operation opens one.
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type) "
        "VALUES (?1, 'OPEN', 0, 0, ?2, 'DINE_IN')",
        table, kNow);
    EXPECT_DB_ERROR(ops::get_zones_with_tables(conn()), ErrorKind::RuleRefused,
                    "masada birden fazla açık sipariş var");
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(OrderReadsTest, MenuListsCategoriesInOrderWithOnlyTheirActiveProducts) {
  without_foreign_keys("DELETE FROM products; DELETE FROM categories;");
  const std::int64_t desserts = insert_category("Tatlılar", 2, "KITCHEN");
  const std::int64_t drinks = insert_category("İçecekler", 1);
  // This category holds one inactive product, so it must appear with an empty product list rather
  // than vanish.
  const std::int64_t retired = insert_category("Eski", 1, "NONE");
  const std::int64_t tea = insert_product(drinks, "Çay", true);
  insert_product(retired, "Salep", false);
  const std::int64_t cake = insert_product(desserts, "Kek", true);
  insert_product(desserts, "Sufle", false);
  const std::int64_t water = insert_product(drinks, "Su", true);
  conn().execute("UPDATE products SET track_stock = 1, stock_qty = 12 WHERE id = ?1", water);
  // The product is active but its category 999 does not exist. Unlike the floor, which refuses a
  // table of a missing zone, the menu is expected to leave this row out and still return its three
  // categories.
  without_foreign_keys(
      "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active) "
      "VALUES (999, 'Kayıp', 100, 10, 1);");

  const auto menu = ops::get_menu(conn());
  EXPECT_FALSE(conn().in_transaction());

  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, drinks);
  EXPECT_EQ(menu[1].id, retired);
  EXPECT_EQ(menu[2].id, desserts);
  EXPECT_EQ(menu[2].printer_target, db::PrinterTarget::Kitchen);
  EXPECT_TRUE(menu[1].products.empty());
  ASSERT_EQ(menu[0].products.size(), 2u);
  EXPECT_EQ(menu[0].products[0].id, tea);
  EXPECT_EQ(menu[0].products[1].id, water);
  ASSERT_EQ(menu[2].products.size(), 1u);
  EXPECT_EQ(menu[2].products[0].id, cake);

  EXPECT_EQ(db::to_typed_json(menu[0].products[1]).dump(),
            R"({"id":)" + std::to_string(water) + R"(,"category_id":)" + std::to_string(drinks) +
                R"(,"name":"Su","price_kurus":4500,"vat_rate":10,"is_active":true,)"
                R"("track_stock":true,"stock_qty":12})");
}

TEST_F(OrderReadsTest, OpenTakeawayOrdersAreTheOpenOnesInFull) {
  EXPECT_TRUE(ops::get_open_takeaway_orders(conn()).empty());

  const std::int64_t first = cafe().takeaway("Ayşe");
  // The order to be cancelled lies between the two that stay open, so the result must skip a row
  // in the middle.
  const std::int64_t cancelled = cafe().takeaway();
  const std::int64_t third = cafe().takeaway("Can");
  cafe().cancel(cancelled);
  // An open order on a table must not be counted among the takeaway orders.
  cafe().table_order(cafe().seeded_table(0));
  cafe().add(third, cafe().product(cafe().category("Deneme"), "Çay", 1500), 2);

  const auto orders = ops::get_open_takeaway_orders(conn());
  EXPECT_FALSE(conn().in_transaction());
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].order.id, first);
  EXPECT_EQ(orders[0].order.customer_label, "Ayşe");
  // An open order with no lines yet is still returned.
  EXPECT_TRUE(orders[0].items.empty());
  EXPECT_EQ(orders[1].order.id, third);
  ASSERT_EQ(orders[1].items.size(), 1u);
  // The line total covers the quantity: 2 * 1500 = 3000.
  EXPECT_EQ(orders[1].items[0].line_total_kurus, 3000);
}

}  // namespace
}  // namespace zelvorin
