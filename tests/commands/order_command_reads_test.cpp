// How often a command of the counter reads its order, counted on the program's own connection
// from the call to the answer, the steps after the body (drawer, kitchen tickets, receipt)
// included: a command loads its order once and hands it on, so a step that reads the order's row
// or its lines again by id shows here as one read too many.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "orders/print/documents_print.hpp"
#include "support/command_test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// The SQL texts started on one connection while the log is alive (statements run by triggers
// not included).
class StatementLog {
 public:
  explicit StatementLog(db::Database& database) : database_(database) {
    database_.with_lock([this](db::Connection& connection) {
      sqlite3_trace_v2(connection.raw(), SQLITE_TRACE_STMT, &StatementLog::record, this);
    });
  }
  ~StatementLog() {
    database_.with_lock([](db::Connection& connection) {
      sqlite3_trace_v2(connection.raw(), 0, nullptr, nullptr);
    });
  }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  // Started statements that read the orders table, whatever they read of it.
  int order_row_reads() const {
    return count([](const std::string& sql) {
      return reads(sql) && (sql.find("FROM orders ") != std::string::npos ||
                            sql.find("FROM orders\n") != std::string::npos ||
                            sql.find("JOIN orders ") != std::string::npos);
    });
  }
  // Started statements that read the lines of one order by the order's id, whatever their
  // columns: the line loader, the totals, the VAT rows, the kitchen send's choice of lines.
  int order_line_reads() const {
    return count([](const std::string& sql) {
      return reads(sql) && sql.find("FROM order_items") != std::string::npos &&
             sql.find("order_id = ?1") != std::string::npos;
    });
  }
  // Started statements that write the orders table, and the order lines.
  int order_row_writes() const {
    return count([](const std::string& sql) { return sql.rfind("UPDATE orders ", 0) == 0; });
  }
  int order_line_writes() const {
    return count([](const std::string& sql) { return sql.rfind("UPDATE order_items ", 0) == 0; });
  }
  // Started statements that read what the order's payments carry beside their rows: the lines
  // their records name and their refunds.
  int payment_extra_reads() const {
    return count([](const std::string& sql) {
      return reads(sql) && (sql.find("JOIN audit_logs") != std::string::npos ||
                            sql.find("JOIN refunds") != std::string::npos);
    });
  }
  // Started statements that read one line's portion, which its cost and its stock draw scale by.
  int line_portion_reads() const {
    return count([](const std::string& sql) {
      return reads(sql) && sql.find("portion_pct, weight_grams FROM order_items WHERE id = ?1") !=
                               std::string::npos;
    });
  }
  // Started statements that read the modifiers of one line by the line's id.
  int one_line_modifier_reads() const {
    return count([](const std::string& sql) {
      return reads(sql) &&
             sql.find("FROM order_item_modifiers WHERE order_item_id = ?1") != std::string::npos;
    });
  }
  std::size_t size() const { return texts_.size(); }
  // Every statement, one a line, for the report of a failing count.
  std::string listing() const {
    std::string out;
    for (const std::string& sql : texts_) out += "  " + sql.substr(0, sql.find('\n')) + "\n";
    return out;
  }

 private:
  static bool reads(const std::string& sql) { return sql.rfind("SELECT", 0) == 0; }
  int count(const std::function<bool(const std::string&)>& matches) const {
    int n = 0;
    for (const std::string& sql : texts_) n += matches(sql) ? 1 : 0;
    return n;
  }
  static int record(unsigned, void* context, void*, void* text) {
    const char* sql = static_cast<const char*>(text);
    if (sql != nullptr && std::strncmp(sql, "--", 2) != 0) {
      static_cast<StatementLog*>(context)->texts_.emplace_back(sql);
    }
    return 0;
  }

  db::Database& database_;
  std::vector<std::string> texts_;
};

class OrderCommandReadsTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const testing::CategoryId kitchen = cafe().category("Deneme mutfak");
    const testing::CategoryId bar = cafe().category("Deneme bar", db::PrinterTarget::Bar);
    kebab_ = cafe().product(kitchen, "Deneme kebap", 5000);
    tea_ = cafe().product(bar, "Deneme çay", 1250, 20);
    const testing::ModifierGroupId extras = cafe().modifier_group("Ekler", {kitchen, bar});
    modifiers_ = {cafe().modifier(extras, "Acılı", 250), cafe().modifier(extras, "Soğansız", -100)};
    cafe().open_drawer();
    // Every document goes to the spool folder, so each step after a command does its whole work.
    conn().execute("UPDATE printers SET host = 'spool', enabled = 1");
    settings::set_value(conn(), settings::kDrawerAuto, "1");
  }

  // An order of ten lines with two modifiers each, some sent to the kitchen and some waiting,
  // at a table or to take away.
  std::int64_t ten_line_order(bool takeaway) {
    const std::int64_t order =
        takeaway ? cafe().takeaway("Ayşe") : cafe().table_order(cafe().seeded_table(table_++));
    for (int i = 0; i < 10; ++i) {
      cafe().add(order, {i % 2 == 0 ? kebab_ : tea_, 1, "n" + std::to_string(i), modifiers_});
      if (i == 5) cafe().send(order);
    }
    return order;
  }

  struct Reads {
    int order_rows = 0;
    int order_lines = 0;
    int one_line_modifiers = 0;
    int order_row_writes = 0;
    int order_line_writes = 0;
    int payment_extras = 0;
    int line_portions = 0;
    std::string listing;  // every statement, for the report of a failing count
  };
  // The reads of one call through the desktop dispatcher, which must succeed.
  Reads reads_of(const char* command, const json& args) {
    StatementLog log(*state_.database);
    const commands::CommandReply reply = call(command, args);
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_GT(log.size(), 0u);
    return Reads{log.order_row_reads(),         log.order_line_reads(),
                 log.one_line_modifier_reads(), log.order_row_writes(),
                 log.order_line_writes(),       log.payment_extra_reads(),
                 log.line_portion_reads(),      log.listing()};
  }

  std::int64_t kebab_ = 0;
  std::int64_t tea_ = 0;
  std::vector<std::int64_t> modifiers_;
  int table_ = 0;
};

TEST_F(OrderCommandReadsTest, AddingALineReadsTheOrderAndItsLinesOnce) {
  struct Case {
    const char* name;
    bool takeaway;
    // The line added to the ten-line order: a new one, or one equal to a waiting line, which
    // grows it.
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"a new line at a table", false, std::string("yeni")},
      {"a new line to take away", true, std::string("yeni")},
      {"an equal line, which grows the waiting one", false, std::string("n8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = ten_line_order(c.takeaway);
    const Reads reads = reads_of("add_order_item", {{"order_id", order},
                                                    {"product_id", kebab_},
                                                    {"quantity", 1},
                                                    {"note", *c.note},
                                                    {"modifier_ids", modifiers_}});
    SCOPED_TRACE(reads.listing);
    EXPECT_EQ(reads.order_rows, 1);
    EXPECT_EQ(reads.order_lines, 1);
    EXPECT_EQ(reads.one_line_modifiers, 0);
    // A new line's portion is read once, for its cost, and its stock draw takes it from there; a
    // grown line reads it for the draw only.
    EXPECT_EQ(reads.line_portions, 1);
  }
}

TEST_F(OrderCommandReadsTest, AClosingCashPaymentReadsTheOrderOnceWithItsReceipt) {
  struct Case {
    const char* name;
    bool takeaway;
    std::int64_t change;
    // Whether the stored total was left behind its lines (as by a program stopped between two
    // writes of an older version), so that the payment has totals to write.
    bool stale_total;
    // A card payment of this much before the closing one.
    std::int64_t earlier_payment;
  };
  const Case cases[] = {
      {"at a table, exactly", false, 0, false, 0},
      {"at a table, with change", false, 500, false, 0},
      {"to take away", true, 0, false, 0},
      {"with a stored total behind its lines", false, 0, true, 0},
      {"after an earlier payment", false, 0, false, 1'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t order = ten_line_order(c.takeaway);
    if (c.earlier_payment > 0) cafe().pay(order, c.earlier_payment, db::PaymentMethod::Card);
    const std::int64_t due = cafe().details(order).order.remaining_kurus;
    const std::int64_t total = cafe().details(order).order.total_kurus;
    if (c.stale_total) conn().execute("UPDATE orders SET total_kurus = 1 WHERE id = ?1", order);
    const Reads reads = reads_of(
        "add_payment", {{"order_id", order}, {"amount_kurus", due + c.change}, {"method", "CASH"}});
    SCOPED_TRACE(reads.listing);
    EXPECT_EQ(reads.order_rows, 1);
    // The line loader once; the close sends the waiting lines to the kitchen from the lines the
    // payment holds, and reads only what the tickets need beside them: the lines' stations and
    // their set-menu parts.
    EXPECT_EQ(reads.order_lines, 1 + 2);
    EXPECT_EQ(reads.one_line_modifiers, 0);
    // The order's row is written twice, its payment and its close: the totals, unchanged since
    // the lines were added, are not written again; stale ones are. The waiting lines go out in
    // one statement.
    EXPECT_EQ(reads.order_row_writes, c.stale_total ? 3 : 2);
    EXPECT_EQ(reads.order_line_writes, 1);
    // The records and refunds of the order's payments are read only when it had one before.
    EXPECT_EQ(reads.payment_extras, c.earlier_payment > 0 ? 2 : 0);
    EXPECT_EQ(cafe().details(order).order.total_kurus, total);
    EXPECT_EQ(rows(("SELECT COUNT(*) FROM order_items WHERE status = 'PENDING' AND order_id = " +
                    std::to_string(order))
                       .c_str()),
              0);
    // The steps after the payment did their work: the receipt, as the order's receipt reads
    // now, and the waiting lines' tickets.
    EXPECT_EQ(conn().query_text(
                  "SELECT preview FROM print_jobs WHERE kind = 'RECEIPT' AND order_id = ?1", order),
              print::render_receipt(conn(), order));
    EXPECT_EQ(
        rows(("SELECT COUNT(*) FROM kitchen_tickets WHERE order_id = " + std::to_string(order) +
              " AND id NOT IN (SELECT ticket_id FROM print_jobs WHERE ticket_id IS NOT NULL)")
                 .c_str()),
        0);
  }
}

TEST_F(OrderCommandReadsTest, ABillRequestPrintsItsReceiptFromTheOrderItAnswers) {
  for (const bool takeaway : {false, true}) {
    SCOPED_TRACE(takeaway ? "to take away" : "at a table");
    const std::int64_t order = ten_line_order(takeaway);
    cafe().discount(order, 1'234);
    const Reads reads = reads_of("request_bill", {{"order_id", order}});
    SCOPED_TRACE(reads.listing);
    EXPECT_EQ(reads.order_rows, 1);
    EXPECT_EQ(reads.order_lines, 1);
    EXPECT_EQ(conn().query_text(
                  "SELECT preview FROM print_jobs WHERE kind = 'RECEIPT' AND order_id = ?1", order),
              print::render_receipt(conn(), order));
  }
}

}  // namespace
}  // namespace zelvorin
