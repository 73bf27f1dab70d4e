// Editing pending lines of a takeaway order: a category of its own with an optional extras group, a
// tracked product in it, and a second category whose size group is required, for the product to
// move into.

#include "orders/order_edit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/modifiers.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Runs the quantity, note and modifier edits of a waiting order line against a real database, and
// compares the details they return with the rows they store. SetUp() builds the catalogue and one
// takeaway order; line() then adds a line, brings it into the asked state and takes new baselines
// for the audit and stock move counts. Those counts therefore mean "since the latest line() call",
// so a test with several lines has to create them all before it starts counting. Refused edits are
// checked for their error and for leaving rows and counts as they were.
class OrderEditTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    category_ = category("Deneme");
    // The tests give a line in this category none, one or both of these extras, and each of those
    // choices has to be accepted.
    const std::int64_t extras = cafe().modifier_group("Ekstra", {category_}, true, false);
    shot_ = cafe().modifier(extras, "Shot", 300);
    syrup_ = cafe().modifier(extras, "Şurup", 200);
    sized_category_ = category("Boylu");
    // A required group takes its category only once it holds a choice.
    const std::int64_t size = cafe().modifier_group("Boy", {}, false, true);
    large_ = cafe().modifier(size, "Büyük", 500);
    // The group is written again under its id, with name and flags repeated and the category
    // added. This has to follow the creation of "Büyük", the choice that the group must already
    // hold.
    modifiers::upsert_modifier_group(conn(), size, "Boy", false, true, {sized_category_},
                                     cafe().admin.id);
    // With this base price a single unit comes to 1300 with Shot, 1500 with Shot and Şurup
    // together, and 1500 with Büyük.
    product_ = cafe().product(category_, "Latte", 1000);
    order_ = cafe().takeaway();
  }

  std::int64_t category(const char* name) { return cafe().category(name, db::PrinterTarget::None); }
  // A line of the product at 1000 kuruş with the note "eski" and the modifiers, sent, voided or
  // comped when asked. A comp that leaves nothing to pay closes the order, so the comp of a line
  // left waiting on the open order is written straight. The stock is then counted back to 200,
  // and the audit records and stock moves counted from there, so each test starts from the same
  // figures.
  std::int64_t line(std::int64_t quantity, std::string_view status = "PENDING", bool comp = false,
                    std::vector<std::int64_t> modifier_ids = {}) {
    const std::int64_t id = cafe().add(order_, {product_, quantity, "eski", modifier_ids});
    // Sending works on the whole order, so lines still waiting from earlier calls go to the
    // kitchen too. A test that needs a pending line next to a sent one must create the pending one
    // last.
    if (status == "SENT_TO_KITCHEN") cafe().send(order_);
    if (status == "VOID") cafe().void_line(id);
    if (comp) conn().execute("UPDATE order_items SET is_comp = 1 WHERE id = ?1", id);
    // Done after the line is added, so the count is 200 whatever quantity the line took.
    cafe().track_stock(product_, 200);
    audits_ = conn().query_int64("SELECT COUNT(*) FROM audit_logs");
    moves_ = conn().query_int64("SELECT COUNT(*) FROM stock_moves");
    return id;
  }

  std::int64_t quantity_of(std::int64_t item) {
    return conn().query_int64("SELECT quantity FROM order_items WHERE id = ?1", item);
  }
  std::int64_t stock() {
    return conn().query_int64("SELECT stock_qty FROM products WHERE id = ?1", product_);
  }
  // Reads the stored column, so a test can tell a total that was saved from one that was merely
  // returned.
  std::int64_t order_total() {
    return conn().query_int64("SELECT total_kurus FROM orders WHERE id = ?1", order_);
  }
  // Audit records and stock moves since the last line was made.
  std::int64_t audit_count() {
    return conn().query_int64("SELECT COUNT(*) FROM audit_logs") - audits_;
  }
  std::int64_t stock_moves() {
    return conn().query_int64("SELECT COUNT(*) FROM stock_moves") - moves_;
  }
  // The details of the line's newest audit record of that action, which must carry no staff.
  json last_audit(const char* action, std::int64_t item) {
    // The flag column is 1 when both the staff and the approver are NULL. Taking the highest id
    // matters in tests that repeat an edit, where older records of the same action exist for the
    // line.
    auto row = conn().prepare(
        "SELECT details, staff_id IS NULL AND approved_by_staff_id IS NULL FROM audit_logs "
        "WHERE action = ?1 AND entity_type = 'order_item' AND entity_id = ?2 "
        "ORDER BY id DESC LIMIT 1");
    row.bind_all(action, item);
    // With no matching record the result is JSON null, which makes the caller's comparison with an
    // object fail instead of throwing here.
    if (!row.step()) return nullptr;
    EXPECT_TRUE(row.flag(1));
    return json::parse(row.text(0));
  }
  std::vector<std::int64_t> modifier_ids_of(std::int64_t item) {
    std::vector<std::int64_t> ids;
    // Sorting by row id gives the order in which the modifiers were stored, so callers compare
    // sequence as well as content.
    conn().for_each_row(
        "SELECT modifier_id FROM order_item_modifiers WHERE order_item_id = ?1 ORDER BY id",
        [&](const db::Statement& row) { ids.push_back(row.int64(0)); }, item);
    return ids;
  }

  std::int64_t category_ = 0, sized_category_ = 0, shot_ = 0, syrup_ = 0, large_ = 0;
  std::int64_t product_ = 0, order_ = 0;
  // Baselines set by line(). Before its first call they are 0, and the counts would then cover the
  // whole table.
  std::int64_t audits_ = 0, moves_ = 0;
};

TEST_F(OrderEditTest, QuantityLiesBetweenOneAndNinetyNine) {
  const std::int64_t item = line(2);
  EXPECT_DB_ERROR(ops::set_pending_quantity(conn(), item, 0), ErrorKind::InvalidInput,
                  "adet en az 1 olmalı");
  EXPECT_DB_ERROR(ops::set_pending_quantity(conn(), item, 100), ErrorKind::InvalidInput,
                  "adet en fazla 99 olabilir");
  // The refusals must not leave a transaction open, or the edits that follow would run inside it.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(quantity_of(item), 2);
  EXPECT_EQ(audit_count(), 0);
  // Both ends of the range are accepted. Index 0 is the edited line because the order holds no
  // other.
  EXPECT_EQ(ops::set_pending_quantity(conn(), item, 99).items.at(0).quantity, 99);
  EXPECT_EQ(ops::set_pending_quantity(conn(), item, 1).items.at(0).quantity, 1);
}

TEST_F(OrderEditTest, StockFollowsTheDifferenceAndEveryChangeIsAudited) {
  const std::int64_t item = line(2, "PENDING", false, {shot_});
  struct Step {
    std::int64_t quantity;
    std::int64_t stock_change;
  };
  // From 2 to 5 units takes 3 from stock (200 to 197), from 5 to 1 gives 4 back (201), and
  // repeating 1 moves nothing but is still audited.
  for (const Step step : {Step{5, -3}, Step{1, +4}, Step{1, 0}}) {
    SCOPED_TRACE(step.quantity);
    const std::int64_t before = stock();
    const std::int64_t audits = audit_count();
    const db::OrderDetails details = ops::set_pending_quantity(conn(), item, step.quantity);
    EXPECT_EQ(stock() - before, step.stock_change);
    EXPECT_EQ(quantity_of(item), step.quantity);
    // The modifier's 300 is part of the line's amount and so of the recomputed total.
    EXPECT_EQ(order_total(), step.quantity * 1300);
    EXPECT_EQ(details.order.total_kurus, step.quantity * 1300);
    EXPECT_EQ(audit_count(), audits + 1);
    // The audited unit price stays 1000, without the modifier's 300. JSON objects compare
    // regardless of key order, but a missing or extra key fails.
    EXPECT_EQ(
        last_audit("ITEM_QUANTITY_CHANGED", item),
        json({{"order_id", order_}, {"quantity", step.quantity}, {"unit_price_kurus", 1000}}));
  }
}

TEST_F(OrderEditTest, ARefusedRaiseLeavesNothingBehind) {
  const std::int64_t item = line(2);
  // The raise from 2 to 5 needs 3 more units while 1 is left.
  conn().execute("UPDATE products SET stock_qty = 1 WHERE id = ?1", product_);
  EXPECT_DB_ERROR(ops::set_pending_quantity(conn(), item, 5), ErrorKind::RuleRefused,
                  "stok yetersiz");
  EXPECT_EQ(quantity_of(item), 2);
  EXPECT_EQ(stock(), 1);
  EXPECT_EQ(audit_count(), 0);
  EXPECT_EQ(stock_moves(), 0);
}

TEST_F(OrderEditTest, OnlyPendingLinesOfOpenOrdersAreEdited) {
  struct Edit {
    const char* name;
    // Wrapping each call in a lambda drops its returned details and fixes its extra argument, so
    // three different signatures fit one table.
    std::function<void(std::int64_t)> run;
    ErrorKind kind;
    const char* not_pending;
  };
  const std::vector<Edit> edits = {
      {"quantity", [&](std::int64_t id) { ops::set_pending_quantity(conn(), id, 1); },
       ErrorKind::RuleRefused, "gönderilmiş satırın adedi değişmez"},
      {"note", [&](std::int64_t id) { ops::set_pending_note(conn(), id, "yeni"); },
       ErrorKind::RuleRefused, "gönderilmiş satırın notu değişmez"},
      {"modifiers", [&](std::int64_t id) { ops::set_pending_modifiers(conn(), id, {}); },
       ErrorKind::RuleRefused, "gönderilmiş satırın varyantı değişmez"},
  };
  const std::int64_t sent = line(2, "SENT_TO_KITCHEN");
  const std::int64_t voided = line(2, "VOID");
  // Created last so that the send above does not take it along, and so that the audit baseline
  // lies just before the refused edits.
  const std::int64_t pending = line(2);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    EXPECT_DB_ERROR(edit.run(sent), edit.kind, edit.not_pending);
    EXPECT_DB_ERROR(edit.run(voided), edit.kind, edit.not_pending);
    // An unknown line is reported as not found, not as a line in the wrong state.
    EXPECT_DB_ERROR(edit.run(999999), ErrorKind::NotFound, "kalem bulunamadı");
  }
  // Closed with its line still waiting, which a payment would have sent first.
  conn().execute("UPDATE orders SET status = 'CLOSED', closed_at = 200 WHERE id = ?1", order_);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    EXPECT_DB_ERROR(edit.run(pending), ErrorKind::RuleRefused, "sipariş açık değil");
  }
  // Covers all twelve refusals: three edits on three ids, then three on the closed order.
  EXPECT_EQ(audit_count(), 0);
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(OrderEditTest, ACompedPendingLineMayShrinkAndChangeItsNoteOnly) {
  const std::int64_t item = line(3, "PENDING", true);
  EXPECT_NO_THROW(ops::set_pending_quantity(conn(), item, 2));
  // The limit is the current quantity, not the first one: the line began at 3, but after shrinking
  // to 2 it cannot return to 3. Setting 2 again is allowed because nothing grows.
  EXPECT_DB_ERROR(ops::set_pending_quantity(conn(), item, 3), ErrorKind::RuleRefused,
                  "ikram satırın adedi artırılamaz");
  EXPECT_NO_THROW(ops::set_pending_quantity(conn(), item, 2));
  EXPECT_DB_ERROR(ops::set_pending_modifiers(conn(), item, {shot_}), ErrorKind::RuleRefused,
                  "ikram satırın varyantı değişmez");
  EXPECT_NO_THROW(ops::set_pending_note(conn(), item, "ikram notu"));
  EXPECT_EQ(quantity_of(item), 2);
  EXPECT_TRUE(modifier_ids_of(item).empty());
}

TEST_F(OrderEditTest, NoteIsTrimmedAndBlankClearsIt) {
  const std::int64_t item = line(2);
  const std::int64_t total = order_total();
  // Reads the column as an optional, so a cleared note has to be NULL; a stored empty string would
  // fail the checks below.
  const auto stored_note = [&] {
    auto row = conn().prepare("SELECT note FROM order_items WHERE id = ?1");
    row.bind_all(item);
    row.step();
    return row.opt_text(0);
  };
  // The outer spaces and the newline go, while the space inside the note stays.
  const db::OrderDetails details = ops::set_pending_note(conn(), item, "  az şekerli\n");
  EXPECT_EQ(details.items.at(0).note, std::optional<std::string>("az şekerli"));
  EXPECT_EQ(stored_note(), std::optional<std::string>("az şekerli"));
  EXPECT_EQ(last_audit("ITEM_NOTE_CHANGED", item),
            json({{"note", "az şekerli"}, {"order_id", order_}}));

  for (const std::optional<std::string>& blank :
       {std::optional<std::string>("   "), std::optional<std::string>()}) {
    ops::set_pending_note(conn(), item, blank);
    EXPECT_EQ(stored_note(), std::nullopt);
    EXPECT_EQ(last_audit("ITEM_NOTE_CHANGED", item),
              json({{"note", nullptr}, {"order_id", order_}}));
  }
  // Note edits leave money and stock alone.
  EXPECT_EQ(order_total(), total);
  EXPECT_EQ(stock(), 200);
}

TEST_F(OrderEditTest, ModifiersAreReplacedAndTheTotalFollowsTheirPrices) {
  const std::int64_t item = line(2, "PENDING", false, {shot_});
  // The list replaces the old set instead of adding to it: Shot, already on the line, appears once
  // and now comes after Şurup.
  const db::OrderDetails details = ops::set_pending_modifiers(conn(), item, {syrup_, shot_});
  EXPECT_EQ(modifier_ids_of(item), (std::vector<std::int64_t>{syrup_, shot_}));
  ASSERT_EQ(details.items.at(0).modifiers.size(), 2u);
  EXPECT_EQ(details.items.at(0).modifiers[0].modifier_name, "Şurup");
  EXPECT_EQ(details.items.at(0).modifiers[0].price_delta_kurus, 200);
  EXPECT_EQ(order_total(), 2 * (1000 + 200 + 300));
  EXPECT_EQ(last_audit("ITEM_MODIFIERS_CHANGED", item),
            json({{"modifier_ids", {syrup_, shot_}}, {"order_id", order_}}));

  // An empty list removes every modifier, which is allowed here because the extras group is
  // optional.
  ops::set_pending_modifiers(conn(), item, {});
  EXPECT_TRUE(modifier_ids_of(item).empty());
  EXPECT_EQ(order_total(), 2 * 1000);
  // The empty array is spelled out because empty braces would build JSON null and not match.
  EXPECT_EQ(last_audit("ITEM_MODIFIERS_CHANGED", item),
            json({{"modifier_ids", json::array()}, {"order_id", order_}}));
  EXPECT_EQ(quantity_of(item), 2);
  EXPECT_EQ(stock(), 200);
}

TEST_F(OrderEditTest, ModifiersAreJudgedByTheProductsCurrentCategory) {
  // Shot is chosen while the product is still in the first category, so the line later carries a
  // modifier its new category does not offer.
  const std::int64_t item = line(1, "PENDING", false, {shot_});
  // Off sale and moved into a category whose size group is required.
  conn().execute("UPDATE products SET category_id = ?1, is_active = 0 WHERE id = ?2",
                 sized_category_, product_);
  const std::int64_t audits = audit_count();
  EXPECT_DB_ERROR(ops::set_pending_modifiers(conn(), item, {}), ErrorKind::RuleRefused,
                  "zorunlu varyant seçilmedi");
  // Shot is refused although the line already has it; being stored earlier gives no exemption.
  EXPECT_DB_ERROR(ops::set_pending_modifiers(conn(), item, {shot_}), ErrorKind::RuleRefused,
                  "varyant bu kategoriye ait değil");
  EXPECT_DB_ERROR(ops::set_pending_modifiers(conn(), item, {large_, large_}),
                  ErrorKind::InvalidInput, "aynı varyant iki kez seçildi");
  // Refusals keep the old modifiers and write nothing.
  EXPECT_EQ(modifier_ids_of(item), (std::vector<std::int64_t>{shot_}));
  EXPECT_EQ(audit_count(), audits);

  // The product being off sale does not block the edit. One unit is now 1000 + 500, with Shot's
  // 300 gone.
  ops::set_pending_modifiers(conn(), item, {large_});
  EXPECT_EQ(modifier_ids_of(item), (std::vector<std::int64_t>{large_}));
  EXPECT_EQ(order_total(), 1500);
}

}  // namespace
}  // namespace zelvorin
