#pragma once
// Shared test fixtures: a fresh temporary folder per test, a database opened in it through the
// same opening routine the program uses with the scenario kit on it, and that database opened
// also as the program's handle.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/error.hpp"
#include "core/open.hpp"
#include "support/scenario.hpp"

namespace zelvorin::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zelvorin-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    db::reset_clock();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A fresh, fully opened database file "zelvorin.db" in the test's folder, and the scenario kit on
// its connection.
class DbTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    db_path_ = dir() / "zelvorin.db";
    conn_.emplace(db::open_connection(db_path_));
  }
  void TearDown() override {
    cafe_.reset();
    conn_.reset();
    TempDirTest::TearDown();
  }
  db::Connection& conn() { return *conn_; }
  // The kit, made on first use (it reads the seeded members when it is made).
  Scenario& cafe() {
    if (!cafe_) cafe_.emplace(conn());
    return *cafe_;
  }
  const std::filesystem::path& db_path() const { return db_path_; }
  // Closes and reopens the file, as a restart of the program would.
  void reopen() {
    cafe_.reset();
    conn_.reset();
    conn_.emplace(db::open_connection(db_path_));
  }

 private:
  std::filesystem::path db_path_;
  std::optional<db::Connection> conn_;
  std::optional<Scenario> cafe_;
};

// A fresh database file opened both as a plain connection (conn()) and as the program's locked
// handle (database_), for tests of code that takes the handle while the test arranges and reads
// rows through the plain connection. A test may reset and reopen database_ to act out a restart.
class HandleTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    database_.emplace(db::Database::open(db_path()));
  }
  void TearDown() override {
    database_.reset();
    DbTest::TearDown();
  }
  db::Database& database() { return *database_; }

  std::optional<db::Database> database_;
};

// Asserts that a statement throws a DbError of the kind `expected_kind` (a db::DbError::Kind,
// written ErrorKind::NotFound and so on) whose shown text is exactly `text`.
#define EXPECT_DB_ERROR(statement, expected_kind, text)                                        \
  do {                                                                                         \
    try {                                                                                      \
      statement;                                                                               \
      ADD_FAILURE() << "expected DbError \"" << (text) << "\", nothing thrown";                \
    } catch (const ::zelvorin::db::DbError& e) {                                               \
      EXPECT_EQ(std::string(e.what()), std::string(text));                                     \
      EXPECT_EQ(::zelvorin::db::kind_name(e.kind()), ::zelvorin::db::kind_name(expected_kind)) \
          << e.what();                                                                         \
    }                                                                                          \
  } while (0)

}  // namespace zelvorin::testing

namespace zelvorin {
// The kinds of DbError as the tests name them.
using ErrorKind = db::DbError::Kind;
}  // namespace zelvorin
