// Adding a product to an open order: the order of the checks and their texts, growing an equal
// pending line instead of adding a second one, the price a takeaway order pays, set-menu parts and
// stock, and what the audit log says. The command body runs its own transaction, so a refusal here
// shows exactly what its rollback leaves.

#include "orders/order_add.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "catalog/modifiers.hpp"
#include "core/records/order_records.hpp"
#include "core/transaction.hpp"
#include "orders/order_edit.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using Ids = std::vector<std::int64_t>;

// Sends additions through add_order_item and compares three things with the expected outcome: the
// order details it returns, the rows left in the tables and the audit records. The helpers build
// orders, products, groups and stock through the shared kit, and tests that walk through cases
// mostly open a fresh order per case so that an earlier line cannot be grown by a later one. For
// refusals, a snapshot from written() is taken before the call and compared after it. Portion
// lines go through insert_order_item instead, which is run inside a write scope opened by the
// test.
class OrderAddTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The clock is pinned so that timestamps are exact; the audit test expects this same number in
    // created_at.
    db::set_clock_unix_seconds(1750000000);
    // A category of its own, so the seeded modifier groups of the coffee categories stay out.
    category_ = cafe().category("Deneme");
    // The base of most sums below: one tea without modifiers costs 1000.
    tea_ = product("Çay", 1000);
  }

  std::int64_t product(const std::string& name, std::int64_t price, bool active = true) {
    return cafe().product(category_, name, price, 10, active);
  }
  // A dine-in order on a new table of its own, or a takeaway order, opened through the kit.
  std::int64_t order(db::OrderType type = db::OrderType::DineIn) {
    // A takeaway order needs no table. A dine-in order gets a new one each time, so a test can
    // hold several open orders side by side.
    if (type == db::OrderType::Takeaway) return cafe().takeaway();
    return cafe().table_order(new_table());
  }
  // A dine-in order closed by its payment.
  std::int64_t closed_order() { return cafe().paid_order(new_table(), {{tea_}}).id; }
  testing::TableId new_table() {
    // The counter is raised before use, giving "Deneme 1", "Deneme 2" and so on. GoogleTest builds
    // a new fixture object per test, so it starts from 0 again each time.
    return cafe().add_table(cafe().hall, "Deneme " + std::to_string(++tables_));
  }
  // A modifier group this test's category offers.
  std::int64_t group(bool multiple_choice) {
    return cafe().modifier_group("Grup", {category_}, multiple_choice);
  }
  std::int64_t modifier(std::int64_t group_id, const std::string& name, std::int64_t delta) {
    return cafe().modifier(group_id, name, delta);
  }
  void track(std::int64_t product_id, std::int64_t stock_qty) {
    cafe().track_stock(product_id, stock_qty);
  }

  // A refusal leaves this helper as the exception add_order_item threw, which is what
  // EXPECT_DB_ERROR looks for. Without a note or modifiers, nullopt is passed on rather than an
  // empty text or list.
  db::OrderDetails add(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity,
                       std::optional<std::string> note = std::nullopt,
                       std::optional<Ids> modifier_ids = std::nullopt) {
    return ops::add_order_item(conn(), order_id, product_id, quantity, note, modifier_ids);
  }
  std::int64_t count(std::string_view sql) { return conn().query_int64(sql); }
  Ids line_ids(std::int64_t order_id) {
    Ids ids;
    conn().for_each_row(
        "SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id",
        [&ids](const db::Statement& row) { ids.push_back(row.int64(0)); }, order_id);
    return ids;
  }
  // Filtered to order lines, so records written by opening orders or by the menu screens do not
  // disturb the comparison. Sorting by id gives the order of writing.
  std::vector<std::string> audit_actions() {
    std::vector<std::string> actions;
    conn().for_each_row(
        "SELECT action FROM audit_logs WHERE entity_type = 'order_item' ORDER BY id",
        [&actions](const db::Statement& row) { actions.push_back(row.text(0)); });
    return actions;
  }

  // Everything an addition may write, to show that a refusal writes none of it.
  struct Written {
    // Six row counts and one sum. The sum is there because growing a line adds no row to
    // order_items, but it does change an order total.
    std::int64_t lines, modifiers, components, stock_moves, ingredient_moves, audits, totals;
    bool operator==(const Written&) const = default;
  };
  // Counts whole tables rather than one order's rows, so a stray write to another order shows as
  // well. COALESCE turns the NULL that SUM gives for an empty table into 0.
  Written written() {
    return Written{count("SELECT COUNT(*) FROM order_items"),
                   count("SELECT COUNT(*) FROM order_item_modifiers"),
                   count("SELECT COUNT(*) FROM order_item_components"),
                   count("SELECT COUNT(*) FROM stock_moves"),
                   count("SELECT COUNT(*) FROM ingredient_moves"),
                   count("SELECT COUNT(*) FROM audit_logs"),
                   count("SELECT COALESCE(SUM(total_kurus), 0) FROM orders")};
  }

  std::int64_t category_ = 0;
  std::int64_t tea_ = 0;
  int tables_ = 0;
};

TEST_F(OrderAddTest, QuantityMustBeAtLeastOneAndHasNoUpperBoundWhenAdding) {
  // One order serves the whole test, so the accepted additions pile up on a single line: 1, then 1
  // + 99 = 100, then 100 + 150 = 250.
  const std::int64_t id = order();
  for (std::int64_t quantity :
       {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(quantity);
    // Zero, minus one and the smallest 64-bit value get the same answer, so the check is a plain
    // lower bound and does no arithmetic that the extreme value could upset.
    EXPECT_DB_ERROR(add(id, tea_, quantity), ErrorKind::InvalidInput, "adet en az 1 olmalı");
    // Refused before the transaction: nothing was begun, so nothing is left open.
    EXPECT_FALSE(conn().in_transaction());
  }
  // The upper bound of 99 belongs to editing a pending line; adding and growing stop only at
  // overflow.
  EXPECT_EQ(add(id, tea_, 1).items.at(0).quantity, 1);
  EXPECT_EQ(add(id, tea_, 99).items.at(0).quantity, 100);
  EXPECT_EQ(add(id, tea_, 150).items.at(0).quantity, 250);
  // The line already holds 250, and 250 plus the largest 64-bit value cannot be represented. The
  // addition has to be refused instead of wrapping to a negative quantity.
  EXPECT_DB_ERROR(add(id, tea_, std::numeric_limits<std::int64_t>::max()), ErrorKind::InvalidInput,
                  "satır tutarı taştı");
}

TEST_F(OrderAddTest, ChecksRunInOrderAndARefusalWritesNothing) {
  const std::int64_t open = order();
  // Used with the inactive product, so a case can break the order rule and the product rule
  // together.
  const std::int64_t closed = closed_order();
  const std::int64_t inactive = product("Eski", 1000);
  const std::int64_t weighed = product("Peynir", 40000);
  conn().execute("UPDATE products SET is_weighed = 1 WHERE id = ?1", weighed);
  // Breaks two product rules: it is off sale and also sold by weight.
  const std::int64_t inactive_weighed = product("Eski Peynir", 40000, false);
  conn().execute("UPDATE products SET is_weighed = 1 WHERE id = ?1", inactive_weighed);
  // A modifier of a group this category does not offer.
  const std::int64_t foreign = modifier(cafe().modifier_group("Yabancı", {}), "Yabancı", 100);
  // Multiple choice is needed here, or picking two options would be refused by the single-choice
  // rule before their prices are added up.
  const std::int64_t multi = group(true);
  // A price difference beyond the modifier screen's range, written by hand.
  conn().execute(
      "INSERT INTO modifiers (group_id, name, price_delta_kurus, is_active) VALUES (?1, 'Çok', ?2, "
      "1)",
      multi, std::numeric_limits<std::int64_t>::max());
  // Has to be read before the next modifier is saved, because that insert moves last_insert_rowid
  // on.
  const std::int64_t huge = conn().last_insert_rowid();
  // The smallest amount that pushes the sum over the edge: the largest 64-bit value plus 1.
  const std::int64_t one = modifier(multi, "Bir", 1);
  // One more than the tea's price, so the unit amount comes to 1000 - 1001 = -1.
  const std::int64_t discount = modifier(multi, "İndirim", -1001);
  // An equal pending line of the product that is no longer on sale must not be grown either: added
  // while it was on sale, then taken off the menu.
  cafe().add(open, inactive);
  // Name and price stay as they were and the last argument alone takes the product off sale, so
  // the pending line added above still matches in everything else.
  admin::upsert_product(conn(), inactive, category_, "Eski", 1000, 10, false);

  struct Case {
    const char* name;
    std::int64_t order_id;
    std::int64_t product_id;
    std::int64_t quantity;
    Ids modifiers;
    ErrorKind kind;
    const char* message;
  };
  // Several cases break more than one rule, and the expected text names the rule that comes first.
  // The opening case has quantity 0, a closed order and an inactive product, and is answered with
  // the quantity. The weighed case also carries a foreign modifier, and is answered with the
  // missing weight.
  const std::vector<Case> cases = {
      {"quantity before the order",
       closed,
       inactive,
       0,
       {},
       ErrorKind::InvalidInput,
       "adet en az 1 olmalı"},
      {"missing order", 987654, tea_, 1, {}, ErrorKind::NotFound, "sipariş bulunamadı"},
      {"order before the product",
       closed,
       inactive,
       1,
       {},
       ErrorKind::RuleRefused,
       "sipariş açık değil"},
      {"missing product", open, 987654, 1, {}, ErrorKind::NotFound, "ürün bulunamadı"},
      {"inactive even with an equal line",
       open,
       inactive,
       1,
       {},
       ErrorKind::RuleRefused,
       "ürün satışta değil"},
      {"on sale before weighed",
       open,
       inactive_weighed,
       1,
       {},
       ErrorKind::RuleRefused,
       "ürün satışta değil"},
      {"weighed without a weight",
       open,
       weighed,
       1,
       {foreign},
       ErrorKind::InvalidInput,
       "tartılı ürün için ağırlık gir"},
      {"modifier rules",
       open,
       tea_,
       1,
       {foreign},
       ErrorKind::RuleRefused,
       "varyant bu kategoriye ait değil"},
      {"modifier deltas overflow",
       open,
       tea_,
       1,
       {huge, one},
       ErrorKind::InvalidInput,
       "varyant tutarı taştı"},
      {"negative unit amount",
       open,
       tea_,
       1,
       {discount},
       ErrorKind::InvalidInput,
       "satır tutarı negatif olamaz"},
  };
  // Taken after the whole setup, including the pending line of the inactive product, so that the
  // refusals are the only thing between the two snapshots.
  const Written before = written();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(add(c.order_id, c.product_id, c.quantity, std::nullopt, c.modifiers), c.kind,
                    c.message);
    // add_order_item begins its own transaction for the later checks, so this shows that a throw
    // from inside it also ends it.
    EXPECT_FALSE(conn().in_transaction());
    // The snapshot is not renewed between cases: a row leaked by one case would make the following
    // ones fail too.
    EXPECT_TRUE(written() == before);
  }
}

TEST_F(OrderAddTest, EqualPlainLinesGrowWhateverTheOrderOfTheirModifiers) {
  // Multiple choice, because some of the lines below carry both options.
  const std::int64_t g = group(true);
  const std::int64_t three = modifier(g, "Limon", 100);
  const std::int64_t five = modifier(g, "Bal", 250);

  struct Case {
    const char* name;
    std::optional<std::string> first_note;
    Ids first_modifiers;
    std::optional<std::string> second_note;
    Ids second_modifiers;
    bool merges;
  };
  // A line is equal when product, trimmed note and set of modifiers agree. " az şeker " matches
  // "az şeker" and a note of blanks counts as none, but a line with one modifier fewer stays
  // apart.
  const std::vector<Case> cases = {
      {"plain twice", std::nullopt, {}, std::nullopt, {}, true},
      {"note trimmed", " az şeker ", {}, "az şeker", {}, true},
      {"blank note is none", std::nullopt, {}, "   ", {}, true},
      {"another note", "az şeker", {}, "çok şeker", {}, false},
      {"note against none", "az şeker", {}, std::nullopt, {}, false},
      {"modifiers in another order",
       std::nullopt,
       {three, five},
       std::nullopt,
       {five, three},
       true},
      {"fewer modifiers", std::nullopt, {three, five}, std::nullopt, {three}, false},
      {"modifiers against none", std::nullopt, {three}, std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh order per case; otherwise the plain lines of one case would be grown by the next.
    const std::int64_t id = order();
    add(id, tea_, 2, c.first_note, c.first_modifiers);
    // The second addition brings 3 to the first one's 2, so a merge gives one line of 5 and a
    // separate line keeps 2 and 3 in the order of adding.
    const db::OrderDetails details = add(id, tea_, 3, c.second_note, c.second_modifiers);
    if (c.merges) {
      ASSERT_EQ(details.items.size(), 1u);
      EXPECT_EQ(details.items[0].quantity, 5);
    } else {
      ASSERT_EQ(details.items.size(), 2u);
      EXPECT_EQ(details.items[0].quantity, 2);
      EXPECT_EQ(details.items[1].quantity, 3);
    }
    std::int64_t sum = 0;
    for (const db::OrderItem& item : details.items) sum += item.line_total_kurus;
    // The order total must follow the lines either way. For the reordered modifiers that is one
    // line of 5 * (1000 + 100 + 250) = 6750.
    EXPECT_EQ(details.order.total_kurus, sum);
  }
}

// Builds two equal pending lines, changes the menu behind them and adds once more. This shows
// which line is grown and which price it keeps.
TEST_F(OrderAddTest, GrowingKeepsTheLinesOwnPriceAndSnapshotAndPrefersTheLowestId) {
  const std::int64_t g = group(true);
  const std::int64_t honey = modifier(g, "Bal", 250);
  const std::int64_t id = order();
  const std::int64_t first = add(id, tea_, 1, std::nullopt, Ids{honey}).items.at(0).id;
  // A second equal line, as an edit leaves behind: added with a note that is then taken off.
  const std::int64_t second = cafe().add(id, {tea_, 1, "ayrı", {honey}});
  // Taking the note off makes the two lines equal, and the edit leaves them as two lines.
  ops::set_pending_note(conn(), second, std::nullopt);
  // Counted after the edit, so the comparison further down sees the records of the last addition
  // alone.
  const std::size_t audits_before = audit_actions().size();

  // The price and the modifier change on the menu screens.
  admin::upsert_product(conn(), tea_, category_, "Çay", 1500, 10, true);
  modifiers::upsert_modifier(conn(), honey, g, "Çiçek Balı", 400, true, cafe().admin.id);
  // The line is still found although the modifier was renamed and repriced, so the match goes by
  // modifier id and not by the copied name or price.
  const db::OrderDetails details = add(id, tea_, 2, std::nullopt, Ids{honey});
  ASSERT_EQ(details.items.size(), 2u);
  EXPECT_EQ(details.items[0].id, first);
  EXPECT_EQ(details.items[0].quantity, 3);
  EXPECT_EQ(details.items[0].unit_price_kurus, 1000);
  EXPECT_EQ(details.items[0].modifiers.at(0).modifier_name, "Bal");
  // Three times the old 1000 + 250 gives 3750. With the new menu prices it would have been 3 *
  // (1500 + 400) = 5700.
  EXPECT_EQ(details.items[0].line_total_kurus, 3 * 1250);
  EXPECT_EQ(details.items[1].quantity, 1);
  const std::vector<std::string> actions = audit_actions();
  // The tail after the earlier records must be exactly one entry: growing is logged as a quantity
  // change and not as an added item. The cast is there because iterator offsets are signed.
  EXPECT_EQ(std::vector<std::string>(actions.begin() + static_cast<std::ptrdiff_t>(audits_before),
                                     actions.end()),
            (std::vector<std::string>{"ITEM_QUANTITY_CHANGED"}));
  EXPECT_EQ(actions.front(), "ITEM_ADDED");

  // A new line copies the modifier as it is now.
  const db::OrderDetails fresh = add(order(), tea_, 1, std::nullopt, Ids{honey});
  EXPECT_EQ(fresh.items.at(0).unit_price_kurus, 1500);
  EXPECT_EQ(fresh.items.at(0).modifiers.at(0).modifier_name, "Çiçek Balı");
  EXPECT_EQ(fresh.items.at(0).modifiers.at(0).price_delta_kurus, 400);
}

TEST_F(OrderAddTest, LinesOutOfThePendingPlainStateAreNeverGrown) {
  // Each statement changes one column of a line that would otherwise be equal, so a failure points
  // straight at the column the search for a matching line ignores.
  const std::vector<std::pair<const char*, const char*>> changes = {
      {"sent", "UPDATE order_items SET status = 'SENT_TO_KITCHEN' WHERE id = ?1"},
      {"voided", "UPDATE order_items SET status = 'VOID' WHERE id = ?1"},
      {"comped", "UPDATE order_items SET is_comp = 1 WHERE id = ?1"},
      {"second course", "UPDATE order_items SET course = 2 WHERE id = ?1"},
      {"portion", "UPDATE order_items SET portion_name = 'Büyük' WHERE id = ?1"},
      {"weighed", "UPDATE order_items SET weight_grams = 250 WHERE id = ?1"},
  };
  for (const auto& [name, sql] : changes) {
    SCOPED_TRACE(name);
    const std::int64_t id = order();
    const std::int64_t first = add(id, tea_, 1).items.at(0).id;
    // Written by SQL rather than through the order commands, so nothing else about the line
    // changes along with it.
    conn().execute(sql, first);
    const db::OrderDetails details = add(id, tea_, 1);
    ASSERT_EQ(details.items.size(), 2u);
    // If the changed line had been grown, there would be one line with quantity 2.
    EXPECT_EQ(details.items[0].quantity, 1);
  }
}

TEST_F(OrderAddTest, PortionLinesAreNamedAndNeverMerged) {
  const std::int64_t id = order();
  ops::LineOptions large;
  // The price is given and not derived from the percentage: 150 percent of 1000 would be 1500,
  // while the line is expected to keep 1800.
  large.unit_price_kurus = 1800;
  large.portion_name = "Büyük";
  large.portion_pct = 150;
  for (int i = 0; i < 2; ++i) {
    // insert_order_item is handed the connection of a write scope the test opens, unlike
    // add_order_item, which runs its own transaction.
    db::in_write_scope(conn(), [&](db::Connection& c) {
      return ops::insert_order_item(c, id, tea_, 1, std::nullopt, {}, large);
    });
  }
  const db::OrderDetails details = ops::get_order(conn(), id);
  // Two identical calls still give two lines, although the same calls without a portion would have
  // been merged.
  ASSERT_EQ(details.items.size(), 2u);
  // The portion is joined to the product name in the line's own copy, and is also stored in its
  // own column, as the count below shows.
  EXPECT_EQ(details.items[1].product_name, "Çay · Büyük");
  EXPECT_EQ(details.items[1].unit_price_kurus, 1800);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE portion_name = 'Büyük' AND "
                  "portion_pct = 150 AND weight_grams IS NULL"),
            2);
}

TEST_F(OrderAddTest, TakeawayPaysTheChannelPriceAndDineInTheProductPrice) {
  // The price row exists for the takeaway channel alone, so the dine-in order below has to fall
  // back to the product's 1000.
  conn().execute(
      "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, 'TAKEAWAY', 900)",
      tea_);
  EXPECT_EQ(add(order(db::OrderType::Takeaway), tea_, 1).items.at(0).unit_price_kurus, 900);
  EXPECT_EQ(add(order(db::OrderType::DineIn), tea_, 1).items.at(0).unit_price_kurus, 1000);
}

TEST_F(OrderAddTest, SetMenuPartsAreAttachedAndDrawnFromStock) {
  const std::int64_t set = product("Kahvaltı", 30000);
  const std::int64_t bagel = product("Simit", 1500);
  track(tea_, 10);
  track(bagel, 10);
  // One set takes two teas and one bagel, which makes three pieces drawn per set.
  cafe().set_menu(set, {{tea_, 2}, {bagel, 1}});
  const std::int64_t id = order();

  const db::OrderDetails details = add(id, set, 2);
  const std::int64_t line = details.items.at(0).id;
  // There is one component row per part of the set, not one per piece: two rows although two sets
  // were ordered.
  EXPECT_EQ(conn().query_int64(
                "SELECT COUNT(*) FROM order_item_components WHERE order_item_id = ?1", line),
            2);
  // Two sets draw 2 * 2 = 4 teas and 2 * 1 = 2 bagels from the 10 of each, leaving 6 and 8.
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", tea_), 6);
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", bagel), 8);
  EXPECT_EQ(details.order.total_kurus, 60000);

  // Growing the line draws the added set only.
  add(id, set, 1);
  // The third set takes 2 more teas and 1 more bagel. Drawing for the whole grown quantity of 3
  // would have taken 6 teas and 3 bagels again.
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", tea_), 4);
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", bagel), 7);
  // The moves of both additions hang on the same line and add up to its full quantity: 3 sets of 3
  // pieces give -9.
  EXPECT_EQ(conn().query_int64("SELECT COALESCE(SUM(delta), 0) FROM stock_moves WHERE "
                               "order_item_id = ?1 AND reason = 'SATIS'",
                               line),
            -9);
}

TEST_F(OrderAddTest, AStockShortfallLeavesNoLineNoMoveAndNoAudit) {
  const std::int64_t set = product("Menü", 5000);
  const std::int64_t bagel = product("Simit", 1500);
  track(tea_, 100);
  // One bagel is enough for a single set and not for two, while the teas never run short.
  track(bagel, 1);
  cafe().set_menu(set, {{tea_, 1}, {bagel, 1}});
  const std::int64_t g = group(true);
  const std::int64_t honey = modifier(g, "Bal", 250);
  const std::int64_t id = order();

  // The first part could be drawn; the second cannot, and the first draw goes back with it.
  Written before = written();
  // The modifier is included so that the refused addition would also have had a modifier row to
  // write.
  EXPECT_DB_ERROR(add(id, set, 2, std::nullopt, Ids{honey}), ErrorKind::RuleRefused,
                  "stok yetersiz");
  EXPECT_TRUE(written() == before);
  // Stock levels are not part of the snapshot, so the tea that had room for its draw is checked on
  // its own.
  EXPECT_EQ(conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", tea_), 100);

  // The same for growing an existing line.
  add(id, set, 1, std::nullopt, Ids{honey});
  // A new snapshot, because the successful addition in between wrote rows.
  before = written();
  EXPECT_DB_ERROR(add(id, set, 1, std::nullopt, Ids{honey}), ErrorKind::RuleRefused,
                  "stok yetersiz");
  EXPECT_TRUE(written() == before);
  EXPECT_EQ(ops::get_order(conn(), id).items.at(0).quantity, 1);
}

TEST_F(OrderAddTest, AuditRecordsCarryTheirDetails) {
  const std::int64_t g = group(true);
  const std::int64_t three = modifier(g, "Limon", 100);
  const std::int64_t five = modifier(g, "Bal", 250);
  const std::int64_t id = order();
  // Saving the modifiers and opening the order wrote records of their own before these.
  const std::int64_t audits_before = count("SELECT MAX(id) FROM audit_logs");
  // The note carries outer blanks and the modifiers come in reverse order of creation, to show how
  // the record stores each of them.
  const std::int64_t line = add(id, tea_, 2, " az şeker ", Ids{five, three}).items.at(0).id;
  // Equal to the first line after trimming, and with the same two modifiers, so it grows that line
  // instead of adding one.
  add(id, tea_, 1, "az şeker", Ids{three, five});
  add(id, product("Su", 500), 1);

  struct Row {
    std::string action, entity_type, details;
    std::int64_t entity_id;
    std::optional<std::int64_t> staff_id, approved_by;
  };
  std::vector<Row> rows;
  conn().for_each_row(
      "SELECT action, entity_type, entity_id, details, staff_id, approved_by_staff_id, "
      "created_at FROM audit_logs WHERE id > ?1 ORDER BY id",
      [&rows](const db::Statement& row) {
        // The timestamp is checked here, since Row does not carry it.
        EXPECT_EQ(row.int64(6), 1750000000);
        rows.push_back(Row{row.text(0), row.text(1), row.text(3), row.int64(2), row.opt_int64(4),
                           row.opt_int64(5)});
      },
      audits_before);
  ASSERT_EQ(rows.size(), 3u);
  for (const Row& row : rows) {
    EXPECT_EQ(row.entity_type, "order_item");
    // add_order_item is called without any staff member, so both staff columns stay NULL.
    EXPECT_FALSE(row.staff_id);
    EXPECT_FALSE(row.approved_by);
  }
  const std::string order_text = std::to_string(id);
  EXPECT_EQ(rows[0].action, "ITEM_ADDED");
  EXPECT_EQ(rows[0].entity_id, line);
  // Compared as text, so key order and spacing are fixed too; the keys are in alphabetical order.
  // The total is 2 * (1000 + 250 + 100) = 2700, the note is trimmed and the modifier ids keep the
  // order of the request.
  EXPECT_EQ(rows[0].details, "{\"line_total_kurus\":2700,\"modifier_ids\":[" +
                                 std::to_string(five) + "," + std::to_string(three) +
                                 "],\"note\":\"az şeker\",\"order_id\":" + order_text +
                                 ",\"product_id\":" + std::to_string(tea_) +
                                 ",\"product_name\":\"Çay\",\"quantity\":2,\"unit_price_kurus\":"
                                 "1000}");
  EXPECT_EQ(rows[1].action, "ITEM_QUANTITY_CHANGED");
  EXPECT_EQ(rows[1].entity_id, line);
  // Growing logs the new quantity and total, 3 * 1350 = 4050, and the modifier ids in the order of
  // the second request. Note and product fields are left out of this kind of record.
  EXPECT_EQ(rows[1].details, "{\"line_total_kurus\":4050,\"modifier_ids\":[" +
                                 std::to_string(three) + "," + std::to_string(five) +
                                 "],\"order_id\":" + order_text +
                                 ",\"quantity\":3,\"unit_price_kurus\":1000}");
  // Missing values are written out and not skipped: the note is null and the modifier list an
  // empty array. The keys must exist, because operator[] on a const json object does not add them.
  const json plain = json::parse(rows[2].details);
  EXPECT_EQ(plain["note"], nullptr);
  EXPECT_EQ(plain["modifier_ids"], json::array());
  EXPECT_EQ(plain["product_name"], "Su");
}

}  // namespace
}  // namespace zelvorin
