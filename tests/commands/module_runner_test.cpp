// The road of a module request: the action table, the transaction runner with its actor check,
// commit and rollback, and the steps that follow a committed action.

#include "commands/module_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using modules::ActionContext;
using modules::AfterCommit;
using modules::program_actions;
using modules::TicketSelection;
using nlohmann::json;

// Drives dispatch_action with small action tables built in each test and watches three things: the
// JSON or error that comes back, the rows left in the probe tables, and the steps the hooks were
// asked for. An ordinary action goes through name lookup, lock, actor check, handler, commit and
// then the post steps; read-only and self-locking actions leave that road at points their tests
// mark. The recording hooks write to steps_, so a test that loops over cases clears it before each
// dispatch. The ProgramActionsTest cases look at the program's real table instead.
class DispatcherTest : public testing::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    // The child's reference is deferred, so SQLite accepts an orphan row at the INSERT and fails
    // the COMMIT instead. That is how a test makes the commit itself fail after a handler has
    // succeeded.
    conn().execute_script(
        "CREATE TABLE probe (id INTEGER PRIMARY KEY, note TEXT NOT NULL);"
        "CREATE TABLE probe_parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE probe_child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL "
        "  REFERENCES probe_parent(id) DEFERRABLE INITIALLY DEFERRED);");
    active_staff_ = conn().query_int64("SELECT MIN(id) FROM staff WHERE is_active = 1");
    inactive_staff_ = cafe().add_member("Eski", db::StaffRole::Waiter, "9731", false).id;
  }

  // An absent staff_id is replaced by the active member here, so a request without an actor can be
  // made only through dispatch_as.
  json dispatch(std::string_view action, json payload = json::object(),
                std::optional<std::int64_t> staff_id = std::nullopt) {
    ActionContext ctx;
    ctx.staff_id = staff_id ? staff_id : std::optional<std::int64_t>(active_staff_);
    ctx.payload = std::move(payload);
    return modules::dispatch_action(table_, hooks_, *database_, action, std::move(ctx));
  }
  json dispatch_as(std::optional<std::int64_t> staff_id, std::string_view action) {
    ActionContext ctx;
    ctx.staff_id = staff_id;
    return modules::dispatch_action(table_, hooks_, *database_, action, std::move(ctx));
  }
  // Handlers write different notes, so the count for one note tells whether that handler's own
  // write survived.
  std::int64_t probe_rows(const char* note) {
    return conn().query_int64("SELECT COUNT(*) FROM probe WHERE note = ?1", note);
  }
  // Hooks that record every post step they are asked for.
  void record_post_steps() {
    // The hooks capture this and append to steps_, so the order of the entries is the order in
    // which the dispatcher called them.
    hooks_.drawer_after_payment = [this](db::Database&, db::PaymentMethod method) {
      steps_.push_back("drawer " + std::string(db::spelling(method)));
    };
    hooks_.print_kitchen_tickets = [this](db::Database&, std::int64_t order, TicketSelection kind) {
      steps_.push_back(
          "tickets " + std::to_string(order) +
          (kind == TicketSelection::WithoutAnyJob ? " without any job" : " without printed job"));
    };
    hooks_.print_receipt = [this](db::Database&, std::int64_t order) {
      steps_.push_back("receipt " + std::to_string(order));
    };
  }

  modules::ActionTable table_;
  modules::PostCommitHooks hooks_;
  std::int64_t active_staff_ = 0;
  std::int64_t inactive_staff_ = 0;
  std::vector<std::string> steps_;
};

// Lookup neither folds case nor trims: "Pay" and "pay " both miss the entry "pay", and neither the
// handler nor the table is touched.
TEST_F(DispatcherTest, NamesMatchExactlyAndUnknownOnesTouchNothing) {
  int calls = 0;
  table_.add("pay",
             [&](db::Connection& c, const ActionContext&) {
               ++calls;
               c.execute("INSERT INTO probe (note) VALUES ('paid')");
               return json(nullptr);
             },
             {});
  EXPECT_DB_ERROR(dispatch("Pay"), ErrorKind::NotFound, "bilinmeyen modül işlemi");
  EXPECT_DB_ERROR(dispatch("pay "), ErrorKind::NotFound, "bilinmeyen modül işlemi");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(probe_rows("paid"), 0);
  EXPECT_EQ(dispatch("pay"), json(nullptr));
  EXPECT_EQ(probe_rows("paid"), 1);

  // A name can be registered once, whichever kind of action it is: the self-locking form is
  // refused for a name that add already took. The handlers here are never run.
  EXPECT_THROW(table_.add("pay", [](db::Connection&, const ActionContext&) { return json(); }, {}),
               std::logic_error);
  EXPECT_THROW(table_.add_self_locking(
                   "pay", [](db::Database&, const ActionContext&) { return json(); }, {}),
               std::logic_error);
}

TEST_F(DispatcherTest, TheActorIsCheckedBeforeTheHandlerRuns) {
  int calls = 0;
  // Keeps a copy of the context, because the handler gets only a reference to it.
  std::optional<ActionContext> seen;
  table_.add("probe",
             [&](db::Connection&, const ActionContext& ctx) {
               ++calls;
               seen = ctx;
               return json{{"ok", true}};
             },
             {});
  struct Case {
    std::optional<std::int64_t> staff_id;
    ErrorKind kind;
    const char* error;
  };
  // Three different refusals: no id at all, an id without a staff row, and a row that is inactive.
  // The count of 0 after the loop shows that none of them reached the handler.
  const Case refusals[] = {
      {std::nullopt, ErrorKind::Pin, "önce PIN ile giriş yap"},
      {987654, ErrorKind::NotFound, "personel bulunamadı"},
      {inactive_staff_, ErrorKind::Inactive, "personel pasif"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.error);
    EXPECT_DB_ERROR(dispatch_as(c.staff_id, "probe"), c.kind, c.error);
  }
  EXPECT_EQ(calls, 0);

  // The context is built by hand so that the PIN and the payload are filled too; all three fields
  // must reach the handler unchanged.
  ActionContext ctx;
  ctx.staff_id = active_staff_;
  ctx.manager_pin = "1234";
  ctx.payload = json{{"x", 1}};
  EXPECT_EQ(modules::dispatch_action(table_, hooks_, *database_, "probe", ctx),
            (json{{"ok", true}}));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->staff_id, active_staff_);
  EXPECT_EQ(seen->manager_pin, "1234");
  EXPECT_EQ(seen->payload, (json{{"x", 1}}));
}

// The handler writes first and then throws a database error, so the missing row proves a rollback
// and not merely a skipped write.
TEST_F(DispatcherTest, AFailedActionLeavesNoWriteBehind) {
  table_.add("write_then_refuse",
             [](db::Connection& c, const ActionContext&) -> json {
               c.execute("INSERT INTO probe (note) VALUES ('half')");
               throw db::refused_error("stok yetersiz");
             },
             {});
  table_.add("write",
             [](db::Connection& c, const ActionContext&) {
               c.execute("INSERT INTO probe (note) VALUES ('whole')");
               // The answer is the transaction state as the handler sees it, so the later
               // comparison with true shows that the second action got a transaction of its own.
               return json(c.in_transaction());
             },
             {});
  EXPECT_DB_ERROR(dispatch("write_then_refuse"), ErrorKind::RuleRefused, "stok yetersiz");
  EXPECT_EQ(probe_rows("half"), 0);
  // The connection is left outside any transaction and the next action runs inside its own.
  EXPECT_EQ(dispatch("write"), json(true));
  EXPECT_EQ(probe_rows("whole"), 1);
}

// The handler succeeds and its result asks for tickets and a receipt. An empty steps_ therefore
// shows that the post steps wait for a successful commit and not just for the handler's return.
TEST_F(DispatcherTest, AFailingCommitIsTheActionsFailureAndNothingIsPrinted) {
  record_post_steps();
  table_.add("orphan",
             [](db::Connection& c, const ActionContext&) {
               // The reference is checked only at COMMIT.
               c.execute("INSERT INTO probe (note) VALUES ('orphan')");
               c.execute("INSERT INTO probe_child (parent_id) VALUES (42)");
               return json{{"print_order", 1}, {"is_closed", true}};
             },
             {});
  EXPECT_DB_ERROR(dispatch("orphan"), ErrorKind::Database,
                  "veritabanı hatası: FOREIGN KEY constraint failed");
  EXPECT_EQ(probe_rows("orphan"), 0);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM probe_child"), 0);
  EXPECT_TRUE(steps_.empty());
  // A failed COMMIT on a deferred key leaves SQLite's transaction open, so it has to be rolled
  // back explicitly before the next action can begin its own.
  EXPECT_FALSE(database_->with_lock([](db::Connection& c) { return c.in_transaction(); }));
}

// Unlike the refusal in AFailedActionLeavesNoWriteBehind, a std::runtime_error passes through
// unchanged and breaks the lock. The write is still rolled back, and the sound action "after" is
// then refused without running.
TEST_F(DispatcherTest, AFaultThatIsNoDbErrorBreaksTheLock) {
  table_.add("fault",
             [](db::Connection& c, const ActionContext&) -> json {
               c.execute("INSERT INTO probe (note) VALUES ('fault')");
               throw std::runtime_error("bug");
             },
             {});
  int calls = 0;
  table_.add("after",
             [&](db::Connection&, const ActionContext&) {
               ++calls;
               return json(nullptr);
             },
             {});
  EXPECT_THROW(dispatch("fault"), std::runtime_error);
  EXPECT_EQ(probe_rows("fault"), 0);
  EXPECT_DB_ERROR(dispatch("after"), ErrorKind::Database, "veritabanı kilidi bozuk");
  EXPECT_EQ(calls, 0);
  // An unknown name is refused before the lock is even tried.
  EXPECT_DB_ERROR(dispatch("nothing"), ErrorKind::NotFound, "bilinmeyen modül işlemi");
}

TEST_F(DispatcherTest, PostStepsFollowTheResult) {
  record_post_steps();
  struct Case {
    const char* result;
    std::vector<std::string> steps;
  };
  // print_order counts only as a non-negative integer that fits a signed 64-bit id: 0 is accepted,
  // while -1, "7", 7.0 and 9223372036854775808, one above the maximum, give no steps. Only a
  // boolean true in is_closed brings the receipt and the selection without any job; the string
  // "true" is treated as not closed. A result that is no object gives no steps.
  const Case cases[] = {
      {R"({"print_order": 7, "is_closed": true})", {"tickets 7 without any job", "receipt 7"}},
      {R"({"print_order": 7, "is_closed": false})", {"tickets 7 without printed job"}},
      {R"({"print_order": 7, "is_closed": "true"})", {"tickets 7 without printed job"}},
      {R"({"print_order": 0})", {"tickets 0 without printed job"}},
      {R"({"print_order": -1, "is_closed": true})", {}},
      {R"({"print_order": "7", "is_closed": true})", {}},
      {R"({"print_order": 7.0, "is_closed": true})", {}},
      {R"({"print_order": 9223372036854775808})", {}},
      {R"([{"print_order": 7}])", {}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    steps_.clear();
    const json result = json::parse(c.result);
    // A second add of the same name would throw, so each pass builds a new table and moves it in.
    // The handler refers to this pass's result, which stays alive through the dispatch below.
    modules::ActionTable table;
    table.add("order_change", [&](db::Connection&, const ActionContext&) { return result; }, {});
    table_ = std::move(table);
    EXPECT_EQ(dispatch("order_change"), result);
    EXPECT_EQ(steps_, c.steps);
  }
}

TEST_F(DispatcherTest, TheDrawerFollowsOnlyAnActionDeclaredWithItThatNamesAMethod) {
  record_post_steps();
  // The answer has no print_order, so only the drawer step can show up in steps_.
  const json answer = {{"change_kurus", 0}};
  auto echo = [&](db::Connection&, const ActionContext&) { return answer; };
  table_.add("pay", echo, {}, AfterCommit::DrawerAfterPayment);
  table_.add("take_payment", echo, {}, AfterCommit::DrawerAfterPayment);
  table_.add("add_tip", echo, {});
  struct Case {
    const char* action;
    const char* payload;
    std::vector<std::string> steps;
  };
  // The method is trimmed but its case matters: " CASH " opens the drawer and "cash" does not, nor
  // does a longer text that merely begins with CASH. "take_payment" has the step and "add_tip"
  // does not, so the declaration decides and not the action's name.
  const Case cases[] = {
      {"pay", R"({"method": " CASH "})", {"drawer CASH"}},
      {"pay", R"({"method": "CARD"})", {"drawer CARD"}},
      {"pay", R"({"method": "cash"})", {}},
      {"pay", R"({"method": "CASHCASHCASHCASHCASHX"})", {}},
      {"pay", R"({})", {}},
      {"take_payment", R"({"method": "CASH"})", {"drawer CASH"}},
      {"add_tip", R"({"method": "CASH"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    steps_.clear();
    EXPECT_EQ(dispatch(c.action, json::parse(c.payload)), answer);
    EXPECT_EQ(steps_, c.steps);
  }
}

// An action declared as only reading, on the desktop's handle (which reads on its writer) and on
// one with readers (the LAN's): the same actor check, a read transaction of its own, no steps
// after it, and a write refused on either road with nothing left behind.
TEST_F(DispatcherTest, AnActionThatOnlyReadsReadsInATransactionAndCannotWrite) {
  record_post_steps();
  int calls = 0;
  // The result names an order and calls it closed, which would bring tickets and a receipt after a
  // writing action. That makes the empty steps_ below meaningful.
  table_.add_read_only("count",
                       [&](db::Connection& c, const ActionContext&) {
                         ++calls;
                         return json{{"rows", c.query_int64("SELECT COUNT(*) FROM probe")},
                                     {"in_transaction", c.in_transaction()},
                                     {"print_order", 1},
                                     {"is_closed", true}};
                       },
                       {});
  table_.add_read_only("sneak",
                       [](db::Connection& c, const ActionContext&) {
                         c.execute("INSERT INTO probe (note) VALUES ('sneaked')");
                         return json(nullptr);
                       },
                       {});
  table_.add("write",
             [](db::Connection& c, const ActionContext&) {
               c.execute("INSERT INTO probe (note) VALUES ('written')");
               return json(nullptr);
             },
             {});
  // Read-only actions share the same names as the others, so this one is refused because "write"
  // is taken.
  EXPECT_THROW(table_.add_read_only(
                   "write", [](db::Connection&, const ActionContext&) { return json(); }, {}),
               std::logic_error);

  // With 0 readers the action reads on the writer connection; with 2 it leases a reader. The
  // expectations are the same on both roads, and only the lease count is extra.
  for (const std::size_t readers : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(readers);
    if (readers > 0) {
      // emplace evaluates its argument first, so without the reset the new database would be
      // opened while the old handle was still open.
      database_.reset();
      database_.emplace(db::Database::open(db_path()));
      database_->open_readers(readers);
    }
    const std::uint64_t leases = readers > 0 ? database_->readers()->leases_served() : 0;
    // Read afresh in each pass, because the "write" action of the first pass leaves its row: rows
    // is 0 in the first pass and 1 in the second.
    const std::int64_t rows = conn().query_int64("SELECT COUNT(*) FROM probe");
    calls = 0;
    steps_.clear();

    EXPECT_EQ(
        dispatch("count"),
        (json{{"in_transaction", true}, {"is_closed", true}, {"print_order", 1}, {"rows", rows}}));
    EXPECT_TRUE(steps_.empty());
    EXPECT_DB_ERROR(dispatch_as(std::nullopt, "count"), ErrorKind::Pin, "önce PIN ile giriş yap");
    EXPECT_DB_ERROR(dispatch_as(inactive_staff_, "count"), ErrorKind::Inactive, "personel pasif");
    // Three dispatches of "count" but one handler call: the two refused actors stopped before it.
    EXPECT_EQ(calls, 1);

    EXPECT_DB_ERROR(dispatch("sneak"), ErrorKind::Database,
                    "veritabanı hatası: attempt to write a readonly database");
    EXPECT_EQ(probe_rows("sneaked"), 0);
    // The writer is left as it was: the next writing action writes.
    EXPECT_EQ(dispatch("write"), json(nullptr));
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM probe"), rows + 1);
    EXPECT_FALSE(database_->lock_broken());
    if (readers > 0) {
      // The four leases are the three "count" dispatches and "sneak". The two refused actors are
      // among them, so their check runs on a reader as well; "write" takes no lease.
      EXPECT_EQ(database_->readers()->leases_served() - leases, 4u);
    }
  }
}

// With readers, an action that only reads answers while another thread holds the writer, and an
// action that writes waits for the writer.
TEST_F(DispatcherTest, AnActionThatOnlyReadsNeverWaitsForTheWriter) {
  database_.reset();
  database_.emplace(db::Database::open(db_path()));
  database_->open_readers(2);
  table_.add_read_only(
      "count",
      [](db::Connection& c, const ActionContext&) {
        return json(c.query_int64("SELECT COUNT(*) FROM probe WHERE note = 'late'"));
      },
      {});
  table_.add("write",
             [](db::Connection& c, const ActionContext&) {
               c.execute("INSERT INTO probe (note) VALUES ('late')");
               return json(nullptr);
             },
             {});

  // held tells the test that the other thread really has the writer; release lets that thread go.
  // Without the first, the read and the write could start before the lock was taken.
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    database_->with_lock([&](db::Connection&) {
      held.set_value();
      released.wait();
    });
  });
  held.get_future().wait();
  auto write = std::async(std::launch::async, [&] { return dispatch("write"); });
  // A read that waited for the writer would wait for ever here; the deadline only ends the test.
  auto read = std::async(std::launch::async, [&] { return dispatch("count"); });
  // The outcome is only stored here. A failing ASSERT returns from the test at once, and
  // destroying a thread that has not been joined ends the whole program, so the holder is released
  // and joined before anything is asserted.
  const bool answered = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // A wait of zero seconds only polls. It is taken before the release, while the writer is still
  // held.
  const bool wrote_meanwhile = write.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  release.set_value();
  holder.join();
  ASSERT_TRUE(answered);
  // The read finished before the writer was released, so it cannot have seen the "late" row; the
  // count after write.get() is 1.
  EXPECT_EQ(read.get(), json(0));
  EXPECT_FALSE(wrote_meanwhile);
  EXPECT_EQ(write.get(), json(nullptr));
  EXPECT_EQ(dispatch("count"), json(1));
}

TEST(ProgramActionsTest, TheListsThatStaffScreensPollOnlyRead) {
  // The ready strip, the kitchen board, the call and guest-request strips, the bookings and the
  // deliveries ask every few seconds from every device.
  for (const char* name :
       {"ready_list", "kitchen_board", "calls", "qr_requests", "reservations", "deliveries"}) {
    // An ASSERT, since the next line dereferences the entry and a missing name would crash the
    // test.
    ASSERT_NE(program_actions().find(name), nullptr) << name;
    EXPECT_EQ(program_actions().find(name)->mode, modules::LockMode::Reader) << name;
    EXPECT_TRUE(modules::action_reads_only(name)) << name;
  }
  for (const char* name : {"pick_ready", "kitchen_item_ready", "seen_call", "qr_tables"}) {
    EXPECT_FALSE(modules::action_reads_only(name)) << name;
  }
  // An unknown name answers false instead of throwing.
  EXPECT_FALSE(modules::action_reads_only("no_such_action"));
}

TEST(ProgramActionsTest, PayIsDeclaredWithTheDrawerStepAndNoOtherActionIs) {
  for (const std::string& name : program_actions().names()) {
    const bool drawer =
        program_actions().find(name)->after_commit == AfterCommit::DrawerAfterPayment;
    // Comparing the two booleans checks both directions at once: "pay" must have the step, and any
    // other registered name must not.
    EXPECT_EQ(drawer, name == "pay") << name;
  }
}

TEST(ProgramActionsTest, SaveSettingsAloneIsDeclaredWithTheBranchSummaryStep) {
  for (const std::string& name : program_actions().names()) {
    const bool publishes =
        program_actions().find(name)->after_commit == AfterCommit::PublishBranchSummary;
    // after_commit holds one value, so an action declared with this step cannot also be declared
    // with the drawer step.
    EXPECT_EQ(publishes, name == "save_settings") << name;
  }
}

// Each hook notes its call and then throws something different: a database error, a standard
// exception and a plain int, which only a catch-all handler can stop. Each failure must leave the
// next step to run, so all three names are expected in order.
TEST_F(DispatcherTest, FailingPostStepsNeverChangeTheResult) {
  std::vector<std::string> tried;
  hooks_.drawer_after_payment = [&](db::Database&, db::PaymentMethod) {
    tried.push_back("drawer");
    throw db::file_error("çekmece açılamadı");
  };
  hooks_.print_kitchen_tickets = [&](db::Database&, std::int64_t, TicketSelection) {
    tried.push_back("tickets");
    throw std::runtime_error("printer gone");
  };
  hooks_.print_receipt = [&](db::Database&, std::int64_t) {
    tried.push_back("receipt");
    throw 42;
  };
  const json answer = {{"print_order", 3}, {"is_closed", true}, {"change_kurus", 500}};
  table_.add(
      "pay",
      [&](db::Connection& c, const ActionContext&) {
        c.execute("INSERT INTO probe (note) VALUES ('paid')");
        return answer;
      },
      {}, AfterCommit::DrawerAfterPayment);
  EXPECT_EQ(dispatch("pay", json{{"method", "CASH"}}), answer);
  EXPECT_EQ(tried, (std::vector<std::string>{"drawer", "tickets", "receipt"}));
  EXPECT_EQ(probe_rows("paid"), 1);
  // The std::runtime_error from the ticket hook would break the lock if thrown inside a locked
  // handler; after the commit it must not.
  EXPECT_FALSE(database_->lock_broken());
}

// The request has no staff id and still succeeds, so the actor check is skipped and is left to the
// handler. The print_order in the result brings no tickets, so the post steps are skipped too.
TEST_F(DispatcherTest, SelfLockingActionsGetTheHandleAndSkipTheRunner) {
  record_post_steps();
  table_.add_self_locking(
      "publish_probe",
      [](db::Database& database, const ActionContext& ctx) {
        // The runner would hold the lock here; a self-locking action takes it itself.
        database.with_lock(
            [](db::Connection& c) { c.execute("INSERT INTO probe (note) VALUES ('self')"); });
        return json{{"print_order", 1},
                    {"staff", ctx.staff_id ? json(*ctx.staff_id) : json(nullptr)}};
      },
      {});
  EXPECT_EQ(dispatch_as(std::nullopt, "publish_probe"),
            (json{{"print_order", 1}, {"staff", nullptr}}));
  EXPECT_EQ(probe_rows("self"), 1);
  EXPECT_TRUE(steps_.empty());
}

}  // namespace
}  // namespace zelvorin
