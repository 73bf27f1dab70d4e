// The refusals that a guest's order meets on a reader before it may take the writer: for a table's
// QR order and for a kiosk basket, every order that a read of the catalogue refuses is refused
// there with the same kind and text as the trial or the basket gives it first, while the writer
// is held elsewhere; an order the read cannot judge, or one that passes, is left to the body,
// which stores and answers as before.

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/payload.hpp"
#include "core/settings.hpp"
#include "guest/kiosk.hpp"
#include "guest/requests.hpp"
#include "orders/modifier_rules.hpp"
#include "orders/order_add.hpp"
#include "orders/orders.hpp"
#include "qr_fixture.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

constexpr const char* kKioskKey = "fedcba9876543210fedcba9876543210";

// Kind and text are kept together so that a refusal on the reader can be compared with the one
// from the body as a whole; the same text under another kind does not count as equal.
struct Refusal {
  db::DbError::Kind kind;
  std::string text;
  bool operator==(const Refusal&) const = default;
};

// googletest uses this operator to print the two sides of a failed comparison, and finds it
// because it stands in the same namespace as Refusal.
std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
  return out << db::kind_name(refusal.kind) << ": " << refusal.text;
}

// Turns a thrown DbError into a value, so that two calls can be compared side by side. An
// exception of another type is not caught and fails the test, and an empty result means the work
// ran through.
template <class F>
std::optional<Refusal> refusal_of(F&& work) {
  try {
    work();
  } catch (const db::DbError& error) {
    return Refusal{error.kind(), error.what()};
  }
  return std::nullopt;
}

class ReadRefusalTest : public testing::QrMenuTest {
 protected:
  void SetUp() override {
    QrMenuTest::SetUp();
    // The checks under test run while the writer is taken, so the handle needs readers of its own
    // to serve them.
    database().open_readers(2);
    settings::set_value(conn(), settings::kQrOrdering, "1");
    settings::set_value(conn(), settings::kKiosk, "1");
    settings::set_value(conn(), settings::kKioskKey, kKioskKey);
    const testing::TableId table = cafe().seeded_table(1);
    // The listing is run for its side effect: it stores the tokens, and without it the query below
    // would have no row to read.
    run("qr_tables", json::object(), cashier_);
    token_ = conn().query_text("SELECT token FROM qr_tables WHERE table_id = ?1", table);

    const testing::CategoryId drinks = cafe().category("Okuma İçecek", db::PrinterTarget::Bar);
    const testing::CategoryId cakes = cafe().category("Okuma Tatlı");
    tea_ = cafe().product(drinks, "Okuma Çay", 2000);
    closed_ = cafe().product(drinks, "Okuma Eski", 3000, 10, false);
    cake_ = cafe().product(cakes, "Okuma Kek", 5000);
    weighed_ = cafe().product(cakes, "Okuma Lokum", 40000);
    // The cases order this product without giving a weight, which is what gets it refused.
    conn().execute("UPDATE products SET is_weighed = 1 WHERE id = ?1", weighed_);
    // Each at the dearest a line may be, so that two lines of them pass what a read can vouch for.
    huge_ = cafe().product(drinks, "Okuma Altın", modules::kMaxAmountKurus);
    huge_too_ = cafe().product(drinks, "Okuma Gümüş", modules::kMaxAmountKurus);

    const testing::ModifierGroupId sugar = cafe().modifier_group("Okuma Şeker", {drinks});
    lemon_ = cafe().modifier(sugar, "Okuma Limon", 0);
    // On a tea at 2000 this brings the line to 2000 - 5000 = -3000, the negative amount that one
    // of the cases needs.
    rebate_ = cafe().modifier(sugar, "Okuma İndirim", -5000);
    // The group hangs on the cakes only and allows a single choice. A cake with both sizes breaks
    // the choice rule, while a size on a tea breaks the rule that a modifier's group must belong
    // to the product's category.
    const testing::ModifierGroupId size =
        cafe().modifier_group("Okuma Boy", {cakes}, /*is_multiple_choice=*/false);
    small_ = cafe().modifier(size, "Okuma Küçük", 0);
    large_ = cafe().modifier(size, "Okuma Büyük", 500);
    // Required once it has choices, as the modifier screen allows.
    conn().execute("UPDATE modifier_groups SET is_required = 1 WHERE id = ?1", size);
    // Belongs to the group of the drinks, so on a tea nothing but its being inactive can refuse
    // it.
    gone_ = cafe().modifier(sugar, "Okuma Bal", 0);
    conn().execute("UPDATE modifiers SET is_active = 0 WHERE id = ?1", gone_);
    run("save_product_extras",
        {{"product_id", tea_}, {"portions", {{{"name", "Okuma Bardak"}, {"price_kurus", 2500}}}}},
        admin_);
    glass_ = conn().query_int64("SELECT id FROM portions WHERE name = 'Okuma Bardak'");
    run("save_product_extras",
        {{"product_id", huge_}, {"portions", {{{"name", "Okuma Külçe"}, {"price_kurus", 1}}}}},
        admin_);
    // A portion that does exist but belongs to another product. Together with an id that exists
    // nowhere it shows that both get the same refusal.
    other_portion_ = conn().query_int64("SELECT id FROM portions WHERE name = 'Okuma Külçe'");
  }

  static json item(std::int64_t product, std::int64_t quantity = 1,
                   std::vector<std::int64_t> modifiers = {}) {
    return {{"product_id", product}, {"quantity", quantity}, {"modifier_ids", modifiers}};
  }
  static json with_portion(std::int64_t product, std::int64_t portion) {
    return {{"product_id", product}, {"quantity", 1}, {"portion_id", portion}};
  }
  // The cakes' size group is required, so a cake that is meant to pass has to carry a size. The
  // small one costs nothing and leaves the price at 5000.
  json cake(std::int64_t quantity = 1) const { return item(cake_, quantity, {small_}); }

  // The read check while another thread holds the handle's writer: were it to wait for the
  // writer, it would never return.
  template <class F>
  std::optional<Refusal> refusal_with_writer_held(F&& check) {
    // The first promise reports that the writer is taken, the second tells the holder to let it
    // go. Between the two the check runs on the calling thread.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
      database().with_lock([&](db::Connection&) {
        held.set_value();
        release.get_future().wait();
      });
    });
    // Without this wait the check could run before the other thread has the writer, and passing
    // would then prove nothing.
    held.get_future().wait();
    std::optional<Refusal> refusal = refusal_of(check);
    // The holder leaves the lock only after this signal, so it has to come before the join; the
    // other way round the two threads would wait for each other.
    release.set_value();
    holder.join();
    return refusal;
  }

  // The lines that a read of the catalogue refuses, each with the refusal that the trial gives
  // first; every list carries later faults too, so that it shows which comes first.
  struct LineCase {
    std::string name;
    std::vector<json> items;
    std::string first_refusal;
  };
  // One list serves the QR order and the kiosk basket, so a case added here is run against both
  // and must be refused by both with the same text.
  std::vector<LineCase> refused_lines() const {
    const std::string not_found(db::kProductNotFound);
    // Lines are judged in the order sent, and within a line the quantity comes before the product.
    // With a tea of quantity 21 ahead of product 999999 the quantity is refused; with 999999 ahead
    // of a tea of quantity 0 the product is; with 999999 at quantity 0 it is the quantity again.
    return {
        {"unknown product after good lines", {item(tea_), item(tea_, 2), item(999999)}, not_found},
        {"missing product id", {json{{"quantity", 1}}}, not_found},
        {"inactive product second",
         {item(tea_), item(closed_), item(999999)},
         std::string(ops::kProductNotOnSale)},
        {"weighed product without a weight",
         {item(weighed_), item(closed_)},
         std::string(ops::kWeightRequired)},
        {"unknown portion", {with_portion(tea_, 999999), item(closed_)}, "porsiyon bulunamadı"},
        {"portion of another product",
         {item(tea_), with_portion(tea_, other_portion_)},
         "porsiyon bulunamadı"},
        {"unknown modifier", {item(tea_, 1, {999999})}, std::string(ops::kModifierNotFound)},
        {"modifier chosen twice",
         {item(tea_, 1, {lemon_, lemon_})},
         std::string(ops::kModifierChosenTwice)},
        {"modifier of a group the category lacks",
         {item(tea_, 1, {small_}), item(closed_)},
         std::string(ops::kModifierNotInCategory)},
        {"inactive modifier", {item(tea_, 1, {gone_})}, std::string(ops::kModifierInactive)},
        {"two choices of a single-choice group",
         {item(cake_, 1, {small_, large_})},
         std::string(ops::kSingleChoiceGroup)},
        {"required group left empty",
         {item(tea_), item(cake_)},
         std::string(ops::kRequiredModifierMissing)},
        {"modifier that makes the line negative",
         {item(tea_, 1, {rebate_}), item(999999)},
         std::string(ops::kNegativeLineAmount)},
        {"quantity 21 before an unknown product",
         {item(tea_), item(tea_, 21), item(999999)},
         std::string(qr::kGuestQuantityOutOfRange)},
        {"quantity 0 of an unknown product",
         {item(tea_), item(999999, 0)},
         std::string(qr::kGuestQuantityOutOfRange)},
        {"unknown product before quantity 0", {item(999999), item(tea_, 0)}, not_found},
        {"a good portion line, then a quantity as text",
         {with_portion(tea_, glass_), json{{"product_id", tea_}, {"quantity", "3"}}},
         std::string(qr::kGuestQuantityOutOfRange)},
    };
  }

  // The counts come in a fixed order, so two calls can be compared as whole vectors; a difference
  // means that a refused order left a row behind or removed one.
  std::vector<std::int64_t> traces() {
    std::vector<std::int64_t> counts;
    for (const char* sql : {"SELECT COUNT(*) FROM qr_requests", "SELECT COUNT(*) FROM orders",
                            "SELECT COUNT(*) FROM order_items", "SELECT COUNT(*) FROM audit_logs",
                            "SELECT COUNT(*) FROM stock_moves"}) {
      counts.push_back(conn().query_int64(sql));
    }
    return counts;
  }

  std::string token_;
  testing::ProductId tea_ = 0, closed_ = 0, cake_ = 0, weighed_ = 0, huge_ = 0, huge_too_ = 0;
  testing::ModifierId lemon_ = 0, rebate_ = 0, small_ = 0, large_ = 0, gone_ = 0;
  // The first is a portion of the tea, the second one of the first dear product, which makes it
  // valid by itself but wrong on a tea.
  std::int64_t glass_ = 0, other_portion_ = 0;
};

TEST_F(ReadRefusalTest, AQrOrderThatAReadRefusesGetsTheTrialsFirstRefusalWithoutTheWriter) {
  for (const LineCase& c : refused_lines()) {
    SCOPED_TRACE(c.name);
    const json body = {{"kind", "ORDER"}, {"items", c.items}};
    // Taken ahead of both calls, so the comparison at the end covers the reader check and the full
    // submission together.
    const std::vector<std::int64_t> before = traces();
    const std::optional<Refusal> on_reader = refusal_with_writer_held(
        [&] { qr::refuse_guest_request_on_reader(database(), token_, body); });
    // The holder thread has been joined by now, so the submission finds the writer free and gives
    // the refusal that the reader's must equal.
    const std::optional<Refusal> in_trial =
        refusal_of([&] { qr::submit_guest_request(database(), token_, body); });
    // Stops the test here, because reading through an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(on_reader.has_value());
    EXPECT_EQ(on_reader->text, c.first_refusal);
    // The line above ties the text to the expected one; this one adds the kind and ties both to
    // what the body itself answers, so the two paths cannot drift apart.
    EXPECT_EQ(on_reader, in_trial);
    EXPECT_EQ(traces(), before);
  }
}

TEST_F(ReadRefusalTest, AKioskBasketThatAReadRefusesGetsTheBasketsFirstRefusalWithoutTheWriter) {
  for (const LineCase& c : refused_lines()) {
    SCOPED_TRACE(c.name);
    // The long note goes along with each case so that the refusal of a line is shown to come ahead
    // of whatever the note may bring.
    const json body = {{"items", c.items}, {"note", std::string(300, 'n')}};
    const std::vector<std::int64_t> before = traces();
    const std::optional<Refusal> on_reader = refusal_with_writer_held(
        [&] { guest::refuse_kiosk_order_on_reader(database(), kKioskKey, body); });
    const std::optional<Refusal> in_basket =
        refusal_of([&] { guest::submit_kiosk_order(database(), kKioskKey, body); });
    ASSERT_TRUE(on_reader.has_value());
    EXPECT_EQ(on_reader->text, c.first_refusal);
    EXPECT_EQ(on_reader, in_basket);
    EXPECT_EQ(traces(), before);
  }
}

TEST_F(ReadRefusalTest, TheStepsBeforeTheLinesRefuseOnTheReaderInTheBodysOrder) {
  // The parentheses matter: they make 31 copies of one line, whereas braces could be read as a
  // list of two elements.
  std::vector<json> thirty_one(31, item(tea_));
  struct Case {
    std::string name;
    std::string qr_menu;
    std::string ordering;
    int open_before;
    std::string token;
    json body;
    std::string first_refusal;
  };
  // The rows follow the steps of the body: menu switch, token, kind, open requests, ordering
  // switch, item count, lines, note. A row may also break later steps: with three open requests,
  // ordering off and 31 items, the open requests are what the answer names.
  const std::vector<Case> cases = {
      {"menu off before the token", "0", "1", 0, "yok", {{"kind", "ORDER"}}, "QR menü kapalı"},
      {"token before the kind", "1", "1", 0, "yok", {{"kind", "x"}}, "QR kod geçersiz"},
      {"kind before the open requests", "1", "1", 3, token_, {{"kind", "order"}}, "kind geçersiz"},
      {"open requests before the switch", "1", "0", 3, token_,
       json{{"kind", "ORDER"}, {"items", thirty_one}}, std::string(qr::kTooManyOpenRequests)},
      {"switch before the count", "1", "0", 0, token_,
       json{{"kind", "ORDER"}, {"items", thirty_one}}, std::string(qr::kQrOrderingClosed)},
      {"31 items before their lines", "1", "1", 0, token_,
       json{{"kind", "ORDER"}, {"items", thirty_one}}, std::string(qr::kItemCountOutOfRange)},
      {"good lines, then a long note", "1", "1", 0, token_,
       json{{"kind", "ORDER"}, {"items", {item(tea_), cake()}}, {"note", std::string(121, 'a')}},
       "metin en fazla 120 karakter olabilir"},
      {"a first call with a long note", "1", "1", 0, token_,
       json{{"kind", "WAITER"}, {"note", std::string(121, 'a')}},
       "metin en fazla 120 karakter olabilir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests left over from the case before would count towards the limit and bring its refusal
    // too early.
    conn().execute("DELETE FROM qr_requests");
    for (int i = 0; i < c.open_before; ++i) {
      // Written straight into the table, because posting the same call several times would store
      // it only once. The table is found through the token, so the rows count against the table
      // that the case posts for.
      conn().execute(
          "INSERT INTO qr_requests (table_id, kind, status, created_at)\n"
          "SELECT table_id, 'WAITER', 'OPEN', 1 FROM qr_tables WHERE token = ?1",
          token_);
    }
    settings::set_value(conn(), settings::kQrMenu, c.qr_menu);
    settings::set_value(conn(), settings::kQrOrdering, c.ordering);
    const std::optional<Refusal> on_reader = refusal_with_writer_held(
        [&] { qr::refuse_guest_request_on_reader(database(), c.token, c.body); });
    const std::optional<Refusal> in_body =
        refusal_of([&] { qr::submit_guest_request(database(), c.token, c.body); });
    ASSERT_TRUE(on_reader.has_value());
    EXPECT_EQ(on_reader->text, c.first_refusal);
    EXPECT_EQ(on_reader, in_body);
  }

  // The kiosk's key and its element count, on the reader too.
  for (const auto& [key, body, text] : std::vector<std::tuple<std::string, json, std::string>>{
           {"", json{{"items", {item(999999)}}}, std::string(guest::kKioskClosed)},
           {"0000", json{{"items", {item(999999)}}}, std::string(guest::kKioskClosed)},
           {kKioskKey, json{{"items", json::array()}}, std::string(qr::kItemCountOutOfRange)},
           {kKioskKey, json{{"items", thirty_one}}, std::string(qr::kItemCountOutOfRange)}}) {
    // Cut to 40 characters, since a basket of 31 lines would swamp the message.
    SCOPED_TRACE(key + " " + body.dump().substr(0, 40));
    const std::optional<Refusal> on_reader = refusal_with_writer_held(
        [&] { guest::refuse_kiosk_order_on_reader(database(), key, body); });
    ASSERT_TRUE(on_reader.has_value());
    EXPECT_EQ(on_reader->text, text);
    EXPECT_EQ(on_reader, refusal_of([&] { guest::submit_kiosk_order(database(), key, body); }));
  }
}

TEST_F(ReadRefusalTest, WhatTheReadCannotRefuseIsLeftToTheBodyWhichAnswersAsBefore) {
  // Good orders pass the read and are stored or made by the body.
  const json good_order = {
      {"kind", "ORDER"},
      {"items", {item(tea_, 2, {lemon_}), with_portion(tea_, glass_), cake(3)}},
      {"note", "  az şekerli  "}};
  // Passing the read is no acceptance: the check returns nothing and the order still has to be
  // submitted.
  EXPECT_FALSE(
      refusal_of([&] { qr::refuse_guest_request_on_reader(database(), token_, good_order); }));
  EXPECT_EQ(qr::submit_guest_request(database(), token_, good_order), json({{"ok", true}}));
  EXPECT_EQ(conn().query_text("SELECT note FROM qr_requests WHERE kind = 'ORDER'"), "az şekerli");

  const json basket = {{"items", {item(tea_), cake()}}};
  EXPECT_FALSE(
      refusal_of([&] { guest::refuse_kiosk_order_on_reader(database(), kKioskKey, basket); }));
  // One tea at 2000 and one cake at 5000 with the free small size.
  EXPECT_EQ(guest::submit_kiosk_order(database(), kKioskKey, basket).at("total_kurus"), 7000);

  // A repeated call is the body's to acknowledge; the read lets it through.
  EXPECT_EQ(qr::submit_guest_request(database(), token_, {{"kind", "WAITER"}}),
            json({{"ok", true}}));
  EXPECT_FALSE(refusal_of([&] {
    qr::refuse_guest_request_on_reader(database(), token_, {{"kind", "WAITER"}});
  }));

  // Two lines whose amounts pass what a read vouches for: the read stands back even though a
  // later line names no product, and the trial gives the refusal.
  conn().execute("DELETE FROM qr_requests");
  // The two dear lines name different products, so the trial does not join them: each stays within
  // the bound for one line, and it is the third line that fails.
  const json vast = {{"kind", "ORDER"}, {"items", {item(huge_), item(huge_too_), item(999999)}}};
  EXPECT_FALSE(refusal_of([&] { qr::refuse_guest_request_on_reader(database(), token_, vast); }));
  EXPECT_DB_ERROR(qr::submit_guest_request(database(), token_, vast), ErrorKind::NotFound,
                  db::kProductNotFound);
  // Two equal lines that each may be written but together pass the bound once the trial grows
  // one by the other: the read stands back here too, and the trial refuses the grown line.
  const json grown = {{"kind", "ORDER"}, {"items", {item(huge_), item(huge_), item(999999)}}};
  EXPECT_FALSE(refusal_of([&] { qr::refuse_guest_request_on_reader(database(), token_, grown); }));
  // Here both dear lines are the same product and become one line of quantity 2, twice the largest
  // amount. The trial refuses that before it reaches the unknown product, so the kind differs from
  // the case above.
  EXPECT_DB_ERROR(qr::submit_guest_request(database(), token_, grown), ErrorKind::InvalidInput,
                  db::line_amount_overflow_error().what());
  const json vast_basket = {{"items", {item(huge_), item(huge_too_), item(999999)}}};
  EXPECT_FALSE(
      refusal_of([&] { guest::refuse_kiosk_order_on_reader(database(), kKioskKey, vast_basket); }));
  // The basket is held to the same rule as the table's order: the read gives no verdict and the
  // body names the missing product.
  EXPECT_DB_ERROR(guest::submit_kiosk_order(database(), kKioskKey, vast_basket),
                  ErrorKind::NotFound, db::kProductNotFound);
}

}  // namespace
}  // namespace zelvorin
