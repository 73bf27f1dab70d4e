// The printers table as the management screen keeps it: the seeded spool printers, saving with
// its rights and bounds, and the lookup by target that every print job makes.

#include "orders/print/printers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Exercises the printers table through upsert_printer, get_printers and get_printer, on a test
// database that starts with one row each for BAR, KITCHEN and RECEIPT. Saves are judged by the row
// they return and by the row count, refusals by their kind, their text and the row left behind.
// The listing and the refused saves are also checked to leave no transaction open on the shared
// connection.
class PrintersTest : public testing::DbTest {
 protected:
  std::int64_t admin() { return cafe().admin.id; }
  std::int64_t rows() { return conn().query_int64("SELECT COUNT(*) FROM printers"); }
};

// With the description left empty, gMock builds the failure text from the matcher's name and its
// four arguments.
MATCHER_P4(IsPrinter, target, host, port, enabled, "") {
  return arg.target == target && arg.host == host && arg.port == port && arg.enabled == enabled;
}

TEST_F(PrintersTest, FreshDatabaseSpoolsEveryTarget) {
  // ElementsAre fixes order and length, so the listing must be sorted by target and hold nothing
  // further.
  EXPECT_THAT(print::get_printers(conn()),
              ::testing::ElementsAre(IsPrinter("BAR", "spool", 9100, true),
                                     IsPrinter("KITCHEN", "spool", 9100, true),
                                     IsPrinter("RECEIPT", "spool", 9100, true)));
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(PrintersTest, SaveReplacesTheTargetsRowInPlace) {
  // Padding around target and host is trimmed before storing. The two saves take both ends of the
  // port range, 65535 and 1, and the second is made by a cashier, so saving is not for admins
  // alone.
  EXPECT_THAT(print::upsert_printer(conn(), " RECEIPT ", "  192.0.2.10 ", 65535, false, admin()),
              IsPrinter("RECEIPT", "192.0.2.10", 65535, false));
  EXPECT_THAT(print::upsert_printer(conn(), "RECEIPT", "yazici.local", 1, true, cafe().cashier.id),
              IsPrinter("RECEIPT", "yazici.local", 1, true));
  EXPECT_THAT(print::get_printer(conn(), "RECEIPT"), IsPrinter("RECEIPT", "yazici.local", 1, true));
  EXPECT_EQ(rows(), 3);

  // A target missing from the table is inserted by the same save.
  conn().execute("DELETE FROM printers WHERE target = 'BAR'");
  // The delete leaves two rows, so the count of 3 below shows an insert.
  EXPECT_THAT(print::upsert_printer(conn(), "BAR", "spool", 9100, true, admin()),
              IsPrinter("BAR", "spool", 9100, true));
  EXPECT_EQ(rows(), 3);
}

TEST_F(PrintersTest, SaveRefusalsComeInOrderAndChangeNothing) {
  const std::int64_t waiter = cafe().waiter.id;
  struct Case {
    const char* name;
    std::optional<std::int64_t> staff_id;
    std::string target;
    std::string host;
    std::int64_t port;
    ErrorKind kind;
    const char* error;
  };
  // Some rows break several rules at once, and the text answered shows which check runs first:
  // rights, target, host, port. NONE with a blank host and port 0 gets the target's text.
  const std::vector<Case> cases = {
      {"waiter before target", waiter, "bar", "10.0.0.5", 9100, ErrorKind::Denied,
       "yönetim için yetkin yok"},
      {"no acting member", std::nullopt, "BAR", "10.0.0.5", 9100, ErrorKind::Denied,
       "yönetim için yetkin yok"},
      {"lower-case target", admin(), "receipt", "10.0.0.5", 9100, ErrorKind::InvalidInput,
       "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı"},
      {"target before host", admin(), "NONE", " ", 0, ErrorKind::InvalidInput,
       "yazıcı hedefi BAR, KITCHEN veya RECEIPT olmalı"},
      {"blank host", admin(), "BAR", " \t ", 9100, ErrorKind::InvalidInput,
       "yazıcı adresi boş olamaz"},
      {"host before port", admin(), "BAR", "", 0, ErrorKind::InvalidInput,
       "yazıcı adresi boş olamaz"},
      {"port 0", admin(), "BAR", "10.0.0.5", 0, ErrorKind::InvalidInput, "yazıcı portu geçersiz"},
      {"port -1", admin(), "BAR", "10.0.0.5", -1, ErrorKind::InvalidInput, "yazıcı portu geçersiz"},
      {"port 65536", admin(), "BAR", "10.0.0.5", 65536, ErrorKind::InvalidInput,
       "yazıcı portu geçersiz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DB_ERROR(print::upsert_printer(conn(), c.target, c.host, c.port, true, c.staff_id),
                    c.kind, c.error);
  }
  EXPECT_THAT(print::get_printer(conn(), "BAR"), IsPrinter("BAR", "spool", 9100, true));
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(PrintersTest, LookupMatchesTheTargetExactly) {
  // Unlike the save, the lookup neither trims nor folds case.
  EXPECT_DB_ERROR(print::get_printer(conn(), " BAR"), ErrorKind::NotFound, "yazıcı tanımı yok");
  EXPECT_DB_ERROR(print::get_printer(conn(), "bar"), ErrorKind::NotFound, "yazıcı tanımı yok");
  conn().execute("DELETE FROM printers WHERE target = 'KITCHEN'");
  // A missing row is refused, with no fallback to a spool printer.
  EXPECT_DB_ERROR(print::get_printer(conn(), "KITCHEN"), ErrorKind::NotFound, "yazıcı tanımı yok");
}

}  // namespace
}  // namespace zelvorin
