// What the counter's writes answer: each one builds its answer from the order it loaded and what
// it wrote since, and that answer must be exactly what a fresh read of the order shows after the
// commit, for every way a line, an edit, a send, a payment or a close can change the order. A
// payment loads its order once, however it ends.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/transaction.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "orders/order_add.hpp"
#include "orders/order_adjust.hpp"
#include "orders/order_edit.hpp"
#include "orders/order_open.hpp"
#include "orders/order_pay.hpp"
#include "orders/orders.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using db::PaymentMethod;

// Seconds since the Unix epoch. SetUp puts the clock here, and the one payment case that moves it
// on is followed by a reset at the top of that loop.
constexpr std::int64_t kNow = 1'750'000'000;

// The SQL texts the connection starts while it is alive (statements of triggers not included),
// and the virtual machine steps its statements take: the work SQLite does, which grows with every
// row a statement walks.
class StatementLog {
 public:
  // SQLite is handed this object's address and calls back through it, so the log must stay where
  // it was built. A connection keeps one trace callback at a time: a second log on it would take
  // over from the first, and destroying either would stop the tracing.
  explicit StatementLog(db::Connection& connection) : connection_(connection) {
    // Cached statements keep the steps of their earlier runs until read with a reset.
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(connection_.raw(), nullptr); stmt != nullptr;
         stmt = sqlite3_next_stmt(connection_.raw(), stmt)) {
      // The last argument zeroes the counter. The value is dropped, so steps run before the log
      // began cannot be added to its sum.
      sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    }
    // The STMT event comes as a statement starts and carries its text; the PROFILE event comes as
    // it finishes, when its steps can be read.
    sqlite3_trace_v2(connection_.raw(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
                     &StatementLog::record, this);
  }
  // An empty mask and a null callback switch the tracing off. Without this, the next statement
  // would call back into a destroyed object.
  ~StatementLog() { sqlite3_trace_v2(connection_.raw(), 0, nullptr, nullptr); }
  // A copy would not be the object SQLite calls, and its destructor would end the tracing of the
  // original.
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  // How many started statements read the order's row as the order loader reads it: the order's
  // columns with its customer's name.
  int order_loads() const {
    int loads = 0;
    for (const std::string& sql : texts_) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The text is compared exactly: if the loader's SQL is reworded the count falls to 0, and a
      // test that expects 1 fails instead of passing unnoticed.
      if (sql.rfind("SELECT", 0) == 0 &&
          sql.find("FROM orders AS o LEFT JOIN customers") != std::string::npos) {
        ++loads;
      }
    }
    return loads;
  }
  // How many started statements read the orders table, whatever they read of it.
  int order_row_reads() const {
    int reads = 0;
    for (const std::string& sql : texts_) {
      // The space or newline after the name keeps out tables whose names merely begin with it. The
      // loader's own read, which goes on with an alias, is counted here too; an UPDATE of the
      // table is not, as it does not begin with SELECT.
      if (sql.rfind("SELECT", 0) == 0 && (sql.find("FROM orders ") != std::string::npos ||
                                          sql.find("FROM orders\n") != std::string::npos)) {
        ++reads;
      }
    }
    return reads;
  }
  // How many started statements read every line of one order: the totals' read of the counted
  // lines or the line loader's read of all of them.
  int order_line_reads() const {
    int reads = 0;
    for (const std::string& sql : texts_) {
      const bool totals = sql.rfind("SELECT id, quantity, unit_price_kurus, is_comp", 0) == 0;
      // The column list alone is not enough to count: the filter on the order must be there too,
      // so the same columns read by another key are left out.
      const bool loader =
          sql.rfind("SELECT id, order_id, product_id, product_name, quantity", 0) == 0 &&
          sql.find("WHERE order_id = ?1") != std::string::npos;
      if (totals || loader) ++reads;
    }
    return reads;
  }
  // Counts the started statements of any kind, not just reads. The tests use it to tell that the
  // tracing was on.
  std::size_t size() const { return texts_.size(); }
  // Holds the steps of statements that have finished, so read it once the measured call has
  // returned.
  long vm_steps() const { return vm_steps_; }

 private:
  // Static because SQLite takes a plain function pointer; the log comes back through the context
  // argument. What the last two arguments point to depends on the event, so the event is tested
  // before either is cast.
  static int record(unsigned event, void* context, void* statement, void* text) {
    auto* log = static_cast<StatementLog*>(context);
    if (event == SQLITE_TRACE_PROFILE) {
      // Reading with a reset makes each run add its own steps. A cached statement run twice at 40
      // steps adds 40 and 40; without the reset it would add 40 and then 80.
      log->vm_steps_ +=
          sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
      return 0;
    }
    const char* sql = static_cast<const char*>(text);
    // For a statement inside a trigger SQLite passes a text that begins with two dashes, and those
    // are left out so that the counts cover what the program itself started.
    if (sql != nullptr && std::strncmp(sql, "--", 2) != 0) {
      log->texts_.emplace_back(sql);
    }
    return 0;
  }

  db::Connection& connection_;
  std::vector<std::string> texts_;
  long vm_steps_ = 0;
};

// Seeds a small menu, a customer and an open drawer for each test, and gives the tests short ways
// to build an order, pay it and look at it. The checks compare a write's answer with a new read
// through the same connection, so they must run after the write has returned and before anything
// else changes the order.
class OrderAnswersTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db::set_clock_unix_seconds(kNow);
    cashier_ = cafe().cashier.id;
    const testing::CategoryId kitchen = cafe().category("Deneme mutfak");
    const testing::CategoryId bar = cafe().category("Deneme bar", db::PrinterTarget::Bar);
    kebab_ = cafe().product(kitchen, "Deneme kebap", 5000);
    platter_ = cafe().product(kitchen, "Deneme tabak", 8550);
    tea_ = cafe().product(bar, "Deneme çay", 1250);
    // The group is tied to both categories, so the same modifiers can go on the tea from the bar
    // and on the kebab from the kitchen.
    const testing::ModifierGroupId extras = cafe().modifier_group("Ekler", {kitchen, bar});
    spicy_ = cafe().modifier(extras, "Acılı", 250);
    // A negative amount beside the positive one above, so a line that carries both mixes the
    // signs.
    no_onion_ = cafe().modifier(extras, "Soğansız", -100);
    customer_ = cafe().customer("Deneme Müşteri");
    cafe().open_drawer();
  }

  // The answer must be the order as read afresh once the write is committed.
  void expect_fresh(const db::OrderDetails& answer) {
    // Comparing the JSON texts covers whatever the records serialise, lines included, and a
    // failure prints both sides in full.
    EXPECT_EQ(db::to_json_text(answer), db::to_json_text(ops::get_order(conn(), answer.order.id)));
  }
  void expect_fresh(const db::PaymentOutcome& outcome) {
    expect_fresh(outcome.order);
    EXPECT_EQ(db::to_json_text(outcome.payment),
              db::to_json_text(ops::load_payment(conn(), outcome.payment.id)));
  }

  // A table order of a spicy kebab and a platter, both waiting.
  std::int64_t table_order() {
    // Each call uses the same table. Opening a table that still has an open order gives that order
    // back, so a test that calls this in a loop must close the order before the next round.
    const std::int64_t order = cafe().table_order(cafe().seeded_table(0));
    cafe().add(order, {kebab_, 1, std::nullopt, {spicy_}});
    // Added second, so that index 0 is the kebab and index 1 the platter; the cases pick their
    // lines by these positions.
    cafe().add(order, platter_);
    return order;
  }
  // Reads the order anew at each call, so it takes in the discounts and payments written so far.
  // As an argument of pay it is worked out before that payment begins.
  std::int64_t remaining(std::int64_t order) {
    return ops::load_order(conn(), order).remaining_kurus;
  }
  std::vector<std::int64_t> line_ids(std::int64_t order) {
    std::vector<std::int64_t> ids;
    for (const db::OrderItem& item : cafe().details(order).items) ids.push_back(item.id);
    return ids;
  }
  // The index starts at 0 and is not checked, so the order must have that many lines. The result
  // is a copy and keeps its values when the line changes later.
  db::OrderItem line(std::int64_t order, std::size_t nth) {
    return cafe().details(order).items[nth];
  }
  // Without lines the payment is by amount. With lines, the callers here pass the sum of the
  // selected lines' totals as the amount.
  db::PaymentOutcome pay(std::int64_t order, std::int64_t amount, PaymentMethod method,
                         std::optional<std::vector<std::int64_t>> lines = std::nullopt) {
    return ops::add_payment(conn(), order, amount, method, lines, cashier_);
  }

  // Ids of the seeded rows, 0 until SetUp fills them in. Each test gets a new fixture object, so
  // nothing is carried over between tests.
  std::int64_t cashier_ = 0;
  std::int64_t kebab_ = 0;
  std::int64_t platter_ = 0;
  std::int64_t tea_ = 0;
  std::int64_t spicy_ = 0;
  std::int64_t no_onion_ = 0;
  std::int64_t customer_ = 0;
};

// A case may prepare its order with several writes, but only the answer of its last call is
// returned and compared. Each case starts from a new order of a kebab and a platter.
TEST_F(OrderAnswersTest, LineWritesAnswerTheOrderAsReadAfterwards) {
  struct Case {
    const char* name;
    std::function<db::OrderDetails(std::int64_t order)> write;
  };
  const Case cases[] = {
      {"a new line with modifiers",
       [&](std::int64_t order) {
         // The note has a space at each end, so an answer that echoed the argument would differ
         // from the fresh read if the stored text is not the same.
         return ops::add_order_item(conn(), order, tea_, 2, std::string(" şekersiz "),
                                    std::vector<std::int64_t>{spicy_, no_onion_});
       }},
      {"an equal line, which grows the waiting one",
       [&](std::int64_t order) {
         // Same product and same modifier as the waiting kebab, so that line goes from 1 to 3 and
         // no new one appears.
         return ops::add_order_item(conn(), order, kebab_, 2, std::nullopt,
                                    std::vector<std::int64_t>{spicy_});
       }},
      {"a line on an order under a percent discount",
       [&](std::int64_t order) {
         // The discount is there before the line, so the added tea changes the sum that the
         // percentage is taken of.
         cafe().discount_percent(order, 10);
         return ops::add_order_item(conn(), order, tea_, 1, std::nullopt, std::nullopt);
       }},
      {"a line on an order under a fixed discount",
       [&](std::int64_t order) {
         cafe().discount(order, 1000);
         return ops::add_order_item(conn(), order, tea_, 3, std::nullopt, std::nullopt);
       }},
      {"a line on an order partly paid",
       [&](std::int64_t order) {
         pay(order, 2000, PaymentMethod::Card);
         return ops::add_order_item(conn(), order, tea_, 1, std::nullopt, std::nullopt);
       }},
      {"a line on an order with a customer",
       [&](std::int64_t order) {
         cafe().set_customer(order, customer_);
         return ops::add_order_item(conn(), order, tea_, 1, std::nullopt, std::nullopt);
       }},
      {"a line on an order with a comped line and a voided one",
       [&](std::int64_t order) {
         // The tea is there so that something is left besides the comped platter and the voided
         // kebab. The kebab added last has the voided line's product and modifier, so the answer
         // must show rightly what the add did next to it.
         cafe().add(order, tea_);
         cafe().comp(line(order, 1).id);
         cafe().send(order);
         cafe().void_line(line(order, 0).id);
         return ops::add_order_item(conn(), order, kebab_, 1, std::nullopt,
                                    std::vector<std::int64_t>{spicy_});
       }},
      {"an equal line grown on an order under a percent discount",
       [&](std::int64_t order) {
         // Growing a line and recomputing a percentage meet here: the platter goes from 1 to 2,
         // which makes 17100 for that line before the discount.
         cafe().discount_percent(order, 25);
         return ops::add_order_item(conn(), order, platter_, 1, std::nullopt, std::nullopt);
       }},
      {"a quantity raised",
       [&](std::int64_t order) { return ops::set_pending_quantity(conn(), line(order, 0).id, 4); }},
      {"a quantity lowered on a discounted order",
       [&](std::int64_t order) {
         const std::int64_t kebab = line(order, 0).id;
         ops::set_pending_quantity(conn(), kebab, 3);
         // Set while the kebab stands at 3, when the lines come to 23550 before modifiers. Back at
         // quantity 1 they come to 13550, so the discount still fits and takes up most of the
         // order.
         cafe().discount(order, 12'000);
         return ops::set_pending_quantity(conn(), kebab, 1);
       }},
      {"a note changed",
       [&](std::int64_t order) {
         return ops::set_pending_note(conn(), line(order, 1).id, std::string("az pişmiş"));
       }},
      {"modifiers changed",
       [&](std::int64_t order) {
         return ops::set_pending_modifiers(conn(), line(order, 0).id, {no_onion_});
       }},
      {"the waiting lines sent",
       [&](std::int64_t order) {
         cafe().add(order, tea_);
         return ops::send_to_kitchen(conn(), order);
       }},
      {"the bill asked for", [&](std::int64_t order) { return ops::request_bill(conn(), order); }},
      {"one course sent",
       [&](std::int64_t order) {
         // Gives the platter a course of its own, so that sending course 2 has a line to take
         // while the kebab stays on the course it had.
         cafe().set_course(line(order, 1).id, 2);
         // The send is given a connection inside a write scope. The scope has ended by the time
         // the answer is compared, so the fresh read sees committed rows.
         return db::in_write_scope(
             conn(), [&](db::Connection& c) { return ops::send_pending_to_kitchen(c, order, 2); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = table_order();
    expect_fresh(c.write(order));
    // Leave the table free for the next case.
    if (ops::load_order(conn(), order).status == db::OrderStatus::Open) {
      pay(order, remaining(order), PaymentMethod::Card);
    }
  }
}

TEST_F(OrderAnswersTest, AdjustmentsAnswerTheOrderAsReadAfterwards) {
  // The fixed amount is passed as 0 and the percentage beside it, which is how one kind of
  // discount takes the place of the other.
  const auto percent = [&](std::int64_t order, std::int64_t value) {
    return db::in_write_scope(conn(), [&](db::Connection& c) {
      return ops::apply_order_discount(c, order, 0, value, "indirim", cafe().admin.id,
                                       std::nullopt);
    });
  };
  // Pays exactly one line by selection, which leaves the other as the last thing unpaid for the
  // cases that close by a comp or a void.
  const auto pay_line = [&](std::int64_t order, std::size_t nth) {
    const db::OrderItem paid = line(order, nth);
    pay(order, paid.line_total_kurus, PaymentMethod::Card, std::vector<std::int64_t>{paid.id});
  };
  struct Case {
    const char* name;
    std::function<db::OrderDetails(std::int64_t order)> adjust;
    // Whether the adjustment alone should close the order. It also tells the loop whether a
    // payment is still needed to free the table.
    bool closes;
  };
  const Case cases[] = {
      {"a fixed discount", [&](std::int64_t order) { return cafe().discount(order, 1200); }, false},
      {"a fixed discount replaced by a percent",
       [&](std::int64_t order) {
         cafe().discount(order, 1200);
         return percent(order, 20);
       },
       false},
      {"a discount of everything still unpaid, which closes",
       [&](std::int64_t order) {
         pay(order, 4000, PaymentMethod::Cash);
         // The amount is read after the 4000 in cash is booked, so the discount equals what is
         // still due and leaves nothing to pay: before modifiers, 13550 less 4000 is 9550.
         return cafe().discount(order, remaining(order));
       },
       true},
      {"a comp of a waiting line",
       [&](std::int64_t order) { return cafe().comp(line(order, 1).id); }, false},
      {"a comp of the last unpaid line, which closes",
       [&](std::int64_t order) {
         pay_line(order, 0);
         return cafe().comp(line(order, 1).id);
       },
       true},
      {"a void of a sent line",
       [&](std::int64_t order) {
         cafe().send(order);
         return cafe().void_line(line(order, 0).id);
       },
       false},
      {"a void of the last unpaid line, which closes",
       [&](std::int64_t order) {
         // The mirror of the comp case: here the platter is paid and the kebab, still waiting, is
         // voided.
         pay_line(order, 1);
         return cafe().void_line(line(order, 0).id);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = table_order();
    const db::OrderDetails answer = c.adjust(order);
    EXPECT_EQ(answer.order.status == db::OrderStatus::Closed, c.closes);
    // Must come before the payment below, which changes the order and would make the fresh read
    // differ from a correct answer.
    expect_fresh(answer);
    if (!c.closes) pay(order, remaining(order), PaymentMethod::Card);
  }
}

TEST_F(OrderAnswersTest, PaymentsAnswerThePaymentAndTheOrderAsReadAfterwards) {
  // Set before any case runs, so that the payment of an order with a customer has points to work
  // out and the answer has to account for them.
  settings::set_value(conn(), settings::kPointsPercent, "5");
  struct Case {
    const char* name;
    // Shares its name with the fixture's method. The lambdas are written in the test body, outside
    // this struct, so the calls inside them reach the fixture's.
    std::function<db::PaymentOutcome(std::int64_t order)> pay;
    bool closes;
  };
  const Case cases[] = {
      {"part of the order by amount",
       [&](std::int64_t order) { return pay(order, 3000, PaymentMethod::Card); }, false},
      {"the rest after an earlier part",
       [&](std::int64_t order) {
         pay(order, 3000, PaymentMethod::Card);
         return pay(order, remaining(order), PaymentMethod::MealCard);
       },
       true},
      {"more cash than is due, with change",
       [&](std::int64_t order) { return pay(order, remaining(order) + 450, PaymentMethod::Cash); },
       true},
      {"one line by selection",
       [&](std::int64_t order) {
         const db::OrderItem kebab = line(order, 0);
         return pay(order, kebab.line_total_kurus, PaymentMethod::Card,
                    std::vector<std::int64_t>{kebab.id});
       },
       false},
      {"the last line by selection, which closes",
       [&](std::int64_t order) {
         const db::OrderItem kebab = line(order, 0);
         const db::OrderItem platter = line(order, 1);
         pay(order, kebab.line_total_kurus, PaymentMethod::Card,
             std::vector<std::int64_t>{kebab.id});
         // The closing payment comes 90 seconds after the first, so an answer that carried over
         // the earlier time would not match what was stored.
         db::set_clock_unix_seconds(kNow + 90);
         return pay(order, platter.line_total_kurus, PaymentMethod::Cash,
                    std::vector<std::int64_t>{platter.id});
       },
       true},
      {"the whole of an order with a line sent and one still waiting",
       [&](std::int64_t order) {
         cafe().send(order);
         // Added after the send, so the payment closes an order that has both sent lines and a
         // waiting one.
         cafe().add(order, tea_);
         return pay(order, remaining(order), PaymentMethod::Card);
       },
       true},
      {"the rest of an order under a fixed discount",
       [&](std::int64_t order) {
         cafe().discount(order, 1500);
         return pay(order, remaining(order), PaymentMethod::Cash);
       },
       true},
      {"the rest of an order under a percent discount",
       [&](std::int64_t order) {
         cafe().discount_percent(order, 15);
         return pay(order, remaining(order), PaymentMethod::Card);
       },
       true},
      {"an order of a customer, who earns points",
       [&](std::int64_t order) {
         cafe().set_customer(order, customer_);
         return pay(order, remaining(order), PaymentMethod::Card);
       },
       true},
      {"on the customer's account",
       [&](std::int64_t order) {
         // The customer is put on the order before the account payment is taken. The points case
         // before this one uses the same customer, so this case starts from whatever that one left
         // on the record.
         cafe().set_customer(order, customer_);
         return pay(order, remaining(order), PaymentMethod::Account);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the step forward that one of the cases makes, so that each order starts at the same
    // time.
    db::set_clock_unix_seconds(kNow);
    const std::int64_t order = table_order();
    const db::PaymentOutcome outcome = c.pay(order);
    EXPECT_EQ(outcome.order_closed, c.closes);
    expect_fresh(outcome);
    if (!c.closes) pay(order, remaining(order), PaymentMethod::Card);
  }
}

TEST_F(OrderAnswersTest, RefundsAnswerTheOrderAsReadAfterwards) {
  const std::int64_t order = table_order();
  const db::OrderItem kebab = line(order, 0);
  const db::PaymentOutcome by_line =
      pay(order, kebab.line_total_kurus, PaymentMethod::Cash, std::vector<std::int64_t>{kebab.id});
  const db::PaymentOutcome rest = pay(order, remaining(order), PaymentMethod::Card);
  // The refunds below are meant to be taken on a closed order, so the test stops here if the two
  // payments did not close it.
  ASSERT_TRUE(rest.order_closed);
  expect_fresh(cafe().refund(rest.payment.id, 1000));
  expect_fresh(cafe().refund(by_line.payment.id, 250));
  // Takes the second payment to its end. It covered the platter alone, 8550, of which 1000 has
  // been refunded, so 7550 goes back here.
  expect_fresh(cafe().refund(rest.payment.id, rest.payment.amount_kurus - 1000));
}

TEST_F(OrderAnswersTest, NewOrdersAnswerAsReadAfterwards) {
  const std::int64_t table = cafe().seeded_table(1);
  expect_fresh(ops::open_or_get_order(conn(), table, cashier_));
  // Opening the table again answers its open order, now with a line.
  cafe().add(cafe().table_order(table), tea_);
  // No cashier is passed this time, so the answer must come from the open order as it is stored
  // and not from the arguments of this call.
  expect_fresh(ops::open_or_get_order(conn(), table, std::nullopt));
  expect_fresh(ops::open_or_get_order(conn(), cafe().seeded_table(2), std::nullopt));
  // Three forms of the name follow: with spaces around it, none at all, and nothing but spaces. In
  // each, the answer must hold what was stored.
  expect_fresh(ops::create_takeaway_order(conn(), std::string_view("  Ayşe H. "), cashier_));
  expect_fresh(ops::create_takeaway_order(conn(), std::nullopt, std::nullopt));
  expect_fresh(ops::create_takeaway_order(conn(), std::string_view("   "), cashier_));
}

// One order goes through four writes, and each answer is checked before the next write, so later
// ones build on an order that already has a history.
TEST_F(OrderAnswersTest, TakeawayOrdersAnswerAsReadAfterwards) {
  const std::int64_t order = cafe().takeaway("Ayşe");
  expect_fresh(ops::add_order_item(conn(), order, tea_, 2, std::nullopt, std::nullopt));
  expect_fresh(ops::send_to_kitchen(conn(), order));
  expect_fresh(ops::add_order_item(conn(), order, kebab_, 1, std::nullopt,
                                   std::vector<std::int64_t>{spicy_}));
  expect_fresh(pay(order, remaining(order), PaymentMethod::Online));
}

TEST_F(OrderAnswersTest, LineChangesReadTheOrderAndItsLinesOnce) {
  struct Case {
    const char* name;
    std::function<void(std::int64_t order)> prepare;
    // Given the order and its first line.
    std::function<void(std::int64_t order, std::int64_t line)> change;
  };
  const Case cases[] = {
      {"a new line with modifiers", [](std::int64_t) {},
       [&](std::int64_t order, std::int64_t) {
         ops::add_order_item(conn(), order, tea_, 1, std::nullopt,
                             std::vector<std::int64_t>{spicy_, no_onion_});
       }},
      {"an equal line, which grows", [](std::int64_t) {},
       [&](std::int64_t order, std::int64_t) {
         ops::add_order_item(conn(), order, kebab_, 1, std::nullopt,
                             std::vector<std::int64_t>{spicy_});
       }},
      {"a new line on a discounted, partly paid order",
       [&](std::int64_t order) {
         cafe().discount(order, 500);
         pay(order, 1000, PaymentMethod::Card);
       },
       [&](std::int64_t order, std::int64_t) {
         ops::add_order_item(conn(), order, tea_, 1, std::nullopt, std::nullopt);
       }},
      {"a quantity changed", [](std::int64_t) {},
       [&](std::int64_t, std::int64_t line) { ops::set_pending_quantity(conn(), line, 3); }},
      {"modifiers changed", [](std::int64_t) {},
       [&](std::int64_t, std::int64_t line) {
         ops::set_pending_modifiers(conn(), line, {no_onion_});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = table_order();
    c.prepare(order);
    // Looked up before the log starts, because this lookup reads the order and its lines itself
    // and would add to the counts.
    const std::int64_t first_line = line(order, 0).id;
    int order_reads = 0;
    int line_reads = 0;
    {
      // The block ends the log before the closing payment, whose own reads must not be counted.
      // The two counters live outside it so that they can be checked afterwards.
      StatementLog log(conn());
      c.change(order, first_line);
      ASSERT_GT(log.size(), 0u);
      order_reads = log.order_row_reads();
      line_reads = log.order_line_reads();
    }
    // Exactly one: 2 would mean that the change read the order again, and 0 that the texts the log
    // looks for no longer match.
    EXPECT_EQ(order_reads, 1);
    EXPECT_EQ(line_reads, 1);
    pay(order, remaining(order), PaymentMethod::Card);
  }
}

TEST_F(OrderAnswersTest, AnUnreadableDiscountRequestFailsLineChangesAsTheTotalsFail) {
  // No operation stores a fixed discount that is not a whole number; the file was changed behind
  // the program's back. A change of the lines must refuse as recomputing the totals refuses, and
  // keep nothing.
  const std::int64_t order = table_order();
  conn().execute("UPDATE orders SET manual_discount_kurus = 'on' WHERE id = ?1", order);
  std::string expected;
  try {
    // The expected message is taken from the totals themselves and not written out, so the test
    // holds both paths to the same refusal whatever its wording.
    db::in_write_scope(conn(), [&](db::Connection& c) { return ops::recompute_totals(c, order); });
  } catch (const db::DbError& error) {
    expected = error.what();
  }
  // Empty if the recomputation went through, in which case there would be no refusal to compare
  // with.
  ASSERT_FALSE(expected.empty());
  // Taken once the bad value is in place, as the state that each refused change must leave
  // untouched. The cases share this one order, so a change that was kept would show in the later
  // ones as well.
  const db::OrderItem kebab = line(order, 0);
  const std::size_t lines_before = line_ids(order).size();
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a new line",
       [&] { ops::add_order_item(conn(), order, tea_, 1, std::nullopt, std::nullopt); }},
      {"an equal line, which would grow",
       [&] {
         ops::add_order_item(conn(), order, kebab_, 1, std::nullopt,
                             std::vector<std::int64_t>{spicy_});
       }},
      {"a quantity changed", [&] { ops::set_pending_quantity(conn(), kebab.id, 2); }},
      {"modifiers changed", [&] { ops::set_pending_modifiers(conn(), kebab.id, {no_onion_}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.change();
      // Reached only if the change returned without throwing. It marks the test as failed and lets
      // the remaining cases run.
      ADD_FAILURE() << "the change was kept";
    } catch (const db::DbError& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
    EXPECT_EQ(line_ids(order).size(), lines_before);
    // The count above shows an added line; this shows a line that grew or was edited while the
    // count stayed the same.
    EXPECT_EQ(db::to_json_text(line(order, 0)), db::to_json_text(kebab));
  }
}

TEST_F(OrderAnswersTest, ThePaymentLoadsItsOrderOnce) {
  // One payment as the payment screen asks for it, made ready on the order before it is taken.
  struct Payment {
    std::int64_t amount = 0;
    PaymentMethod method = PaymentMethod::Cash;
    // Left out in the cases that pay by amount, which leaves it empty and makes the payment one
    // without selected lines.
    std::optional<std::vector<std::int64_t>> lines;
  };
  struct Case {
    const char* name;
    std::function<Payment(std::int64_t order)> prepare;
  };
  const Case cases[] = {
      {"part by amount",
       [&](std::int64_t) {
         return Payment{1000, PaymentMethod::Card};
       }},
      {"part by lines",
       [&](std::int64_t order) {
         const db::OrderItem kebab = line(order, 0);
         return Payment{kebab.line_total_kurus, PaymentMethod::Card,
                        std::vector<std::int64_t>{kebab.id}};
       }},
      {"whole, closing with the lines still waiting",
       [&](std::int64_t order) {
         return Payment{remaining(order), PaymentMethod::Cash};
       }},
      {"whole with change",
       [&](std::int64_t order) {
         return Payment{remaining(order) + 500, PaymentMethod::Cash};
       }},
      {"whole on the customer's account",
       [&](std::int64_t order) {
         cafe().set_customer(order, customer_);
         return Payment{remaining(order), PaymentMethod::Account};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = table_order();
    // Done before the log starts: working out what remains loads the order, which would raise the
    // count above 1.
    const Payment payment = c.prepare(order);
    int loads = 0;
    {
      StatementLog log(conn());
      pay(order, payment.amount, payment.method, payment.lines);
      ASSERT_GT(log.size(), 0u);
      loads = log.order_loads();
    }
    EXPECT_EQ(loads, 1);
    if (ops::load_order(conn(), order).status == db::OrderStatus::Open) {
      pay(order, remaining(order), PaymentMethod::Card);
    }
  }
}

TEST_F(OrderAnswersTest, APaymentDoesNotWalkTheHistory) {
  // The same payment on an order of the same shape, before and after the history grows by this
  // many paid orders: a statement that walks the history takes at least a step per order more.
  constexpr int kHistory = 150;
  struct Case {
    const char* name;
    std::function<void(std::int64_t order)> pay;
  };
  const Case cases[] = {
      {"part by amount", [&](std::int64_t order) { pay(order, 1000, PaymentMethod::Card); }},
      {"one line by selection",
       [&](std::int64_t order) {
         // This lookup runs while the log is on, as does the read of what remains in the closing
         // case. It costs steps both before and after the history grows, so it largely drops out
         // of the difference.
         const db::OrderItem kebab = line(order, 0);
         pay(order, kebab.line_total_kurus, PaymentMethod::Card,
             std::vector<std::int64_t>{kebab.id});
       }},
      {"whole, closing",
       [&](std::int64_t order) { pay(order, remaining(order), PaymentMethod::Cash); }},
  };
  // Measures one case on an order of its own and returns the steps. The setup before and the
  // settling payment after lie outside the log, and settling frees the table for the next call.
  const auto steps_of = [&](const Case& c) {
    const std::int64_t order = table_order();
    // A payment by lines before, so that the order's own records are there to be read.
    const db::OrderItem platter = line(order, 1);
    pay(order, platter.line_total_kurus, PaymentMethod::Card,
        std::vector<std::int64_t>{platter.id});
    long steps = 0;
    {
      StatementLog log(conn());
      c.pay(order);
      steps = log.vm_steps();
    }
    if (ops::load_order(conn(), order).status == db::OrderStatus::Open) {
      pay(order, remaining(order), PaymentMethod::Card);
    }
    return steps;
  };
  std::vector<long> before;
  // All cases are measured before any history is added. With the orders that the measurements make
  // themselves, 153 more orders lie behind each second measurement, so a walk at one step per
  // order goes over the limit of 150.
  for (const Case& c : cases) before.push_back(steps_of(c));
  for (int i = 0; i < kHistory; ++i) {
    const std::int64_t order = table_order();
    const db::OrderItem kebab = line(order, 0);
    // Each order of the history is paid in two parts, by line and then by amount, so payments and
    // their line records grow along with the orders.
    pay(order, kebab.line_total_kurus, PaymentMethod::Card, std::vector<std::int64_t>{kebab.id});
    pay(order, remaining(order), PaymentMethod::Cash);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const long after = steps_of(cases[i]);
    // Without this, a log that counted nothing would give 0 on both sides and pass the check
    // below.
    EXPECT_GT(after, 0);
    // The difference is signed, so a second measurement that takes fewer steps passes as well.
    EXPECT_LT(after - before[i], kHistory);
  }
}

}  // namespace
}  // namespace zelvorin
