// Every failure text that the program raises, each built through the factory that raises it: the
// kinds that the program asks instead of reading texts stand for exactly the texts that the rules
// name. The table is collected from the sources by scripts/error_texts.mjs at build time.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/error.hpp"
#include "lan/sessions.hpp"
#include "staff/staff.hpp"

namespace zelvorin {
namespace {

using Kind = db::DbError::Kind;

struct RaisedText {
  std::string_view factory;
  db::DbError (*make)(std::string_view);
  std::string_view text;  // "…" stands for a part that the raising site fills in
  std::string_view where;
};

const RaisedText kRaisedTexts[] = {
#include "error_texts.inc"
};

constexpr std::string_view kSqlitePrefix = "veritabanı hatası: ";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string describe(const RaisedText& raised, const db::DbError& error) {
  return std::string(raised.where) + ": " + std::string(raised.factory) + " \"" + error.what() +
         "\" (" + std::string(db::kind_name(error.kind())) + ")";
}

// The collection is only worth its walk if it holds what is raised: a sample of texts from plain
// sites, from constants in other files, from functions that raise their caller's text and from
// the failures that a function returns, each with its kind.
TEST(RaisedTexts, TheCollectionHoldsTextsFromEveryKindOfSite) {
  struct Expected {
    std::string_view text;
    Kind kind;
  };
  const Expected expected[] = {
      {"PIN hatalı", Kind::WrongPin},
      {"PIN 4 haneli sayı olmalı", Kind::Pin},
      {"önce PIN ile giriş yap", Kind::Pin},
      {"indirim veya ikram için yönetici PIN'i gerekli", Kind::Pin},  // through approval
      {"personel pasif", Kind::Inactive},
      {"bu işlem için yetkin yok", Kind::Denied},            // through require_not_waiter
      {"yedeği yalnız yönetici geri yükler", Kind::Denied},  // through require_admin
      {"ürün adı boş olamaz", Kind::InvalidInput},           // a label given by the caller
      {"sipariş bulunamadı", Kind::NotFound},
      {"kasa kapalı, önce kasayı aç", Kind::RuleRefused},
      {"veritabanı meşgul, biraz sonra yeniden dene", Kind::Busy},
      {"veritabanı kilidi bozuk", Kind::Database},
      {"veritabanı hatası: Query returned no rows", Kind::Database},
      {"yazıcıya bağlanılamadı", Kind::File},  // returned by the printer transport
      {"dosya hatası: …", Kind::File},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.text));
    bool found = false;
    for (const RaisedText& raised : kRaisedTexts) {
      const db::DbError error = raised.make(raised.text);
      if (error.what() != e.text) continue;
      found = true;
      EXPECT_EQ(db::kind_name(error.kind()), db::kind_name(e.kind)) << describe(raised, error);
    }
    EXPECT_TRUE(found) << "not collected";
  }
  EXPECT_GT(std::size(kRaisedTexts), 250u);
}

// The LAN limiter keeps a failed manager-PIN attempt by the failure's kind. The rule it stands for
// is stated on the texts: the text contains "PIN", or is exactly "personel pasif". Both must agree
// on every text; a login keeps its attempt whatever the failure. The LAN-wide budget counts one
// kind only, and that kind is exactly the missed guess "PIN hatalı".
TEST(RaisedTexts, TheLimiterCountsExactlyTheTextsNamingAPinOrAnInactiveMember) {
  for (const RaisedText& raised : kRaisedTexts) {
    const db::DbError error = raised.make(raised.text);
    const std::string_view text = error.what();
    SCOPED_TRACE(describe(raised, error));
    EXPECT_EQ(lan::keeps_pin_attempt(lan::PinCall::ManagerPin, error.kind()),
              lan::keeps_pin_attempt(lan::PinCall::ManagerPin, text));
    EXPECT_EQ(error.kind() == Kind::Pin || error.kind() == Kind::WrongPin, contains(text, "PIN"));
    EXPECT_EQ(error.kind() == Kind::WrongPin, text == staff::kPinWrong);
    EXPECT_EQ(error.kind() == Kind::Inactive, text == staff::kStaffInactive);
    EXPECT_TRUE(lan::keeps_pin_attempt(lan::PinCall::Login, error.kind()));
  }
}

// The words of a text that say what went wrong go with one kind wherever they are raised.
TEST(RaisedTexts, KindsFollowTheWordsOfTheirTexts) {
  struct Rule {
    std::string_view words;
    Kind kind;
  };
  // A folder that is not there is a matter of the file system; any other thing not found is a
  // record asked for.
  const Rule rules[] = {
      {"yetkin yok", Kind::Denied},     {"yalnız yönetici", Kind::Denied},
      {"taştı", Kind::InvalidInput},    {"boş olamaz", Kind::InvalidInput},
      {"çok uzun", Kind::InvalidInput}, {"klasörü bulunamadı", Kind::File},
      {"dosya hatası: ", Kind::File},
  };
  for (const RaisedText& raised : kRaisedTexts) {
    const db::DbError error = raised.make(raised.text);
    const std::string_view text = error.what();
    SCOPED_TRACE(describe(raised, error));
    for (const Rule& rule : rules) {
      if (contains(text, rule.words)) {
        EXPECT_EQ(db::kind_name(error.kind()), db::kind_name(rule.kind)) << rule.words;
      }
    }
    if (contains(text, "bulunamadı") && !contains(text, "klasörü bulunamadı")) {
      EXPECT_EQ(error.kind(), Kind::NotFound);
    }
    // The factories show the text as given; SQLite's failures carry the one prefix, and no other
    // failure looks like one of them.
    if (raised.factory == "DbError::sqlite") {
      EXPECT_EQ(text, std::string(kSqlitePrefix) + std::string(raised.text));
      EXPECT_EQ(error.kind(), Kind::Database);
    } else {
      EXPECT_EQ(text, raised.text);
      EXPECT_FALSE(text.starts_with(kSqlitePrefix));
    }
  }
}

// SQLite's own failures: a busy or locked database is Busy, everything else Database, and the
// extended result code goes along for the rules that need it (a taken PIN).
class SqliteFailureKinds : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zelvorin-error-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string file() const { return (folder_ / "kinds.db").string(); }

  std::filesystem::path folder_;
};

TEST_F(SqliteFailureKinds, BusyLockedAndConstraintFailuresAreToldApartByTheirCode) {
  struct Case {
    int code;
    Kind kind;
  };
  const Case cases[] = {
      {0, Kind::Database},
      {SQLITE_BUSY, Kind::Busy},
      {SQLITE_BUSY_SNAPSHOT, Kind::Busy},
      {SQLITE_LOCKED, Kind::Busy},
      {SQLITE_CONSTRAINT_UNIQUE, Kind::Database},
      {SQLITE_IOERR, Kind::Database},
  };
  for (const Case& c : cases) {
    const db::DbError error = db::DbError::sqlite("x", c.code);
    EXPECT_EQ(db::kind_name(error.kind()), db::kind_name(c.kind)) << c.code;
    EXPECT_EQ(error.sqlite_code(), c.code);
    EXPECT_STREQ(error.what(), "veritabanı hatası: x");
  }
  EXPECT_EQ(db::refused_error("stok yetersiz").sqlite_code(), 0);

  db::Connection holder = db::Connection::open(file());
  db::Connection other = db::Connection::open(file());
  holder.execute_script("CREATE TABLE t (id INTEGER PRIMARY KEY, code TEXT UNIQUE)");
  holder.execute("INSERT INTO t (code) VALUES ('a')");
  try {
    holder.execute("INSERT INTO t (code) VALUES ('a')");
    ADD_FAILURE() << "a second 'a' was stored";
  } catch (const db::DbError& error) {
    EXPECT_EQ(error.sqlite_code(), SQLITE_CONSTRAINT_UNIQUE) << error.what();
    EXPECT_EQ(error.kind(), Kind::Database);
  }
  try {
    holder.execute("INSERT INTO t (id, code) VALUES (1, 'b')");
    ADD_FAILURE() << "a second row 1 was stored";
  } catch (const db::DbError& error) {
    EXPECT_EQ(error.sqlite_code(), SQLITE_CONSTRAINT_PRIMARYKEY) << error.what();
  }

  holder.execute_script("BEGIN IMMEDIATE");
  try {
    other.execute_script("BEGIN IMMEDIATE");
    ADD_FAILURE() << "two writers at once";
  } catch (const db::DbError& error) {
    EXPECT_EQ(error.kind(), Kind::Busy) << error.what();
    EXPECT_TRUE(std::string_view(error.what()).starts_with(kSqlitePrefix));
  }
  try {
    other.execute("INSERT INTO t (code) VALUES ('c')");
    ADD_FAILURE() << "a write while another writer holds the file";
  } catch (const db::DbError& error) {
    EXPECT_EQ(error.kind(), Kind::Busy) << error.what();
  }
  holder.execute_script("COMMIT");
}

}  // namespace
}  // namespace zelvorin
