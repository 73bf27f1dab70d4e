// The counter actions of the pricing module run as the program runs them: through the action
// table and the module runner, on a fresh seeded database with an open cash session. Each case
// checks the answer and what was stored, and that a refusal rolls the action's writes back.

#include "catalog/pricing_tips.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/pricing.hpp"
#include "commands/module_runner.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"
#include "staff/staff.hpp"
#include "support/action_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using std::nullopt;

// The clock is pinned to this Unix time, so a stored paid_at can be compared exactly and not just
// checked for being set.
constexpr std::int64_t kNow = 1'750'000'000;
// Must stay different from the "9999" that the wrong-PIN case sends.
constexpr const char* kManagerPin = "4321";

// Orders, lines and payments are prepared through the cafe helper, and the behaviour under test
// then goes through run, by default as the cashier. The stored rows are read back with number and
// count, which take a query with or without an id. The member ids, the shelf and the product
// counter are shared by the helpers, so SetUp has to fill the ids before an order is made.
class PricingTipsTest : public testing::ActionTest {
 protected:
  // The base set-up comes first because the rest uses its connection and cafe. The manager is a
  // second admin with a known PIN, so an approval can be told apart from the seeded admin acting
  // in person. The drawer is opened two hours before kNow, and the helper's time is then put back
  // to kNow for what follows.
  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    pricing::register_actions(table_);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    manager_ =
        staff::upsert_staff(conn(), nullopt, "Müdür", db::StaffRole::Admin, kManagerPin, true).id;
    shelf_ = cafe().category("Vitrin");
    cafe().at(kNow - 7200).open_drawer(100000);
    cafe().at(kNow);
  }

  using ActionTest::run;
  // The using-declaration above is needed: without it this overload would hide the base class's
  // run, which takes the member and the PIN. The cashier may take payments and tips but needs an
  // approval for discounts.
  json run(std::string_view action, json payload) {
    return run(action, std::move(payload), cashier_);
  }
  // An OPEN takeaway order served by `staff_id` whose lines cost the given prices.
  std::int64_t order(std::vector<std::int64_t> prices,
                     std::optional<std::int64_t> staff_id = nullopt) {
    const std::int64_t id = cafe().takeaway("Gel-Al", staff_id);
    for (const std::int64_t price : prices) line(id, price);
    return id;
  }
  // A line of a product of its own at the price, put into the course, then sent (that course
  // only) or voided when the status says so.
  std::int64_t line(std::int64_t order_id, std::int64_t price, std::string_view status = "PENDING",
                    std::int64_t course = 0) {
    // The running number gives each product a different name within a test.
    const std::string name = "Latte " + std::to_string(++products_);
    const std::int64_t id = cafe().add(order_id, cafe().product(shelf_, name, price));
    // The course is set before sending, since a line that has gone to the kitchen no longer
    // changes its course. Sending works on a whole course, so other pending lines of the order in
    // the same course would go with it.
    if (course != 0) cafe().set_course(id, course);
    if (status == "SENT_TO_KITCHEN") cafe().send_course(order_id, course);
    if (status == "VOID") cafe().void_line(id);
    return id;
  }
  // Binds the id as ?1; a query without a parameter goes through count.
  std::int64_t number(const std::string& sql, std::int64_t id) {
    return conn().query_int64(sql, id);
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
  // Approves by PIN in the discount test; the audit row must name this member and not the one who
  // acts.
  std::int64_t manager_ = 0;
  std::int64_t shelf_ = 0;
  // Grows with each line made and is never reset within a test.
  int products_ = 0;
};

TEST_F(PricingTipsTest, DiscountPercentChecksItsBoundsAndNeedsApproval) {
  // The lines add up to 5,000 kuruş, the base of the percentages below.
  const std::int64_t order_id = order({3000, 2000});
  struct Case {
    const char* name;
    json payload;
    std::optional<std::int64_t> staff_id;
    std::optional<std::string> pin;
    ErrorKind kind;
    const char* error;
  };
  // The payload with percent 2.5 also lacks an order id, and the answer names percent, so that
  // value is read first. A missing PIN and a wrong one are different kinds of error, which lets
  // the caller tell them apart.
  const std::vector<Case> cases = {
      {"above 100",
       {{"order_id", order_id}, {"percent", 101}},
       admin_,
       nullopt,
       ErrorKind::InvalidInput,
       "indirim oranı 0 ile 100 arasında olmalı"},
      {"negative",
       {{"order_id", order_id}, {"percent", -1}},
       admin_,
       nullopt,
       ErrorKind::InvalidInput,
       "indirim oranı 0 ile 100 arasında olmalı"},
      {"percent read first",
       {{"percent", 2.5}},
       admin_,
       nullopt,
       ErrorKind::InvalidInput,
       "percent gerekli"},
      {"no order", {{"percent", 10}}, admin_, nullopt, ErrorKind::InvalidInput, "order_id gerekli"},
      {"cashier without PIN",
       {{"order_id", order_id}, {"percent", 10}},
       cashier_,
       nullopt,
       ErrorKind::Pin,
       "indirim veya ikram için yönetici PIN'i gerekli"},
      {"waiter with a wrong PIN",
       {{"order_id", order_id}, {"percent", 10}},
       waiter_,
       std::string("9999"),
       ErrorKind::WrongPin,
       "PIN hatalı"},
  };
  // All cases use the same order, so a discount let through by mistake would leave an audit row
  // and fail the count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("discount_percent", c.payload, c.staff_id, c.pin), c.kind, c.error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'DISCOUNT_APPLIED'"), 0);
  }

  // A fixed discount is replaced by the percent, approved by the manager's PIN.
  cafe().discount(order_id, 700);
  // Ten percent of 5,000 is 500. Had the earlier 700 been kept and added to, the discount would be
  // 1,200.
  const json result = run("discount_percent", {{"order_id", order_id}, {"percent", 10}}, waiter_,
                          std::string(kManagerPin));
  EXPECT_EQ(result.at("print_order"), order_id);
  EXPECT_EQ(result.at("is_closed"), false);
  EXPECT_EQ(result.at("order").at("order").at("discount_percent"), 10);
  EXPECT_EQ(result.at("order").at("order").at("discount_kurus"), 500);
  // Newest first, so that the row read belongs to the percent just given, even if an earlier
  // discount left a row of the same action.
  auto audit = conn().prepare(
      "SELECT staff_id, approved_by_staff_id FROM audit_logs WHERE action = 'DISCOUNT_APPLIED' "
      "ORDER BY id DESC");
  ASSERT_TRUE(audit.step());
  EXPECT_EQ(audit.opt_int64(0), waiter_);
  EXPECT_EQ(audit.opt_int64(1), manager_);

  // Percent 0 removes the cashier's discount and still asks for approval.
  EXPECT_DB_ERROR(run("discount_percent", {{"order_id", order_id}, {"percent", 0}}, cashier_),
                  ErrorKind::Pin, "indirim veya ikram için yönetici PIN'i gerekli");
  // The admin acts without a PIN, because an admin's own call counts as the approval.
  const json removed = run("discount_percent", {{"order_id", order_id}, {"percent", 0}}, admin_);
  EXPECT_EQ(removed.at("order").at("order").at("discount_kurus"), 0);
}

TEST_F(PricingTipsTest, DiscountPercentOfAHundredClosesOnlyAnUnpaidOrder) {
  const std::int64_t unpaid = order({3000});
  // Nothing is left to pay after a full discount, so the order closes at once, without a payment.
  const json closed = run("discount_percent", {{"order_id", unpaid}, {"percent", 100}}, admin_);
  EXPECT_EQ(closed.at("is_closed"), true);
  EXPECT_EQ(cafe().order_status(unpaid), "CLOSED");

  const std::int64_t partly_paid = order({3000});
  // With 1,000 already paid, a discount of 100 percent would bring the total to 0, below what was
  // collected. The action refuses, and the stored percent stays 0.
  run("pay", {{"order_id", partly_paid}, {"method", "CARD"}, {"amount_kurus", 1000}});
  EXPECT_DB_ERROR(run("discount_percent", {{"order_id", partly_paid}, {"percent", 100}}, admin_),
                  ErrorKind::RuleRefused, "indirim tahsilatı aşamaz");
  EXPECT_EQ(number("SELECT discount_percent FROM orders WHERE id = ?1", partly_paid), 0);
}

TEST_F(PricingTipsTest, SetCourseMovesOnlyPendingLinesOfOpenOrders) {
  const std::int64_t order_id = order({});
  const std::int64_t pending = line(order_id, 1000);
  // Course 2 is given so that sending takes this line alone; the pending line above it is still in
  // course 0.
  const std::int64_t sent = line(order_id, 1000, "SENT_TO_KITCHEN", 2);
  const std::int64_t voided = line(order_id, 1000, "VOID");
  const std::int64_t closed_order = order({});
  const std::int64_t closed_line = line(closed_order, 1000);
  // Paying in full closes the order while its line itself was never sent, so the refusal for this
  // line has to come from the order's state.
  cafe().pay_in_full(closed_order);
  // Counted after the preparation, whose own audit rows must not be mistaken for those of
  // set_course.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  struct Case {
    const char* name;
    json payload;
    ErrorKind kind;
    const char* error;
  };
  // A sent line is refused even when the course asked for is the one it has, so the line's state
  // is checked without looking for a change. The closed order is reported although course 9 is out
  // of range as well: the order check comes before the range check. A course of 2.5 is no integer
  // and is answered as if it were missing.
  const std::vector<Case> cases = {
      {"sent line",
       {{"item_id", sent}, {"course", 1}},
       ErrorKind::RuleRefused,
       "mutfağa giden ürünün sırası değişmez"},
      {"sent line, same course",
       {{"item_id", sent}, {"course", 2}},
       ErrorKind::RuleRefused,
       "mutfağa giden ürünün sırası değişmez"},
      {"void line",
       {{"item_id", voided}, {"course", 1}},
       ErrorKind::RuleRefused,
       "mutfağa giden ürünün sırası değişmez"},
      {"course 4",
       {{"item_id", pending}, {"course", 4}},
       ErrorKind::InvalidInput,
       "servis sırası geçersiz"},
      {"course -1",
       {{"item_id", pending}, {"course", -1}},
       ErrorKind::InvalidInput,
       "servis sırası geçersiz"},
      {"course 2.5",
       {{"item_id", pending}, {"course", 2.5}},
       ErrorKind::InvalidInput,
       "course gerekli"},
      {"closed order before the course",
       {{"item_id", closed_line}, {"course", 9}},
       ErrorKind::RuleRefused,
       "sipariş açık değil"},
      {"unknown line",
       {{"item_id", 999'999}, {"course", 1}},
       ErrorKind::NotFound,
       "kalem bulunamadı"},
      {"no line", {{"course", 1}}, ErrorKind::InvalidInput, "item_id gerekli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("set_course", c.payload), c.kind, c.error);
  }
  // Course 0 is where a line starts, so none of the refused calls moved it.
  EXPECT_EQ(number("SELECT course FROM order_items WHERE id = ?1", pending), 0);

  const json result = run("set_course", {{"item_id", pending}, {"course", 3}});
  EXPECT_EQ(result.at("print_order"), order_id);
  // The pending line was added first and is therefore the first item of the returned order.
  EXPECT_EQ(result.at("order").at("items").at(0).at("course"), 3);
  EXPECT_EQ(number("SELECT course FROM order_items WHERE id = ?1", pending), 3);
  // Moving a line between courses is not audited, neither when it succeeds nor when it is refused.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
}

TEST_F(PricingTipsTest, SendCourseSendsOneCourseOrAllOfThem) {
  const std::int64_t order_id = order({});
  const std::int64_t starter = line(order_id, 1000, "PENDING", 1);
  const std::int64_t main = line(order_id, 2000, "PENDING", 2);
  const std::int64_t dessert = line(order_id, 900, "PENDING", 3);

  // Course 7 is not turned away as out of range, as set_course would do; it just finds no line to
  // send.
  EXPECT_DB_ERROR(run("send_course", {{"order_id", order_id}, {"course", 7}}),
                  ErrorKind::RuleRefused, "gönderilecek ürün yok");
  const json sent = run("send_course", {{"order_id", order_id}, {"course", 1}});
  EXPECT_EQ(sent.at("print_order"), order_id);
  EXPECT_EQ(cafe().line_status(starter), "SENT_TO_KITCHEN");
  EXPECT_EQ(cafe().line_status(main), "PENDING");
  // One call made one ticket, and the other two courses are still waiting.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_tickets"), 1);

  // A course that is no integer means every course.
  run("send_course", {{"order_id", order_id}, {"course", "2"}});
  EXPECT_EQ(cafe().line_status(main), "SENT_TO_KITCHEN");
  EXPECT_EQ(cafe().line_status(dessert), "SENT_TO_KITCHEN");
  // Leaving the course out also means all courses, and by now no pending line is left in any of
  // them.
  EXPECT_DB_ERROR(run("send_course", {{"order_id", order_id}}), ErrorKind::RuleRefused,
                  "gönderilecek ürün yok");
}

TEST_F(PricingTipsTest, PayTakesEveryMethodButOnlyCashBeyondTheRest) {
  struct Case {
    const char* name;
    // Held as JSON and not as text, so that a case can send null.
    json method;
    std::int64_t amount;
    // Empty for the accepted cases, so it may be read only after the error has been found to be
    // set.
    std::optional<ErrorKind> kind;  // with the error
    const char* error;              // nullptr: accepted
    std::int64_t recorded;
    std::int64_t change;
  };
  // Each case pays on a fresh order of 4,250 kuruş.
  const std::vector<Case> cases = {
      {"cash with change", "CASH", 5000, std::nullopt, nullptr, 4250, 750},
      {"card in part", "CARD", 1000, std::nullopt, nullptr, 1000, 0},
      {"card trimmed", "  CARD ", 4250, std::nullopt, nullptr, 4250, 0},
      {"meal card", "MEAL_CARD", 4250, std::nullopt, nullptr, 4250, 0},
      {"card beyond the rest", "CARD", 5000, ErrorKind::RuleRefused, "ödeme kalan tutarı aşıyor", 0,
       0},
      {"unknown method", "X", 1000, ErrorKind::Database, "bilinmeyen değer: X", 0, 0},
      {"lower case", "cash", 1000, ErrorKind::Database, "bilinmeyen değer: cash", 0, 0},
      {"no method", nullptr, 1000, ErrorKind::Database, "bilinmeyen değer: ", 0, 0},
      {"method too long", std::string(21, 'C'), 1000, ErrorKind::InvalidInput,
       "metin en fazla 20 karakter olabilir", 0, 0},
      {"zero", "CARD", 0, ErrorKind::InvalidInput, "tutar sıfırdan büyük olmalı", 0, 0},
      {"negative", "CARD", -5, ErrorKind::InvalidInput, "tutar geçersiz", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new order for each case keeps a payment from lowering the rest that the next case expects.
    const std::int64_t order_id = order({4250});
    const json payload = {{"order_id", order_id}, {"method", c.method}, {"amount_kurus", c.amount}};
    if (c.error != nullptr) {
      // A refused payment must leave no row behind, as the query that follows checks for this
      // order alone.
      EXPECT_DB_ERROR(run("pay", payload), *c.kind, c.error);
      EXPECT_EQ(number("SELECT COUNT(*) FROM payments WHERE order_id = ?1", order_id), 0);
      continue;
    }
    const json result = run("pay", payload);
    EXPECT_EQ(result.at("change_kurus"), c.change);
    EXPECT_EQ(result.at("print_order"), order_id);
    // The order closes when the recorded sum reaches the full 4,250, so the part payment of 1,000
    // leaves it open.
    EXPECT_EQ(result.at("is_closed"), c.recorded == 4250);
    EXPECT_EQ(result.at("order").at("order").at("paid_kurus"), c.recorded);
    EXPECT_EQ(number("SELECT SUM(amount_kurus) FROM payments WHERE order_id = ?1", order_id),
              c.recorded);
  }
}

TEST_F(PricingTipsTest, PayNeedsAnOpenCashSession) {
  const std::int64_t order_id = order({4250});
  // The update has no condition, so no session stays open whatever the set-up created. Even a card
  // payment is then refused, though it puts no cash in the drawer.
  conn().execute("UPDATE cash_sessions SET status = 'CLOSED', closed_at = ?1", kNow);
  EXPECT_DB_ERROR(run("pay", {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", 100}}),
                  ErrorKind::RuleRefused, "kasa kapalı, önce kasayı aç");
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 0);
}

TEST_F(PricingTipsTest, TipsGoToTheOrdersMemberAndCardTipsWaitToBePaid) {
  const std::int64_t served = order({1000}, waiter_);
  const std::int64_t unserved = order({1000});
  // Full payment closes the order before a tip is added, so the tips below also show that a closed
  // order accepts them.
  cafe().pay_in_full(served);

  struct Case {
    const char* name;
    json payload;
    ErrorKind kind;
    const char* error;
  };
  // The method must match exactly here: " CARD" is refused, while the pay action trims such
  // spaces. An unknown order is reported as not found once the other values are valid.
  const std::vector<Case> refusals = {
      {"lower-case method",
       {{"order_id", served}, {"method", "card"}, {"amount_kurus", 100}},
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"padded method",
       {{"order_id", served}, {"method", " CARD"}, {"amount_kurus", 100}},
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"no method",
       {{"order_id", served}, {"amount_kurus", 100}},
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"zero",
       {{"order_id", served}, {"method", "CARD"}, {"amount_kurus", 0}},
       ErrorKind::InvalidInput,
       "tutar sıfırdan büyük olmalı"},
      {"unknown order",
       {{"order_id", 999'999}, {"method", "CARD"}, {"amount_kurus", 100}},
       ErrorKind::NotFound,
       "sipariş bulunamadı"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(run("add_tip", c.payload), c.kind, c.error);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM tips"), 0);

  // A closed order takes tips; both go to its waiter, not to the cashier who typed them in.
  EXPECT_EQ(run("add_tip", {{"order_id", served}, {"method", "CASH"}, {"amount_kurus", 400}}),
            json(nullptr));
  // A cash tip is settled as it is entered, so it is stored but does not appear among the tips
  // still owed.
  EXPECT_EQ(run("tips", json::object()), json::array());
  run("add_tip", {{"order_id", served}, {"method", "CARD"}, {"amount_kurus", 1000}});
  run("add_tip", {{"order_id", served}, {"method", "CARD"}, {"amount_kurus", 2500}});
  // Without a member on the order the acting member receives it.
  run("add_tip", {{"order_id", unserved}, {"method", "CARD"}, {"amount_kurus", 300}}, admin_);
  // Three rows: the cash tip and the two card tips. The list below shows 1,000 + 2,500 = 3,500 for
  // this member, without the 400 in cash.
  EXPECT_EQ(number("SELECT COUNT(*) FROM tips WHERE staff_id = ?1", waiter_), 3);
  // The cash tip carries the time of entry as its time of payment.
  EXPECT_EQ(number("SELECT paid_at FROM tips WHERE method = 'CASH' AND order_id = ?1", served),
            kNow);

  // By name: the seeded "Garson Mert" before "Yönetici".
  const json expected =
      json::array({{{"name", "Garson Mert"}, {"staff_id", waiter_}, {"unpaid_kurus", 3500}},
                   {{"name", "Yönetici"}, {"staff_id", admin_}, {"unpaid_kurus", 300}}});
  EXPECT_EQ(run("tips", json::object()), expected);
  EXPECT_DB_ERROR(run("tips", json::object(), waiter_), ErrorKind::Denied,
                  "bu işlem için yetkin yok");

  // The oldest row is the cash tip of 400, the first one accepted; the refused attempts wrote
  // none.
  auto audit = conn().prepare(
      "SELECT entity_type, entity_id, details, staff_id FROM audit_logs WHERE action = "
      "'TIP_ADDED' ORDER BY id LIMIT 1");
  ASSERT_TRUE(audit.step());
  EXPECT_EQ(audit.text(0), "order");
  EXPECT_EQ(audit.int64(1), served);
  // Compared as plain text, so the order of the keys and the lack of spaces matter too.
  EXPECT_EQ(audit.text(2), R"({"amount_kurus":400,"method":"CASH"})");
  // The audit names the cashier who entered the tip, while the tip itself belongs to the waiter.
  EXPECT_EQ(audit.opt_int64(3), cashier_);
}

TEST_F(PricingTipsTest, ATipWithNobodyToReceiveItIsKeptButNeverListed) {
  const std::int64_t order_id = order({1000});
  // The context is filled by hand and names no acting member, and the order has none either, so
  // both possible receivers are missing. The function is called directly inside a write scope,
  // which keeps its row.
  modules::ActionContext ctx;
  ctx.payload = {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", 200}};
  db::in_write_scope(conn(), [&](db::Connection& c) { pricing::add_tip(c, ctx); });
  // The tip is stored with no member and no payment time. The list is made per member, so this
  // amount shows up nowhere in it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tips WHERE staff_id IS NULL AND paid_at IS NULL"), 1);
  EXPECT_EQ(run("tips", json::object()), json::array());
}

TEST_F(PricingTipsTest, PayTipsPaysAllOfOneMembersTipsAsOneCashMove) {
  // A name of 60 characters, half of them two bytes long (longer than the staff screen allows,
  // as an imported or older row may be): the reason keeps the first 50 characters.
  const auto repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  // Inserted by SQL to get a name of this length; the number of bytes is 30 + 60 = 90.
  conn().execute(
      "INSERT INTO staff (name, role, pin_code, is_active) VALUES (?1, 'WAITER', 'uzun-ad', 1)",
      repeat("a", 30) + repeat("ş", 30));
  const std::int64_t member = conn().last_insert_rowid();
  const std::int64_t order_id = order({1000}, member);
  run("add_tip", {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", 1000}});
  run("add_tip", {{"order_id", order_id}, {"method", "CARD"}, {"amount_kurus", 2500}});

  // A member without unpaid tips is refused, so no cash move of 0 is written.
  EXPECT_DB_ERROR(run("pay_tips", {{"staff_id", waiter_}}), ErrorKind::RuleRefused,
                  "ödenecek bahşiş yok");
  EXPECT_DB_ERROR(run("pay_tips", {{"staff_id", member}}, waiter_), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
  EXPECT_DB_ERROR(run("pay_tips", json::object()), ErrorKind::InvalidInput, "staff_id gerekli");

  // Without an open session nothing is paid.
  conn().execute("UPDATE cash_sessions SET status = 'CLOSED', closed_at = ?1", kNow);
  EXPECT_DB_ERROR(run("pay_tips", {{"staff_id", member}}), ErrorKind::RuleRefused, "açık kasa yok");
  // Both tips are still unpaid and no cash has moved, so the refusal left no half-made payout.
  EXPECT_EQ(number("SELECT COUNT(*) FROM tips WHERE paid_at IS NULL AND staff_id = ?1", member), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves"), 0);

  // A new session is needed because the payout is booked as cash leaving an open drawer.
  conn().execute(
      "INSERT INTO cash_sessions (status, opened_at, opening_float_kurus, opened_by_staff_id) "
      "VALUES ('OPEN', ?1, 100000, ?2)",
      kNow, cashier_);
  // One minute later than the tips were entered, so the time of payment cannot be confused with
  // the time of entry.
  db::set_clock_unix_seconds(kNow + 60);
  // The answer is the list of tips still owed, which is empty after the only member with unpaid
  // tips has been paid.
  EXPECT_EQ(run("pay_tips", {{"staff_id", member}}), json::array());
  auto move = conn().prepare("SELECT kind, amount_kurus, reason, staff_id FROM cash_moves");
  ASSERT_TRUE(move.step());
  EXPECT_EQ(move.text(0), "OUT");
  // Both tips go out as one sum, 1,000 + 2,500. The later step that finds no further row shows
  // that there is a single move.
  EXPECT_EQ(move.int64(1), 3500);
  // The cut counts characters: 30 + 20 = 50, which is 70 bytes. A cut at 50 bytes would keep just
  // 10 of the two-byte letters. The prefix is not part of the 50.
  EXPECT_EQ(move.text(2), "Bahşiş: " + repeat("a", 30) + repeat("ş", 20));
  // The move names the cashier who paid the tips out; the receiver appears in the reason text.
  EXPECT_EQ(move.opt_int64(3), cashier_);
  EXPECT_FALSE(move.step());
  // Both rows get the same payment time from the one payout.
  EXPECT_EQ(number("SELECT COUNT(*) FROM tips WHERE paid_at = ?1", kNow + 60), 2);
}

}  // namespace
}  // namespace zelvorin
