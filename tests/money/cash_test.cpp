// The cash drawer: opening with a float, the expected cash and what enters it, cash moves and
// their limits, closing with the counted cash, the rights of the drawer, the moves list and the
// guard that payments and refunds ask before money changes hands.

#include "money/cash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/records/record.hpp"
#include "core/transaction.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

constexpr std::int64_t kNow = 1'750'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// An id that no staff row is expected to have, for the cases that must answer "personel
// bulunamadı" rather than a missing right.
constexpr std::int64_t kUnknownStaff = 999'999;

// Most tests call the cash functions directly with a staff id, without a login or an action table.
// The fixture fixes the clock and makes one takeaway order, to which every payment and refund
// written by hand is attached.
class CashTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    cashier_ = cafe().cashier.id;
    waiter_ = cafe().waiter.id;
    admin_ = cafe().admin.id;
    order_ = cafe().takeaway();
  }

  // Expects an open drawer. On a closed one it records a failure and goes on with -1, so the
  // caller's comparison does not read an empty optional. A negative result by itself is no error:
  // refunds can bring one about.
  std::int64_t expected() {
    const db::CashStatus status = cash::get_cash_status(conn());
    EXPECT_TRUE(status.expected_cash_kurus.has_value());
    return status.expected_cash_kurus.value_or(-1);
  }
  // Relies on the rule that at most one session is open at a time, which OpeningWithAFloat checks.
  std::int64_t open_session_id() {
    return conn().query_int64("SELECT id FROM cash_sessions WHERE status = 'OPEN'");
  }
  // A payment row as the payment code stores it; the drawer reads only method, amount and time.
  // Written by hand: the tests place payments at the seconds around a drawer's opening and after
  // its close, when no drawer is open and the payment operation refuses.
  std::int64_t payment(const char* method, std::int64_t amount, std::int64_t at,
                       std::int64_t tendered = 0) {
    conn().execute(
        "INSERT INTO payments (order_id, amount_kurus, method, created_at, tendered_kurus)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        order_, amount, method, at, tendered == 0 ? amount : tendered);
    return conn().last_insert_rowid();
  }
  void refund(const char* method, std::int64_t amount, std::int64_t session_id) {
    // A refund row needs a payment to point at. This one is by card and lies before the drawer's
    // opening, so it cannot change the expected cash, and only the refund itself is measured.
    const std::int64_t paid = payment("CARD", 1, kNow - 1000);
    conn().execute(
        "INSERT INTO refunds (payment_id, order_id, session_id, amount_kurus, method, reason,\n"
        "  created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, 'iade', ?6)",
        paid, order_, session_id, amount, method, kNow);
  }
  // Goes straight to the shared writer instead of record_cash_move, so tests can check that its
  // own rules hold too. The writer runs inside a write scope that the caller has to open.
  void insert_move(const char* kind, std::int64_t amount) {
    db::in_write_scope(conn(), [&](db::Connection& c) {
      cash::insert_cash_move(c, kind, amount, "gider", cashier_);
    });
  }
  std::int64_t rows(const char* count_sql) { return conn().query_int64(count_sql); }
  // The details text of the newest audit row of the action, checking the columns every drawer
  // row shares: the session as entity, the actor, and never an approver.
  std::string audit_details(const char* action, std::int64_t session_id,
                            std::optional<std::int64_t> staff, std::int64_t at = kNow) {
    auto stmt = conn().prepare(
        "SELECT entity_type, entity_id, details, staff_id, approved_by_staff_id, created_at\n"
        "FROM audit_logs WHERE action = ?1 ORDER BY id DESC LIMIT 1");
    // Parameters are numbered from 1 and result columns from 0, so the checks below use one less
    // than the position in the SELECT. The newest row is found by id because rows written under
    // the fixed clock share their time.
    stmt.bind(1, std::string(action));
    if (!stmt.step()) {
      ADD_FAILURE() << "no audit row " << action;
      return "";
    }
    EXPECT_EQ(stmt.text(0), "cash_session");
    EXPECT_EQ(stmt.int64(1), session_id);
    EXPECT_EQ(stmt.opt_int64(3), staff);
    EXPECT_TRUE(stmt.is_null(4));
    EXPECT_EQ(stmt.int64(5), at);
    return stmt.text(2);
  }

  std::int64_t cashier_ = 0;
  std::int64_t waiter_ = 0;
  std::int64_t admin_ = 0;
  std::int64_t order_ = 0;
};

// Reading a closed drawer is no error: the status has nulls and the moves list is empty.
// Everything that would change it is refused, by the public operation as well as by the shared
// writer.
TEST_F(CashTest, ClosedDrawerAnswersNullsAndRefusesEveryMove) {
  const db::CashStatus status = cash::get_cash_status(conn());
  EXPECT_FALSE(status.session.has_value());
  EXPECT_FALSE(status.expected_cash_kurus.has_value());
  // The keys must stay in the JSON with null as their value. A client can then tell a closed
  // drawer from an answer that lacks the field.
  EXPECT_EQ(db::json_text(db::to_typed_json(status)),
            R"({"session":null,"expected_cash_kurus":null,"new_device_login_closed":false})");
  EXPECT_TRUE(cash::get_cash_moves(conn(), 10, cashier_).empty());
  EXPECT_FALSE(cash::current_session(conn()).has_value());

  EXPECT_DB_ERROR(cash::record_cash_move(conn(), "IN", 100, "bozuk para", cashier_),
                  ErrorKind::RuleRefused, "açık kasa yok");
  EXPECT_DB_ERROR(cash::close_cash_session(conn(), 0, cashier_), ErrorKind::RuleRefused,
                  "açık kasa yok");
  EXPECT_DB_ERROR(insert_move("IN", 100), ErrorKind::RuleRefused, "açık kasa yok");
  // No session has been opened in this test, so the id 1 finds nothing.
  EXPECT_DB_ERROR(cash::load_session(conn(), 1), ErrorKind::NotFound, "kasa oturumu bulunamadı");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_moves"), 0);
}

TEST_F(CashTest, GuardNeedsAnOpenDrawerOnlyWhenSomeoneActs) {
  // The flag says whether someone is acting. With false the guard lets a closed drawer pass, and
  // with true it passes only while a session is open.
  EXPECT_DB_ERROR(cash::require_open_session(conn(), true), ErrorKind::RuleRefused,
                  "kasa kapalı, önce kasayı aç");
  EXPECT_NO_THROW(cash::require_open_session(conn(), false));
  cash::open_cash_session(conn(), 0, cashier_);
  EXPECT_NO_THROW(cash::require_open_session(conn(), true));
}

TEST_F(CashTest, RightsOfTheDrawer) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> staff;
    ErrorKind kind;
    const char* error;
  };
  // A missing member and a waiter get the same refusal, while an id without a staff row is
  // reported as not found. The same table is run against a closed and then an open drawer.
  const Case cases[] = {
      {"nobody", std::nullopt, ErrorKind::Denied, "kasa için yetkin yok"},
      {"waiter", waiter_, ErrorKind::Denied, "kasa için yetkin yok"},
      {"unknown id", kUnknownStaff, ErrorKind::NotFound, "personel bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(cash::open_cash_session(conn(), 100, c.staff), c.kind, c.error);
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_sessions"), 0);

  // Opened by the admin, which shows that this role has the right too. From here on a refusal
  // cannot be caused by a closed drawer.
  cash::open_cash_session(conn(), 100, admin_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(cash::record_cash_move(conn(), "IN", 100, "bozuk para", c.staff), c.kind,
                    c.error);
    EXPECT_DB_ERROR(cash::get_cash_moves(conn(), 10, c.staff), c.kind, c.error);
    EXPECT_DB_ERROR(cash::close_cash_session(conn(), 100, c.staff), c.kind, c.error);
  }
  // The rights come before the checks of the values.
  EXPECT_DB_ERROR(cash::record_cash_move(conn(), "BAŞKA", 0, "", waiter_), ErrorKind::Denied,
                  "kasa için yetkin yok");
  EXPECT_DB_ERROR(cash::get_cash_moves(conn(), 0, waiter_), ErrorKind::Denied,
                  "kasa için yetkin yok");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_moves"), 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_sessions WHERE status = 'OPEN'"), 1);
  // Every role reads the status.
  EXPECT_EQ(expected(), 100);
}

TEST_F(CashTest, OpeningWithAFloat) {
  // A negative float is refused before anyone's rights are looked at.
  EXPECT_DB_ERROR(cash::open_cash_session(conn(), -1, std::nullopt), ErrorKind::InvalidInput,
                  "açılış tutarı negatif olamaz");
  EXPECT_DB_ERROR(cash::open_cash_session(conn(), -1, cashier_), ErrorKind::InvalidInput,
                  "açılış tutarı negatif olamaz");

  // Zero is a valid float; only values below it are refused.
  const db::CashStatus status = cash::open_cash_session(conn(), 0, cashier_);
  ASSERT_TRUE(status.session.has_value());
  const db::CashSession& session = *status.session;
  EXPECT_EQ(session.status, db::CashSessionStatus::Open);
  EXPECT_EQ(session.opened_at, kNow);
  EXPECT_EQ(session.opening_float_kurus, 0);
  EXPECT_EQ(session.opened_by_staff_id, cashier_);
  // Each operand asks whether the optional holds a value, so even a stored 0 would fail here.
  // Until the close these columns must be empty, not zero.
  EXPECT_FALSE(session.closed_at || session.counted_cash_kurus || session.expected_cash_kurus ||
               session.difference_kurus || session.closed_by_staff_id);
  EXPECT_EQ(status.expected_cash_kurus, 0);
  EXPECT_EQ(audit_details("CASH_OPENED", session.id, cashier_),
            R"({"opening_float_kurus":0,"staff_id":)" + std::to_string(cashier_) + "}");

  // Another member with the right cannot open a second session either. The counts below show that
  // the refused attempt left neither a session nor an audit row.
  EXPECT_DB_ERROR(cash::open_cash_session(conn(), 500, admin_), ErrorKind::RuleRefused,
                  "kasa zaten açık");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_sessions"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_logs WHERE action = 'CASH_OPENED'"), 1);
}

TEST_F(CashTest, ExpectedCashCountsWhatEnteredAndLeftTheDrawer) {
  // A cash refund of an earlier session stays with that session.
  cash::open_cash_session(conn(), 0, cashier_);
  const std::int64_t earlier = open_session_id();
  // Closed before the next opening, because a second open session would be refused. Its id is kept
  // for a refund that is entered later.
  cash::close_cash_session(conn(), 0, cashier_);

  // The second session opens 100 seconds later, which leaves room to place payments just before
  // and exactly at its opening.
  db::set_clock_unix_seconds(kNow + 100);
  cash::open_cash_session(conn(), 10'000, cashier_);
  const std::int64_t session = open_session_id();
  // Booked on the closed session while the new one is open. The expected cash stays at the float
  // of 10'000.
  refund("CASH", 50, earlier);
  EXPECT_EQ(expected(), 10'000);

  struct Step {
    const char* what;
    std::function<void()> act;
    std::int64_t expected;
  };
  // The steps build on each other, so each expected value includes the ones before and the order
  // matters. The opening second itself counts: 10'000 + 400 + 500 is 10'900, then + 2'000 - 1'500
  // gives 11'400, and the cash refund of 200 leaves 11'200. Card rows leave the sum alone.
  const std::vector<Step> steps = {
      {"cash paid a second before the opening", [&] { payment("CASH", 300, kNow + 99); }, 10'000},
      {"cash paid in the second of the opening", [&] { payment("CASH", 400, kNow + 100); }, 10'400},
      {"only the paid amount, never the tendered cash",
       [&] { payment("CASH", 500, kNow + 150, 800); }, 10'900},
      {"card payment", [&] { payment("CARD", 700, kNow + 150); }, 10'900},
      {"cash move in", [&] { insert_move("IN", 2'000); }, 12'900},
      {"cash move out", [&] { insert_move("OUT", 1'500); }, 11'400},
      {"cash refund of the session", [&] { refund("CASH", 200, session); }, 11'200},
      {"card refund of the session", [&] { refund("CARD", 100, session); }, 11'200},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(expected(), step.expected);
  }
  ASSERT_TRUE(cash::current_session(conn()).has_value());
  // Computing the amount for the session directly must agree with what the status reports.
  EXPECT_EQ(cash::expected_cash(conn(), *cash::current_session(conn())), 11'200);
}

TEST_F(CashTest, OutMayEmptyTheDrawerButNeverGoBelowZero) {
  cash::open_cash_session(conn(), 1'000, cashier_);
  // Paid in the opening second, so it counts, and the drawer is expected to hold 1'000 + 500 =
  // 1'500.
  payment("CASH", 500, kNow);
  EXPECT_DB_ERROR(cash::record_cash_move(conn(), "OUT", 1'501, "banka", cashier_),
                  ErrorKind::RuleRefused, "çıkış beklenen nakdi aşamaz");
  // The same limit holds for the shared writer, so code that books a move without record_cash_move
  // cannot overdraw the drawer either.
  EXPECT_DB_ERROR(insert_move("OUT", 1'501), ErrorKind::RuleRefused, "çıkış beklenen nakdi aşamaz");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_moves"), 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_logs WHERE action = 'CASH_OUT'"), 0);

  // Taking out exactly the expected amount is allowed and leaves 0. After that even a single kuruş
  // is too much.
  EXPECT_EQ(cash::record_cash_move(conn(), "OUT", 1'500, "banka", cashier_).expected_cash_kurus, 0);
  EXPECT_DB_ERROR(insert_move("OUT", 1), ErrorKind::RuleRefused, "çıkış beklenen nakdi aşamaz");
  // Money put in has no upper limit.
  EXPECT_EQ(cash::record_cash_move(conn(), "IN", 100'000'000'000, "sermaye", cashier_)
                .expected_cash_kurus,
            100'000'000'000);
}

TEST_F(CashTest, RecordingAMoveByHand) {
  cash::open_cash_session(conn(), 1'000, cashier_);
  const std::int64_t session = open_session_id();
  std::string turkish80;
  // Each ş takes two bytes in UTF-8, so this text is 80 characters but 160 bytes long. It is
  // accepted, and one more is refused: the limit counts characters, not bytes.
  for (int i = 0; i < 80; ++i) turkish80 += "ş";

  struct Case {
    const char* kind;
    std::int64_t amount;
    std::string reason;
    std::optional<ErrorKind> error_kind;
    const char* error;  // nullptr: accepted
    const char* stored_kind;
    std::string stored_reason;
  };
  // The kind is trimmed and upper-cased before it is compared, so " out " is stored as OUT. The
  // reason is trimmed too, including the no-break and ideographic spaces, and is checked for
  // emptiness afterwards: a reason of blanks counts as empty. The Turkish word for "in" is no
  // accepted kind.
  const std::vector<Case> cases = {
      {" out ", 10, "  para üstü  ", std::nullopt, nullptr, "OUT", "para üstü"},
      {"in", 20, turkish80, std::nullopt, nullptr, "IN", turkish80},
      {"In\t", 30, "\u00a0bozuk\u3000", std::nullopt, nullptr, "IN", "bozuk"},
      {"GİRİŞ", 10, "x", ErrorKind::InvalidInput, "kasa hareketi giriş veya çıkış olmalı", nullptr,
       ""},
      {"INN", 10, "x", ErrorKind::InvalidInput, "kasa hareketi giriş veya çıkış olmalı", nullptr,
       ""},
      {"", 10, "x", ErrorKind::InvalidInput, "kasa hareketi giriş veya çıkış olmalı", nullptr, ""},
      {"IN", 0, "x", ErrorKind::InvalidInput, "tutar en az 1 kuruş olmalı", nullptr, ""},
      {"OUT", -5, "x", ErrorKind::InvalidInput, "tutar en az 1 kuruş olmalı", nullptr, ""},
      {"IN", 10, " \t\n ", ErrorKind::InvalidInput, "gerekçe boş olamaz", nullptr, ""},
      {"IN", 10, turkish80 + "ş", ErrorKind::InvalidInput, "gerekçe çok uzun", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + "/" + c.reason);
    const std::int64_t before = rows("SELECT COUNT(*) FROM cash_moves");
    // A refused move must leave the row count as it was. The loop then goes on, since the stored
    // fields of such a case are not filled in.
    if (c.error) {
      EXPECT_DB_ERROR(cash::record_cash_move(conn(), c.kind, c.amount, c.reason, cashier_),
                      *c.error_kind, c.error);
      EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_moves"), before);
      continue;
    }
    cash::record_cash_move(conn(), c.kind, c.amount, c.reason, cashier_);
    // With a limit of 1 the list gives just the newest move, which is the one recorded above.
    const std::vector<db::CashMove> moves = cash::get_cash_moves(conn(), 1, cashier_);
    ASSERT_EQ(moves.size(), 1u);
    const db::CashMove& move = moves.front();
    EXPECT_EQ(move.session_id, session);
    EXPECT_EQ(move.kind, c.stored_kind);
    EXPECT_EQ(move.amount_kurus, c.amount);
    EXPECT_EQ(move.reason, c.stored_reason);
    EXPECT_EQ(move.staff_id, cashier_);
    EXPECT_EQ(move.created_at, kNow);
    const std::string code = std::string("CASH_") + c.stored_kind;
    // Turning the reason into a JSON value lets dump() add the quotes and escapes, so the expected
    // text is correct for any reason in the table. The keys of the details are in alphabetical
    // order.
    nlohmann::json reason_json = c.stored_reason;
    EXPECT_EQ(audit_details(code.c_str(), session, cashier_),
              R"({"amount_kurus":)" + std::to_string(c.amount) + R"(,"move_id":)" +
                  std::to_string(move.id) + R"(,"reason":)" + reason_json.dump() +
                  R"(,"staff_id":)" + std::to_string(cashier_) + "}");
  }
}

// The shared writer accepts a missing actor and asks for no right, whereas record_cash_move denies
// it. Callers of the writer have to settle the rights themselves.
TEST_F(CashTest, SharedWriterStampsAMissingActorAsNull) {
  cash::open_cash_session(conn(), 1'000, cashier_);
  const std::int64_t session = open_session_id();
  db::in_write_scope(conn(), [&](db::Connection& c) {
    cash::insert_cash_move(c, "OUT", 250, "tedarikçi ödemesi", std::nullopt);
  });
  const std::int64_t move = conn().query_int64("SELECT MAX(id) FROM cash_moves");
  // The missing actor has to be NULL in the column and null in the audit details, not 0 or some
  // default member.
  EXPECT_TRUE(conn().query_int64("SELECT staff_id IS NULL FROM cash_moves WHERE id = ?1", move));
  EXPECT_EQ(audit_details("CASH_OUT", session, std::nullopt),
            R"({"amount_kurus":250,"move_id":)" + std::to_string(move) +
                R"(,"reason":"tedarikçi ödemesi","staff_id":null})");
}

TEST_F(CashTest, ClosingWithTheCountedCash) {
  // As with the float, the sign of the amount is checked before the right, so the missing member
  // is not what gets reported.
  EXPECT_DB_ERROR(cash::close_cash_session(conn(), -1, std::nullopt), ErrorKind::InvalidInput,
                  "sayılan nakit negatif olamaz");

  struct Case {
    const char* what;
    std::int64_t counted;
    std::int64_t difference;
  };
  // The difference is counted minus expected, with 1'000 float + 500 cash = 1'500 expected in each
  // round. A count of 1'200 is a shortage of -300, and 1'510 a surplus of 10.
  const Case cases[] = {
      {"count equals expected", 1'500, 0},
      {"shortage", 1'200, -300},
      {"surplus", 1'510, 10},
  };
  std::int64_t clock = kNow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::set_clock_unix_seconds(clock);
    cash::open_cash_session(conn(), 1'000, cashier_);
    const std::int64_t session = open_session_id();
    payment("CASH", 500, clock);
    db::set_clock_unix_seconds(clock + 60);
    // Opened by the cashier and closed by the admin, so the two staff columns cannot be mixed up
    // unnoticed.
    const db::CashSession closed = cash::close_cash_session(conn(), c.counted, admin_);
    EXPECT_EQ(closed.id, session);
    EXPECT_EQ(closed.status, db::CashSessionStatus::Closed);
    EXPECT_EQ(closed.closed_at, clock + 60);
    EXPECT_EQ(closed.counted_cash_kurus, c.counted);
    EXPECT_EQ(closed.expected_cash_kurus, 1'500);
    EXPECT_EQ(closed.difference_kurus, c.difference);
    EXPECT_EQ(closed.opened_by_staff_id, cashier_);
    EXPECT_EQ(closed.closed_by_staff_id, admin_);
    EXPECT_EQ(audit_details("CASH_CLOSED", session, admin_, clock + 60),
              R"({"counted_cash_kurus":)" + std::to_string(c.counted) + R"(,"difference_kurus":)" +
                  std::to_string(c.difference) + R"(,"expected_cash_kurus":1500,"staff_id":)" +
                  std::to_string(admin_) + "}");
    EXPECT_FALSE(cash::get_cash_status(conn()).session.has_value());
    // The fixed amounts stay as they were at the close, whatever is paid afterwards.
    payment("CASH", 999, clock + 61);
    EXPECT_EQ(cash::load_session(conn(), session).expected_cash_kurus, 1'500);
    // The next session opens well after the late payment at clock + 61. Cash payments are counted
    // from the opening time on, so with a smaller gap the 999 would enter the next round's sum.
    clock += 1'000;
  }
}

TEST_F(CashTest, OverflowsFailAndLeaveTheDrawerAsItWas) {
  // The float alone still fits in 64 bits. The payment of 1 kuruş on the next line takes the sum
  // past the largest value, so everything that computes the expected cash must fail instead of
  // wrapping round to a negative amount.
  cash::open_cash_session(conn(), kMax, cashier_);
  payment("CASH", 1, kNow);
  EXPECT_DB_ERROR(cash::get_cash_status(conn()), ErrorKind::InvalidInput, "kasa tutarı taştı");
  EXPECT_DB_ERROR(cash::close_cash_session(conn(), 0, cashier_), ErrorKind::InvalidInput,
                  "kasa tutarı taştı");
  EXPECT_DB_ERROR(cash::record_cash_move(conn(), "IN", 1, "x", cashier_), ErrorKind::InvalidInput,
                  "kasa tutarı taştı");
  // After the three failures the session is still open and no move is stored. A close or a move
  // that fails on the sum leaves nothing half done.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_sessions WHERE status = 'OPEN'"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_moves"), 0);
}

TEST_F(CashTest, DifferenceOverflowKeepsTheSessionOpen) {
  // Cash refunds may take the expected cash below zero; counted − expected can then overflow.
  cash::open_cash_session(conn(), 0, cashier_);
  // The expected cash becomes 0 - kMax, which still fits, so the status can be read. Counting kMax
  // would make the difference kMax - (-kMax), twice the largest value, and only that second
  // subtraction overflows.
  refund("CASH", kMax, open_session_id());
  EXPECT_EQ(expected(), -kMax);
  EXPECT_DB_ERROR(cash::close_cash_session(conn(), kMax, cashier_), ErrorKind::InvalidInput,
                  "kasa farkı taştı");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cash_sessions WHERE status = 'OPEN'"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_logs WHERE action = 'CASH_CLOSED'"), 0);
}

TEST_F(CashTest, MovesListOfTheOpenSessionNewestFirst) {
  // The limit is checked even while the drawer is closed, where a valid limit would give an empty
  // list.
  EXPECT_DB_ERROR(cash::get_cash_moves(conn(), 0, cashier_), ErrorKind::InvalidInput,
                  "kayıt limiti en az 1 olmalı");
  cash::open_cash_session(conn(), 0, cashier_);
  // A move of the first session, which must not show up in the list of the second one opened
  // below.
  insert_move("IN", 5);
  cash::close_cash_session(conn(), 5, cashier_);

  cash::open_cash_session(conn(), 0, cashier_);
  EXPECT_TRUE(cash::get_cash_moves(conn(), 10, cashier_).empty());
  std::vector<std::int64_t> ids;
  // Five more than the list's cap of 80. The clock stands still, so these moves share their time
  // and only the id can tell which is newer.
  for (int i = 1; i <= 85; ++i) {
    insert_move("IN", i);
    ids.push_back(conn().query_int64("SELECT MAX(id) FROM cash_moves"));
  }
  struct Case {
    std::int64_t limit;
    std::size_t count;
  };
  // A limit above 80 is cut to 80 rather than refused, and 80 itself is the last value taken as
  // asked.
  for (const Case c : {Case{500, 80}, Case{81, 80}, Case{80, 80}, Case{3, 3}, Case{1, 1}}) {
    SCOPED_TRACE(c.limit);
    const std::vector<db::CashMove> moves = cash::get_cash_moves(conn(), c.limit, admin_);
    ASSERT_EQ(moves.size(), c.count);
    for (std::size_t i = 0; i < moves.size(); ++i) {
      // The ids were collected in the order of insertion, so counting from the end gives the
      // newest first: index 0 must be the move of 85 kuruş.
      EXPECT_EQ(moves[i].id, ids[ids.size() - 1 - i]);
    }
  }
  EXPECT_DB_ERROR(cash::get_cash_moves(conn(), -3, cashier_), ErrorKind::InvalidInput,
                  "kayıt limiti en az 1 olmalı");
}

}  // namespace
}  // namespace zelvorin
