// Expenses and the profit report run as the program runs them: through the action table and the
// module runner, on a fresh seeded café whose orders are made, comped, discounted, paid and
// refunded through the order and cash operations. Each refusal is checked to leave no expense, no
// cash move and no audit record behind.

#include "costing/expenses.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/transaction.hpp"
#include "money/cash.hpp"
#include "money/refund.hpp"
#include "money/vat.hpp"
#include "orders/order_adjust.hpp"
#include "staff/staff.hpp"
#include "support/action_test_support.hpp"
#include "support/mixed_sales.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using std::nullopt;

// 2025-06-15 15:06:40 UTC, 18:06:40 local: the local day is 2025-06-15.
constexpr std::int64_t kNow = 1'750'000'000;
// Day arithmetic below steps in fixed blocks of 86400 seconds from local midnight, so it holds
// only while the local offset stays the same across the range. kTodayStart + kDay is the first
// second of 2025-06-16.
constexpr std::int64_t kDay = 86400;
constexpr const char* kToday = "2025-06-15";
// Local midnight that begins kToday (UTC+3).
constexpr std::int64_t kTodayStart = 1'749'934'800;

// Shared fixture for both groups of tests. Actions go through the registered table, while
// assertions read the database directly, so a wrong answer and a wrong row are caught separately.
class CostingTest : public testing::ActionTest {
 protected:
  // The base set-up comes first because the staff ids are read from the café it provides. The
  // clock is then pinned, which lets tests compare created_at with kNow exactly, and a test that
  // moves the clock must put it back before asking for today's figures.
  void SetUp() override {
    ActionTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    costing::register_expense_actions(table_);
    admin_ = cafe().admin.id;
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
  }

  // Passing nullopt runs the action with nobody signed in, which is how the permission test
  // reaches the PIN refusal.
  json run_as(std::optional<std::int64_t> staff_id, std::string_view action, json payload) {
    return run(action, std::move(payload), staff_id);
  }
  // Runs as the cashier, so rows written through this helper are expected to carry cashier_ as
  // their staff id.
  json act(std::string_view action, json payload) {
    return run(action, std::move(payload), cashier_);
  }

  // Everything a refused action might have left behind.
  struct Footprint {
    // Cancelled expenses are counted apart from all expenses because a cancellation flips a flag
    // and leaves the row count alone. Without this field a half-done cancellation could pass
    // unnoticed.
    std::int64_t expenses, cancelled, cash_moves, audit;
    bool operator==(const Footprint&) const = default;
  };
  // The four counts are placed by position, so their order must follow the fields of Footprint.
  // Counts show that rows were added or removed, not that an existing row was edited.
  Footprint footprint() {
    return {conn().query_int64("SELECT COUNT(*) FROM expenses"),
            conn().query_int64("SELECT COUNT(*) FROM expenses WHERE is_cancelled = 1"),
            conn().query_int64("SELECT COUNT(*) FROM cash_moves"),
            conn().query_int64("SELECT COUNT(*) FROM audit_logs")};
  }

  // This is the program's own figure. Tests pair it with expected_from_moves(), which reaches the
  // same amount without calling the cash code.
  std::int64_t expected_cash() { return cash::get_cash_status(conn()).expected_cash_kurus.value(); }
  // The drawer's expected cash rebuilt from its own rows: the float, the cash payments and the
  // moves of the open session (no refunds happen in these tests).
  std::int64_t expected_from_moves() {
    // Adds the float, IN moves minus OUT moves, and cash payments taken since the session opened.
    // Each COALESCE is needed because SUM over no rows is NULL, which would make the whole sum
    // NULL. Payments are matched by time rather than by session, and the >= keeps one made in the
    // same pinned second as the opening.
    return conn().query_int64(
        "SELECT s.opening_float_kurus\n"
        " + COALESCE((SELECT SUM(CASE kind WHEN 'IN' THEN amount_kurus ELSE -amount_kurus END)\n"
        "             FROM cash_moves WHERE session_id = s.id), 0)\n"
        " + COALESCE((SELECT SUM(amount_kurus) FROM payments\n"
        "             WHERE method = 'CASH' AND created_at >= s.opened_at), 0)\n"
        "FROM cash_sessions s WHERE s.status = 'OPEN'");
  }

  std::int64_t admin_ = 0;
  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Expenses

TEST_F(CostingTest, RefusedExpensesLeaveNothing) {
  // The drawer is opened before the footprint is taken, so its own rows belong to the baseline.
  // Its 5,000 also lets the CASH cases get past the open-drawer rule and fail on the rule they are
  // meant for.
  cafe().open_drawer(5000);
  // One character over the 200 limit, the shortest note that must be refused.
  const std::string long_note(201, 'n');
  struct Case {
    const char* what;
    json payload;
    ErrorKind kind;
    const char* text;
  };
  // Each payload breaks one rule, so the expected text shows which check fired. The limits are hit
  // by the smallest step: 41 letters against 40, and 5,001 against a drawer of 5,000. Zero and
  // negative amounts have different texts, and a fractional amount is answered like a missing one.
  const std::vector<Case> cases = {
      {"zero amount",
       {{"category", "Kira"}, {"amount_kurus", 0}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "tutar sıfırdan büyük olmalı"},
      {"blank category",
       {{"category", "   "}, {"amount_kurus", 100}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "gider türü boş olamaz"},
      {"long category",
       {{"category", std::string(41, 'k')}, {"amount_kurus", 100}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "metin en fazla 40 karakter olabilir"},
      {"lower-case method",
       {{"category", "Kira"}, {"amount_kurus", 100}, {"method", "card"}},
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"no method",
       {{"category", "Kira"}, {"amount_kurus", 100}},
       ErrorKind::InvalidInput,
       "method geçersiz"},
      {"no amount",
       {{"category", "Kira"}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "amount_kurus gerekli"},
      {"fractional amount",
       {{"category", "Kira"}, {"amount_kurus", 1.5}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "amount_kurus gerekli"},
      {"negative amount",
       {{"category", "Kira"}, {"amount_kurus", -1}, {"method", "BANK"}},
       ErrorKind::InvalidInput,
       "tutar geçersiz"},
      {"above the drawer",
       {{"category", "Kira"}, {"amount_kurus", 5001}, {"method", "CASH"}},
       ErrorKind::RuleRefused,
       "çıkış beklenen nakdi aşamaz"},
      // The note is read after the cash move, which must be undone with the rest.
      {"long note after the cash move",
       {{"category", "Kira"}, {"amount_kurus", 100}, {"method", "CASH"}, {"note", long_note}},
       ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir"},
  };
  // Taken once and compared after every case, so a leftover row fails under the trace of the case
  // that made it and under those that follow.
  const Footprint before = footprint();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(act("save_expense", c.payload), c.kind, c.text);
    EXPECT_EQ(footprint(), before);
  }
  EXPECT_EQ(expected_cash(), 5000);
}

// No drawer is opened anywhere in this test, which is what makes the CASH refusal and the BANK
// success comparable.
TEST_F(CostingTest, CashExpenseNeedsAnOpenDrawerAndBankExpenseDoesNot) {
  const Footprint before = footprint();
  EXPECT_DB_ERROR(
      act("save_expense", {{"category", "Kira"}, {"amount_kurus", 100}, {"method", "CASH"}}),
      ErrorKind::RuleRefused, "açık kasa yok");
  EXPECT_EQ(footprint(), before);

  // A successful save answers JSON null. The spaces around the category and the note are there to
  // be trimmed, which the stored row below confirms.
  EXPECT_EQ(act("save_expense", {{"category", " Banka masrafı "},
                                 {"amount_kurus", 750},
                                 {"method", "BANK"},
                                 {"note", " havale "}}),
            nullptr);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM cash_moves"), 0);
  // The row is joined into one string so that a single comparison covers every column. In SQL a
  // NULL in any part would turn the whole string NULL, so this also shows that the note and the
  // staff id were filled in.
  EXPECT_EQ(
      conn().query_text("SELECT category || '|' || note || '|' || method || '|' || "
                        "amount_kurus || '|' || created_at || '|' || staff_id "
                        "FROM expenses"),
      "Banka masrafı|havale|BANK|750|" + std::to_string(kNow) + "|" + std::to_string(cashier_));
  // A bank expense's cancellation moves no cash, so it needs no drawer either.
  const std::int64_t id = conn().query_int64("SELECT id FROM expenses");
  EXPECT_EQ(act("cancel_expense", {{"id", id}}), nullptr);
  EXPECT_EQ(conn().query_int64("SELECT is_cancelled FROM expenses"), 1);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM cash_moves"), 0);
}

TEST_F(CostingTest, CashExpenseAndItsCancellationMoveTheDrawer) {
  cafe().paid_order(cafe().seeded_table(0), {{cafe().plain_seeded_product(), 2}});
  const std::int64_t before = expected_cash();
  // A hard assertion, because everything after it is measured from this figure. If the two ways of
  // counting already disagreed, later differences would say nothing about the expense.
  ASSERT_EQ(before, expected_from_moves());

  act("save_expense", {{"category", "Temizlik"}, {"amount_kurus", 1200}, {"method", "CASH"}});
  // Compared twice after each step: against the starting cash for the size of the change, and
  // against the drawer's rows to show that a recorded move accounts for it.
  EXPECT_EQ(expected_cash(), before - 1200);
  EXPECT_EQ(expected_cash(), expected_from_moves());
  // The newest move is picked by id because the pinned clock gives rows written in this test the
  // same time.
  EXPECT_EQ(conn().query_text("SELECT kind || '|' || amount_kurus || '|' || reason || '|' || "
                              "staff_id FROM cash_moves ORDER BY id DESC LIMIT 1"),
            "OUT|1200|Gider: Temizlik|" + std::to_string(cashier_));
  EXPECT_EQ(cafe().audit_count("CASH_OUT"), 1);

  // Safe to read without a filter, since this test has saved a single expense.
  const std::int64_t id = conn().query_int64("SELECT id FROM expenses");
  act("cancel_expense", {{"id", id}});
  // Cancelling does not remove the OUT move. It adds an IN move of the same 1,200, so the cash
  // returns to its earlier amount while both moves stay in the history.
  EXPECT_EQ(expected_cash(), before);
  EXPECT_EQ(expected_cash(), expected_from_moves());
  EXPECT_EQ(conn().query_text("SELECT kind || '|' || amount_kurus || '|' || reason FROM "
                              "cash_moves ORDER BY id DESC LIMIT 1"),
            "IN|1200|Gider iptali: Temizlik");

  // Taken after the successful cancellation, so the repeats below must not add a second IN move.
  // An already cancelled id and an unknown id give the same answer, and the text "1" is refused
  // instead of being converted to a number.
  const Footprint after = footprint();
  EXPECT_DB_ERROR(act("cancel_expense", {{"id", id}}), ErrorKind::NotFound, "gider zaten iptal");
  EXPECT_DB_ERROR(act("cancel_expense", {{"id", id + 100}}), ErrorKind::NotFound,
                  "gider zaten iptal");
  EXPECT_DB_ERROR(act("cancel_expense", json::object()), ErrorKind::InvalidInput, "id gerekli");
  EXPECT_DB_ERROR(act("cancel_expense", {{"id", "1"}}), ErrorKind::InvalidInput, "id gerekli");
  EXPECT_EQ(footprint(), after);
  EXPECT_EQ(expected_cash(), before);
}

// Follows one cash expense across two sessions: paid out of the first, refused while no drawer is
// open, and returned to the second.
TEST_F(CostingTest, CancellationBooksIntoTheSessionOpenNow) {
  cafe().open_drawer(3000);
  act("save_expense", {{"category", "Kira"}, {"amount_kurus", 1000}, {"method", "CASH"}});
  const std::int64_t id = conn().query_int64("SELECT id FROM expenses");
  // Read while only one session exists, so no filter is needed. It is kept to prove later that the
  // returned cash did not go back to this session.
  const std::int64_t first_session = conn().query_int64("SELECT id FROM cash_sessions");
  // Closes with 2,000, which is the 3,000 float less the 1,000 expense.
  cash::close_cash_session(conn(), 2000, cashier_);

  // With the drawer closed the cancellation fails as a whole: the expense stays active.
  const Footprint closed = footprint();
  EXPECT_DB_ERROR(act("cancel_expense", {{"id", id}}), ErrorKind::RuleRefused, "açık kasa yok");
  EXPECT_EQ(footprint(), closed);

  cafe().open_drawer(500);
  act("cancel_expense", {{"id", id}});
  EXPECT_EQ(conn().query_int64("SELECT is_cancelled FROM expenses"), 1);
  const std::int64_t in_session =
      conn().query_int64("SELECT session_id FROM cash_moves WHERE kind = 'IN'");
  EXPECT_NE(in_session, first_session);
  EXPECT_EQ(in_session, conn().query_int64("SELECT id FROM cash_sessions WHERE status = 'OPEN'"));
  // The new float of 500 plus the 1,000 returned by the cancellation gives 1,500.
  EXPECT_EQ(expected_cash(), 1500);
}

TEST_F(CostingTest, ExpenseListCoversTheRangeNewestFirst) {
  const std::int64_t other =
      staff::upsert_staff(conn(), nullopt, "Ayten", db::StaffRole::Cashier, "5151", true).id;
  // The last second of yesterday, followed by the first second of today: the two sides of the
  // range's lower bound.
  db::set_clock_unix_seconds(kTodayStart - 1);
  act("save_expense", {{"category", "Dün"}, {"amount_kurus", 100}, {"method", "BANK"}});
  db::set_clock_unix_seconds(kTodayStart);
  act("save_expense", {{"category", "Sabah"}, {"amount_kurus", 200}, {"method", "BANK"}});
  db::set_clock_unix_seconds(kNow);
  run_as(other, "save_expense", {{"category", "Öğle"}, {"amount_kurus", 300}, {"method", "BANK"}});
  // The highest id belongs to the expense just saved, so the newest one is cancelled. It must
  // still be listed, with its flag set.
  act("cancel_expense", {{"id", conn().query_int64("SELECT MAX(id) FROM expenses")}});
  // Points the expense at a staff id this test never creates. The list must keep the row and give
  // a null name, which a plain inner join on staff would fail to do.
  conn().execute("UPDATE expenses SET staff_id = 999 WHERE category = 'Sabah'");

  const json list = act("expenses", {{"start", kToday}, {"end", kToday}});
  // Two rows, not three: the expense from one second before midnight is outside the range.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["category"], "Öğle");
  EXPECT_EQ(list[0]["is_cancelled"], true);
  EXPECT_EQ(list[0]["staff_name"], "Ayten");
  EXPECT_EQ(list[0]["method"], "BANK");
  EXPECT_EQ(list[0]["amount_kurus"], 300);
  // The payload had no note, and the list gives an empty string instead of null.
  EXPECT_EQ(list[0]["note"], "");
  EXPECT_EQ(list[0]["created_at"], kNow);
  EXPECT_EQ(list[1]["category"], "Sabah");
  EXPECT_EQ(list[1]["is_cancelled"], false);
  EXPECT_TRUE(list[1]["staff_name"].is_null());

  const json yesterday = act("expenses", {{"start", "2025-06-14"}, {"end", "2025-06-14"}});
  ASSERT_EQ(yesterday.size(), 1u);
  EXPECT_EQ(yesterday[0]["category"], "Dün");
}

TEST_F(CostingTest, OnlyActiveAdminsAndCashiersReachTheActions) {
  // A large float, so that the CASH saves by the permitted members cannot fail for lack of cash.
  cafe().open_drawer(100000);
  act("save_expense", {{"category", "Kira"}, {"amount_kurus", 100}, {"method", "BANK"}});
  const std::int64_t expense = conn().query_int64("SELECT id FROM expenses");
  // No grant widens the check.
  cafe().grant("WAITER", "stock");
  cafe().grant("WAITER", "reports");
  // An administrator by role but created inactive, so only the activity check can refuse this
  // member.
  const std::int64_t retired =
      staff::upsert_staff(conn(), nullopt, "Eski", db::StaffRole::Admin, "7373", false).id;
  // Valid in every field. If the same payload is refused below, the reason must be the member, and
  // its success at the end of the test confirms that.
  const json save = {{"category", "Kira"}, {"amount_kurus", 100}, {"method", "CASH"}};
  const std::vector<std::pair<const char*, json>> actions = {
      {"save_expense", save},
      {"cancel_expense", {{"id", expense}}},
      {"expenses", json::object()},
      {"profit_report", json::object()},
  };
  struct Who {
    const char* what;
    std::optional<std::int64_t> staff_id;
    ErrorKind kind;
    const char* text;
  };
  // Each entry has its own error kind, so the test tells apart a role without the right, an
  // inactive member, an unknown id and no sign-in at all.
  const std::vector<Who> refused = {
      {"waiter", waiter_, ErrorKind::Denied, "bu işlem için yetkin yok"},
      {"inactive admin", retired, ErrorKind::Inactive, "personel pasif"},
      {"unknown member", 9999, ErrorKind::NotFound, "personel bulunamadı"},
      {"nobody", nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
  };
  const Footprint before = footprint();
  // Every action is tried by every refused member, 4 × 4 = 16 runs, so an action registered
  // without the check would show up under its own trace.
  for (const auto& [action, payload] : actions) {
    for (const Who& who : refused) {
      SCOPED_TRACE(std::string(action) + " by " + who.what);
      EXPECT_DB_ERROR(run_as(who.staff_id, action, payload), who.kind, who.text);
    }
  }
  EXPECT_EQ(footprint(), before);

  // The same actions now succeed for both permitted roles, with each save taking 100 from the open
  // drawer.
  for (const std::int64_t member : {admin_, cashier_}) {
    EXPECT_TRUE(run_as(member, "expenses", json::object()).is_array());
    EXPECT_TRUE(run_as(member, "profit_report", json::object()).is_object());
    EXPECT_EQ(run_as(member, "save_expense", save), nullptr);
  }
  // Kept outside the loop because an expense can be cancelled once; a second member's attempt
  // would be refused as not found.
  EXPECT_EQ(run_as(admin_, "cancel_expense", {{"id", expense}}), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The profit report

// A product sold in the report's cases, with the cost it carries when sold.
struct Sold {
  // Price and cost are per unit, and the price includes VAT. For example {2000, 2, 10, 1500} is
  // two units sold for 4,000 in total at 10% VAT with a total cost of 3,000.
  std::int64_t price_kurus;
  std::int64_t quantity;
  std::int64_t vat_rate;
  std::int64_t cost_kurus;
  bool comp = false;
};

// Builds orders with known prices, rates and costs and reads them back through the report action.
// It inherits the pinned clock, so an order made here closes today unless the test moves the clock
// first.
class ProfitReportTest : public CostingTest {
 protected:
  // A product of its own whose recorded unit cost on new lines is `cost_kurus`. The purchase cost
  // is written straight into the column that purchases keep.
  std::int64_t product(const Sold& sold, const std::string& name) {
    const std::int64_t id = cafe().product(category(), name, sold.price_kurus, sold.vat_rate);
    // The column holds thousandths of a kuruş, so a cost of 1,500 is stored as 1,500,000. It must
    // be set before the product is ordered, because a line keeps the cost it was sold with and
    // later changes do not reach it.
    conn().execute("UPDATE products SET avg_cost_milli = ?1 WHERE id = ?2", sold.cost_kurus * 1000,
                   id);
    return id;
  }
  std::int64_t category() {
    // The category is created on first use and shared by later products; 0 means it does not exist
    // yet.
    if (category_ == 0) category_ = cafe().category("Kâr");
    return category_;
  }
  // One order of the lines, comped and discounted as given, closed by a cash payment in full
  // at the clock's time. Answers the product ids in the order of the lines.
  std::vector<std::int64_t> order(const std::vector<Sold>& lines, std::int64_t discount = 0) {
    std::vector<std::int64_t> products;
    std::vector<testing::LineSpec> specs;
    for (const Sold& sold : lines) {
      // A new product is made for each line, even for equal input, so each line can be checked
      // alone in a report that groups by product. The counter runs across orders: after a one-line
      // order, the next product is "Ürün 2".
      products.push_back(product(sold, "Ürün " + std::to_string(++made_)));
      specs.push_back({products.back(), sold.quantity});
    }
    // The counter has grown by at least one since the previous non-empty order, so the table name
    // is new each time.
    const testing::TableId table = cafe().add_table(cafe().hall, "K" + std::to_string(made_));
    const testing::PlacedOrder placed = cafe().table_order(table, specs);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Comps are made before the discount, so the discount is applied to the total that remains.
      // The index works because placed.lines is in the same order as the specs built above.
      if (lines[k].comp) ops::comp_order_item(conn(), placed.lines[k], "ikram", admin_, nullopt);
    }
    if (discount > 0) ops::apply_discount(conn(), placed.id, discount, "indirim", admin_, nullopt);
    // An open drawer is reused, so several orders, even on different days, can share one session.
    if (!cash::get_cash_status(conn()).session) cafe().open_drawer(100000);
    // Payment is skipped for an order that is already closed at this point, as one with nothing
    // left to pay may be.
    if (cafe().order_status(placed.id) != "CLOSED") cafe().pay_in_full(placed.id);
    last_order_ = placed.id;
    return products;
  }
  json report(const char* start = kToday, const char* end = kToday) {
    return act("profit_report", {{"start", start}, {"end", end}});
  }
  // Returns a reference into the given report, so the report must outlive it. When called on a
  // temporary, the result has to be used or copied within the same statement.
  static const json& product_of(const json& report, std::int64_t id) {
    for (const json& p : report["products"]) {
      if (p["product_id"] == id) return p;
    }
    // Static so that the returned reference stays valid after a miss. The failure is recorded
    // without ending the test at this point.
    static const json none;
    ADD_FAILURE() << "product " << id << " missing from the report";
    return none;
  }
  // The sign picks the kind of row. A cost of 1,200 is written as WASTE with one unit less, and
  // −300 as a COUNT surplus with one unit more. The report adds the costs as they stand, so a
  // surplus lowers the waste.
  void add_adjustment(std::int64_t cost_kurus, std::int64_t at) {
    conn().execute(
        "INSERT INTO stock_adjustments (kind, item_kind, item_id, name, unit, delta, cost_kurus, "
        "reason, created_at) VALUES (?1, 'PRODUCT', 1, 'x', 'adet', ?2, ?3, '', ?4)",
        cost_kurus < 0 ? "COUNT" : "WASTE", cost_kurus < 0 ? 1 : -1, cost_kurus, at);
  }

  std::int64_t category_ = 0;
  int made_ = 0;
  std::int64_t last_order_ = 0;
};

TEST_F(ProfitReportTest, EachSoldLineIsValuedAfterItsDiscountShareAndVat) {
  // The expected figures are for the first line only; the other lines are there to take their
  // share of the discount.
  struct Case {
    const char* what;
    std::vector<Sold> lines;  // the first line is the one checked
    std::int64_t discount;
    std::int64_t sales, cost, quantity;
  };
  const std::vector<Case> cases = {
      // Share floor((1,000 × 4,000 + 5,000) / 10,000) = 400; VAT (36,000 + 55) / 110 = 327.
      {"worked example", {{2000, 2, 10, 1500}, {6000, 1, 10, 100}}, 1000, 3273, 3000, 2},
      // A comp line adds its quantity and cost but no sales, and takes no discount share.
      {"comp line", {{5000, 1, 10, 1000, true}, {3000, 1, 10, 0}}, 300, 0, 1000, 1},
      {"no VAT at rate 0", {{1000, 3, 0, 200}}, 0, 3000, 600, 3},
      // Every line comped: the order's total is 0, so no line gets a share.
      {"all lines comped", {{2000, 1, 10, 500, true}, {1000, 1, 10, 0, true}}, 0, 0, 500, 1},
      // Share floor((1 × 1,500 + 1,500) / 3,000) = 1: an exact half rounds up. VAT
      // (8 × 1,499 + 54) / 108 = 111.
      {"half share rounds up", {{1500, 1, 8, 0}, {1500, 1, 8, 0}}, 1, 1388, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves every order closed so far 400 days back, so that each case finds only its own order in
    // today's report. The total cost check below relies on this.
    conn().execute("UPDATE orders SET closed_at = closed_at - 400 * 86400");
    const std::vector<std::int64_t> products = order(c.lines, c.discount);
    const json result = report();
    const json& checked = product_of(result, products[0]);
    EXPECT_EQ(checked["sales_kurus"], c.sales);
    EXPECT_EQ(checked["cost_kurus"], c.cost);
    EXPECT_EQ(checked["profit_kurus"], c.sales - c.cost);
    EXPECT_EQ(checked["quantity"], c.quantity);
    // Quantities here are above zero, so a total cost of 0 means a unit cost of 0, which is what
    // the flag reports.
    EXPECT_EQ(checked["is_cost_missing"], c.cost == 0);
    std::int64_t cost = 0;
    // Comped lines are included, since their goods were used up even though nothing was paid. In
    // the comp case the total is 1,000 + 0.
    for (const Sold& sold : c.lines) cost += sold.cost_kurus * sold.quantity;
    EXPECT_EQ(result["cost_kurus"], cost);
  }
}

TEST_F(ProfitReportTest, ModifierDeltasAreSoldWithTheirLine) {
  const std::int64_t latte = cafe().seeded_product("Latte");
  // One option of the single-choice group and one of the multiple-choice group.
  const std::vector<std::int64_t> modifiers = {cafe().seeded_modifier("Yulaf Sütü"),
                                               cafe().seeded_modifier("Ekstra Shot")};
  const std::int64_t price =
      conn().query_int64("SELECT price_kurus FROM products WHERE id = ?1", latte);
  const std::int64_t delta =
      conn().query_int64("SELECT SUM(price_delta_kurus) FROM modifiers WHERE id IN (?1, ?2)",
                         modifiers[0], modifiers[1]);
  const std::int64_t rate =
      conn().query_int64("SELECT vat_rate FROM products WHERE id = ?1", latte);
  // With a delta of zero the test would pass even if the report ignored modifiers.
  ASSERT_GT(delta, 0);
  cafe().paid_order(cafe().seeded_table(0), {{latte, 2, nullopt, modifiers}});
  // The deltas are charged for each unit, so they are multiplied by the quantity along with the
  // price.
  const std::int64_t gross = (price + delta) * 2;
  // Takes the VAT out of a price that includes it, rounding halves up. A gross of 1,100 at 10%
  // gives (11,000 + 55) / 110 = 100.
  const std::int64_t vat = (rate * gross + (100 + rate) / 2) / (100 + rate);
  const json result = report();
  EXPECT_EQ(product_of(result, latte)["sales_kurus"], gross - vat);
  // This is the only order of the day, so the period's net sales must equal those of its one
  // product.
  EXPECT_EQ(result["net_sales_kurus"], gross - vat);
}

TEST_F(ProfitReportTest, TheReportPutsSalesAgainstCostWasteAndExpenses) {
  // Yesterday's order, waste and expense stay out of today's report.
  db::set_clock_unix_seconds(kTodayStart - 1);
  // Besides giving yesterday a sale, this opens the drawer that today's cash expense is paid from.
  order({{9000, 1, 10, 100}});
  add_adjustment(5000, kTodayStart - 1);
  act("save_expense", {{"category", "Dün"}, {"amount_kurus", 9000}, {"method", "BANK"}});

  db::set_clock_unix_seconds(kNow);
  // The second product has no cost, which gives the single missing cost expected below.
  const std::vector<std::int64_t> products = order({{2000, 2, 10, 1500}, {6000, 1, 10, 0}}, 1000);
  // Placed on the first second of today, the earliest moment that counts; its twin one second
  // earlier must not.
  add_adjustment(1200, kTodayStart);
  add_adjustment(-300, kNow);
  act("save_expense", {{"category", "Kira"}, {"amount_kurus", 2000}, {"method", "CASH"}});
  act("save_expense", {{"category", "Banka"}, {"amount_kurus", 500}, {"method", "BANK"}});
  act("save_expense", {{"category", "Yanlış"}, {"amount_kurus", 700}, {"method", "BANK"}});
  // Cancels the 700 just saved, leaving 2,000 + 500 = 2,500 of expenses. The method makes no
  // difference: cash and bank both count.
  act("cancel_expense", {{"id", conn().query_int64("SELECT MAX(id) FROM expenses")}});

  // The VAT breakdown spreads the discount 400 / 600 and nets 3,273 + 4,909.
  json result = report();
  EXPECT_EQ(result["start"], kToday);
  EXPECT_EQ(result["end"], kToday);
  EXPECT_EQ(result["net_sales_kurus"], 8182);
  EXPECT_EQ(result["cost_kurus"], 3000);
  EXPECT_EQ(result["gross_profit_kurus"], 5182);
  // 1,200 of waste less the 300 surplus. The 5,000 from yesterday stays out.
  EXPECT_EQ(result["waste_kurus"], 900);
  EXPECT_EQ(result["expense_kurus"], 2500);
  EXPECT_EQ(result["net_profit_kurus"], 5182 - 900 - 2500);
  EXPECT_EQ(result["missing_cost_count"], 1);
  ASSERT_EQ(result["products"].size(), 2u);
  // The second line comes first because its profit is 4,909, against 3,273 − 3,000 = 273 for the
  // first.
  EXPECT_EQ(result["products"][0]["product_id"], products[1]);
  // The 491 is the VAT in 5,400: (54,000 + 55) / 110, rounded down.
  EXPECT_EQ(result["products"][0]["sales_kurus"], 6000 - 600 - 491);
  EXPECT_EQ(result["products"][1]["product_id"], products[0]);
  EXPECT_EQ(result["products"][1]["name"], "Ürün 2");

  // A refund of 1,100 today lowers the net sales by its share without VAT (1,100 − 100), and
  // leaves the products' own sales alone.
  const std::int64_t payment =
      conn().query_int64("SELECT id FROM payments WHERE order_id = ?1", last_order_);
  refund::refund_payment(conn(), payment, 1100, "iade", admin_, nullopt);
  result = report();
  EXPECT_EQ(result["net_sales_kurus"], 8182 - 1000);
  EXPECT_EQ(result["gross_profit_kurus"], 8182 - 1000 - 3000);
  EXPECT_EQ(result["net_profit_kurus"], 8182 - 1000 - 3000 - 900 - 2500);
  EXPECT_EQ(product_of(result, products[0])["sales_kurus"], 3273);

  // A surplus larger than the waste makes the waste negative.
  add_adjustment(-2000, kNow);
  // The 900 from before less the new surplus of 2,000. The figure is not held at zero.
  EXPECT_EQ(report()["waste_kurus"], -1100);
}

TEST_F(ProfitReportTest, AnEmptyPeriodGivesZeros) {
  db::set_clock_unix_seconds(kTodayStart - 10);
  order({{2000, 1, 10, 100}});
  db::set_clock_unix_seconds(kNow);
  const json result = report();
  // The keys must be present and hold 0 even when no row matches, so a reader need not handle
  // null.
  for (const char* key : {"net_sales_kurus", "cost_kurus", "gross_profit_kurus", "waste_kurus",
                          "expense_kurus", "net_profit_kurus", "missing_cost_count"}) {
    EXPECT_EQ(result[key], 0) << key;
  }
  EXPECT_EQ(result["products"], json::array());
}

TEST_F(ProfitReportTest, OnlyOrdersClosedInsideTheRangeCount) {
  // Opened yesterday, closed at the first second of today: counted. Closed at the first second of
  // tomorrow: not.
  db::set_clock_unix_seconds(kTodayStart - 3600);
  // The order is opened an hour before midnight, which shows that the opening time plays no part
  // in the choice.
  const std::int64_t counted =
      cafe().table_order(cafe().seeded_table(0), {{product({1100, 1, 10, 100}, "Sınır"), 1}}).id;
  const std::int64_t late =
      cafe().table_order(cafe().seeded_table(1), {{product({2200, 1, 10, 100}, "Geç"), 1}}).id;
  cafe().open_drawer(0);
  db::set_clock_unix_seconds(kTodayStart);
  cafe().pay_in_full(counted);
  // Exactly the upper bound of today's range. The range is half-open, so this second already
  // belongs to the next day.
  db::set_clock_unix_seconds(kTodayStart + kDay);
  cafe().pay_in_full(late);
  const json result = report();
  ASSERT_EQ(result["products"].size(), 1u);
  EXPECT_EQ(result["products"][0]["name"], "Sınır");
  EXPECT_EQ(result["net_sales_kurus"], 1000);
  // Both end dates are covered in full, so 2,200 less 200 of VAT joins the 1,000.
  EXPECT_EQ(report("2025-06-15", "2025-06-16")["net_sales_kurus"], 3000);
}

TEST_F(ProfitReportTest, ProductsRankByProfitAndEqualProfitsKeepTheirIdOrder) {
  // Each sells for 1,000 without VAT.
  const std::vector<std::int64_t> p =
      order({{1100, 1, 10, 900}, {1100, 1, 10, 900}, {1100, 1, 10, 2000}, {1100, 1, 10, 0}});
  const json products = report()["products"];
  ASSERT_EQ(products.size(), 4u);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {p[3], 1000}, {p[0], 100}, {p[1], 100}, {p[2], -1000}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(products[k]["product_id"], expected[k].first) << k;
    EXPECT_EQ(products[k]["profit_kurus"], expected[k].second) << k;
  }
}

TEST_F(ProfitReportTest, AProductSoldOnceWithoutCostIsFlaggedOnce) {
  // One product starts without a cost and the other with one. The two updates swap this for later
  // sales, so each product ends with some lines that have a cost and some that have none.
  const std::vector<std::int64_t> p = order({{1100, 1, 10, 0}, {1100, 1, 10, 50}});
  conn().execute("UPDATE products SET avg_cost_milli = 400000 WHERE id = ?1", p[0]);
  conn().execute("UPDATE products SET avg_cost_milli = 0 WHERE id = ?1", p[1]);
  cafe().paid_order(cafe().seeded_table(0), {{p[0], 1}, {p[1], 1}});
  cafe().paid_order(cafe().seeded_table(1), {{p[0], 2}});
  const json result = report();
  // Counts products, not lines, and one line without a cost is enough to flag a product even if
  // its other lines have one.
  EXPECT_EQ(result["missing_cost_count"], 2);
  EXPECT_EQ(product_of(result, p[0])["is_cost_missing"], true);
  // The first line adds nothing, then 1 and 2 units at 400 add 400 + 800. Each line keeps its own
  // cost; the present average is not applied to earlier sales.
  EXPECT_EQ(product_of(result, p[0])["cost_kurus"], 1200);
  EXPECT_EQ(product_of(result, p[0])["quantity"], 4);
  EXPECT_EQ(product_of(result, p[1])["cost_kurus"], 50);

  // The report writes nothing: the file is unchanged as another connection sees it.
  const std::int64_t version = conn().query_int64("PRAGMA data_version");
  report();
  EXPECT_EQ(conn().query_int64("PRAGMA data_version"), version);
}

TEST_F(ProfitReportTest, AProductIsNamedAfterItsLineInTheLastClosedOrder) {
  // The first order takes the product's first line but closes last; each line keeps the name it
  // was sold under.
  const std::int64_t tea = product({1000, 1, 10, 100}, "Çay");
  const testing::PlacedOrder early = cafe().table_order(cafe().seeded_table(0), {{tea, 1}});
  const testing::PlacedOrder late = cafe().table_order(cafe().seeded_table(1), {{tea, 1}});
  // Changes the name on the line only. The product and the other line remain "Çay", so the report
  // can give the new name only by reading it from this line.
  conn().execute("UPDATE order_items SET product_name = 'Demli Çay' WHERE id = ?1", early.lines[0]);
  cafe().open_drawer(0);
  cafe().pay_in_full(late.id);
  // One minute later, so the order placed first is the last to close. A report that took the name
  // from the highest line or order id would answer "Çay".
  db::set_clock_unix_seconds(kNow + 60);
  cafe().pay_in_full(early.id);
  // Copied on purpose, since the report is a temporary that is gone after this statement.
  const json sold = product_of(report(), tea);
  EXPECT_EQ(sold["name"], "Demli Çay");
  EXPECT_EQ(sold["quantity"], 2);
}

// The report's figures worked out line by line as the report's rule reads, with one query per
// order, per line and per line's modifiers: the net sales from the breakdown of each order, the
// sold lines of the orders closed in the range in closing time, order and line order.
json plain_profit_figures(db::Connection& c, std::int64_t from, std::int64_t to) {
  // C++ division drops the fraction towards zero, so the quotient is lowered by one when the signs
  // differ and something remains: −7 / 2 gives −4. The divisor must not be zero.
  const auto floor_div = [](std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
  };
  struct Product {
    std::string name;
    std::int64_t quantity = 0, sales = 0, cost = 0;
    bool missing = false;
  };
  // Keyed by product id, so walking the map gives ascending ids; the ranking below depends on that
  // for ties.
  std::map<std::int64_t, Product> products;
  std::int64_t cost = 0;
  struct Order {
    std::int64_t id, total, discount;
  };
  std::vector<Order> orders;
  // The half-open range and the sort matter as much as the filter: orders must come in closing
  // order, with the id settling ties, for the last name to be the right one.
  c.for_each_row(
      "SELECT id, total_kurus, discount_kurus FROM orders\n"
      "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2 ORDER BY closed_at, id",
      [&](const db::Statement& row) {
        orders.push_back({row.int64(0), row.int64(1), row.int64(2)});
      },
      from, to);
  for (const Order& order : orders) {
    c.for_each_row(
        "SELECT id, product_id, product_name, quantity, unit_price_kurus, vat_rate, is_comp,\n"
        "  unit_cost_kurus\n"
        "FROM order_items WHERE order_id = ?1 AND status != 'VOID' ORDER BY id",
        [&](const db::Statement& row) {
          // A line without modifiers has no rows to sum, and COALESCE turns that NULL into 0.
          const std::int64_t deltas = c.query_int64(
              "SELECT COALESCE(SUM(price_delta_kurus), 0) FROM order_item_modifiers\n"
              "WHERE order_item_id = ?1",
              row.int64(0));
          const std::int64_t quantity = row.int64(3);
          const std::int64_t rate = row.int64(5);
          // A comped line counts as 0 in sales, but its quantity and cost are still added further
          // down.
          const std::int64_t line = row.int64(6) == 1 ? 0 : (row.int64(4) + deltas) * quantity;
          // The order total is the one before the discount, and adding half of it rounds halves
          // up. With a discount of 1,000, a line of 4,000 and a total of 10,000 the share is 400.
          // A total of zero is caught first, since it would be a division by zero.
          const std::int64_t share =
              order.total <= 0 ? 0
                               : floor_div(order.discount * line + order.total / 2, order.total);
          const std::int64_t after = line - share;
          const std::int64_t vat =
              after <= 0 || rate <= 0 ? 0 : (rate * after + (100 + rate) / 2) / (100 + rate);
          const std::int64_t line_cost = row.int64(7) * quantity;
          Product& product = products[row.int64(1)];
          // Each row overwrites the name, so the last one in closing order stays.
          product.name = row.text(2);
          product.quantity += quantity;
          product.sales += after - vat;
          product.cost += line_cost;
          // Once set, the flag is not cleared by later lines that do have a cost.
          if (row.int64(7) == 0) product.missing = true;
          cost += line_cost;
        },
        order.id);
  }
  // Net sales are not the sum of the products' sales. They come from the VAT breakdown, which
  // refunds lower while the product figures stay as sold, so they must be worked out separately.
  std::int64_t net_sales = 0;
  for (const db::VatLine& line : testing::plain_period_breakdown(c, from, to)) {
    net_sales += line.net_kurus;
  }
  std::vector<std::pair<std::int64_t, const Product*>> ranked;
  std::int64_t missing = 0;
  for (const auto& [id, product] : products) {
    // The pointers stay valid because the map is not changed after this point.
    ranked.push_back({id, &product});
    missing += product.missing;
  }
  // Only the profit is compared. The list starts in id order and the sort is stable, so products
  // with equal profit keep that order; an unstable sort could make the comparison with the report
  // fail at random.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second->sales - a.second->cost > b.second->sales - b.second->cost;
  });
  json listed = json::array();
  for (const auto& [id, product] : ranked) {
    listed.push_back({{"product_id", id},
                      {"name", product->name},
                      {"quantity", product->quantity},
                      {"sales_kurus", product->sales},
                      {"cost_kurus", product->cost},
                      {"profit_kurus", product->sales - product->cost},
                      {"is_cost_missing", product->missing}});
  }
  return {{"net_sales_kurus", net_sales},
          {"cost_kurus", cost},
          {"gross_profit_kurus", net_sales - cost},
          {"missing_cost_count", missing},
          {"products", listed}};
}

TEST_F(ProfitReportTest, TheReportEqualsItsRuleWorkedOutLineByLineOnMixedHistory) {
  testing::write_mixed_sales(conn(), 11, kTodayStart - 9 * kDay, 10, 500);
  struct Range {
    const char* start;
    const char* end;
    std::int64_t from;
    std::int64_t to;
  };
  // Each pair of dates must name the same period as its seconds, with `to` at the midnight after
  // the end date: 2025-06-09 is six days before today, so it runs from −6 to −5 days. The last
  // range ends at the moment the written sales begin.
  const Range ranges[] = {
      {"2025-06-06", kToday, kTodayStart - 9 * kDay, kTodayStart + kDay},
      {"2025-06-09", "2025-06-09", kTodayStart - 6 * kDay, kTodayStart - 5 * kDay},
      {"2025-06-10", "2025-06-12", kTodayStart - 5 * kDay, kTodayStart - 2 * kDay},
      {"2025-06-01", "2025-06-05", kTodayStart - 14 * kDay, kTodayStart - 9 * kDay},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.start);
    const json plain = plain_profit_figures(conn(), r.from, r.to);
    json got = report(r.start, r.end);
    // These keys are not worked out by the plain version, so they are removed to let the rest be
    // compared as a whole, product order included.
    for (const char* key : {"start", "end", "waste_kurus", "expense_kurus", "net_profit_kurus"}) {
      got.erase(key);
    }
    EXPECT_EQ(got, plain);
  }
  // Guards against an empty comparison: two reports without products would also be equal.
  EXPECT_GE(plain_profit_figures(conn(), ranges[0].from, ranges[0].to)["products"].size(), 7u);
}

TEST_F(ProfitReportTest, AnOverflowOfTheBreakdownWinsOverOneOfTheSoldLines) {
  // Amounts no operation accepts, written straight into the lines: the report's own overflow is
  // on the order closed first, the breakdown's on the one closed after it, and the breakdown's
  // text is the one given, as the net sales come before the sold lines.
  struct Case {
    const char* what;
    const char* day;
    bool breakdown_overflows;
    ErrorKind kind;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"only the line cost overflows", "2025-06-15", false, ErrorKind::InvalidInput, "tutar taştı"},
      {"the breakdown overflows later in the read", "2025-06-16", true, ErrorKind::InvalidInput,
       "satır tutarı taştı"},
  };
  // This is 2^62, so two units give 2^63, one more than a 64-bit signed number can hold. The value
  // itself fits the column, and only the multiplication by the quantity overflows.
  constexpr std::int64_t kTooBig = std::numeric_limits<std::int64_t>::max() / 2 + 1;
  // Moves on by a day per case, matching the `day` fields, so that the overflowing rows of the
  // first case lie outside the second one's range.
  std::int64_t at = kNow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::set_clock_unix_seconds(at);
    const std::vector<std::int64_t> first = order({{1000, 2, 10, 100}});
    // Changed after the order is paid, so that the order and cash operations work on normal
    // amounts and only the report meets the large one.
    conn().execute("UPDATE order_items SET unit_cost_kurus = ?1 WHERE product_id = ?2", kTooBig,
                   first[0]);
    // The second order closes a minute later and so is read after the first. Reading order alone
    // would therefore give the line cost's error.
    db::set_clock_unix_seconds(at + 60);
    const std::vector<std::int64_t> second = order({{1000, 2, 10, 100}});
    if (c.breakdown_overflows) {
      conn().execute("UPDATE order_items SET unit_price_kurus = ?1 WHERE product_id = ?2", kTooBig,
                     second[0]);
    }
    EXPECT_DB_ERROR(report(c.day, c.day), c.kind, c.text);
    at += kDay;
  }
}

// A year ending today, the longest period the report is read in slices for.
constexpr const char* kYearStart = "2024-06-15";
// Must stay the local midnight that begins kYearStart: 2024-06-15 is 365 days before today.
constexpr std::int64_t kYearFrom = kTodayStart - 365 * kDay;
// The end is exclusive and today is included, so the range spans 366 days.
constexpr std::int64_t kYearTo = kTodayStart + kDay;

// Whether a report over the year, run as the action runs it, is read in slices on this machine.
bool year_read_in_slices(db::Connection& c) {
  // The number of shares is asked for inside a write scope so that it is worked out under the same
  // conditions as in the action.
  db::WriteScope scope(c);
  return vat::period_read_shares(c, kYearFrom, kYearTo) > 1;
}

TEST_F(ProfitReportTest, AYearReadInSlicesEqualsTheRuleWorkedOutLineByLine) {
  // The sales start at the beginning of the year range, and 366 is its length in days.
  testing::write_many_sales(conn(), kYearFrom, 366, 3000);
  // Several products, each line under a name of its own, and order totals for the discounts to
  // be shared against.
  conn().execute(
      "WITH p AS (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 AS n FROM products)\n"
      "UPDATE order_items SET product_name = 'Ürün ' || id,\n"
      "  product_id = (SELECT p.id FROM p WHERE p.n = order_items.id % 7)");
  // Two orders in three get a total between 4,000 and 6,999, unrelated to their lines. That does
  // no harm, as both sides of the comparison share the discount by the same stored total.
  conn().execute("UPDATE orders SET total_kurus = 4000 + id % 3000 WHERE id % 3 != 0");
  // With a single hardware thread, or an unknown count reported as 0, slicing is not demanded.
  // Elsewhere the assertion stops the test from passing on an undivided read.
  if (std::thread::hardware_concurrency() > 1) {
    ASSERT_TRUE(year_read_in_slices(conn()));
  }

  json got = report(kYearStart, kToday);
  for (const char* key : {"start", "end", "waste_kurus", "expense_kurus", "net_profit_kurus"}) {
    got.erase(key);
  }
  const json plain = plain_profit_figures(conn(), kYearFrom, kYearTo);
  EXPECT_EQ(got, plain);
  // The ids were spread by remainder of 7, so seven products must appear, whichever slice their
  // lines fell in.
  EXPECT_EQ(plain["products"].size(), 7u);
}

TEST_F(ProfitReportTest, ARunningSumOfAYearPastTheRangeFailsThoughLaterLinesBringItBack) {
  // Line costs no purchase gives, written straight into the lines of one product sold on three
  // days: the first in the first slice of the year, the two others in one later slice. The sums
  // are made line by line in closing order, so a running sum that passes the 64-bit range fails
  // even when a later line would bring the total back into it.
  constexpr std::int64_t kHuge = 5'000'000'000'000'000'000;
  struct Case {
    const char* what;
    std::vector<std::int64_t> costs;  // of the lines on days 10, 200 and 200 two hours later
    std::optional<ErrorKind> kind;
    const char* text;  // nullptr: the report is made
  };
  // Two costs of 5 × 10^18 add up to 10^19, beyond the limit of about 9.22 × 10^18. In the first
  // case the later slice sums to 0 and the grand total fits, so adding slice totals alone would
  // miss the overflow; the running sum inside the slice has to be judged from where the earlier
  // slice ended.
  const std::vector<Case> cases = {
      {"past the top, then back", {kHuge, kHuge, -kHuge}, ErrorKind::InvalidInput, "tutar taştı"},
      {"past the bottom, then back",
       {-kHuge, -kHuge, kHuge},
       ErrorKind::InvalidInput,
       "tutar taştı"},
      {"back before the top", {kHuge, -kHuge, kHuge}, std::nullopt, nullptr},
      {"back before the bottom", {-kHuge, kHuge, -kHuge}, std::nullopt, nullptr},
  };
  const std::int64_t tea = product({1000, 1, 10, 100}, "Çay");
  cafe().open_drawer(0);
  const std::int64_t days[] = {10, 200, 200};
  std::vector<std::int64_t> lines;
  for (std::size_t k = 0; k < 3; ++k) {
    // Sets the times to 10:00, 12:00 and 14:00 local for the three sales. The two on day 200 are
    // hours apart, which fixes their closing order.
    db::set_clock_unix_seconds(kYearFrom + days[k] * kDay + 36000 + static_cast<int>(k) * 7200);
    // Each order has its own table and one unit, so the unit cost written later is also the cost
    // of the whole line.
    lines.push_back(
        cafe().paid_order(cafe().seeded_table(static_cast<int>(k)), {{tea, 1}}).lines[0]);
  }
  db::set_clock_unix_seconds(kNow);
  if (std::thread::hardware_concurrency() > 1) {
    ASSERT_TRUE(year_read_in_slices(conn()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t k = 0; k < 3; ++k) {
      // The same three lines are reused and all their costs are overwritten, so nothing carries
      // over from the case before.
      conn().execute("UPDATE order_items SET unit_cost_kurus = ?1 WHERE id = ?2", c.costs[k],
                     lines[k]);
    }
    if (c.text != nullptr) {
      // Reading `kind` is valid here because every case with a text also has a kind.
      EXPECT_DB_ERROR(report(kYearStart, kToday), *c.kind, c.text);
      continue;
    }
    const json result = report(kYearStart, kToday);
    // The costs are added from left to right, as the report does it. Only the cases that stay in
    // range get here, so this sum cannot overflow either.
    EXPECT_EQ(result["cost_kurus"], c.costs[0] + c.costs[1] + c.costs[2]);
    EXPECT_EQ(product_of(result, tea)["cost_kurus"], c.costs[0] + c.costs[1] + c.costs[2]);
    EXPECT_EQ(product_of(result, tea)["quantity"], 3);
  }
}

}  // namespace
}  // namespace zelvorin
