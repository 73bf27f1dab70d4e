// Rows of module statements as JSON objects, and the single-row and sum helpers built on them.

#include "core/json_rows.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/records/record.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using modules::JsonRow;
using nlohmann::json;

class JsonRowsTest : public testing::DbTest {};

// An integer in a column whose name starts with lowercase "is_" becomes a boolean, true for any
// value but 0, so -3 gives true. Text and NULL in such a column keep their kind, and "is", "isx"
// and "IS_UPPER" stay numbers.
TEST_F(JsonRowsTest, ValuesFollowTheirKindAndFlagColumnsTheirName) {
  struct Case {
    const char* select;
    json expected;
  };
  // The edge rows: both ends of the 64-bit range come through exactly, the invalid byte FF inside
  // a text becomes U+FFFD (EF BF BD), and of two columns with the same name the later value wins.
  const Case cases[] = {
      {"SELECT 1 AS is_a, 'x' AS is_b, NULL AS is_c, 2 AS count",
       {{"count", 2}, {"is_a", true}, {"is_b", "x"}, {"is_c", nullptr}}},
      {"SELECT 0 AS is_open, -3 AS is_neg, 7 AS is_",
       {{"is_open", false}, {"is_neg", true}, {"is_", true}}},
      {"SELECT 1 AS \"is\", 1 AS isx, 1 AS IS_UPPER", {{"is", 1}, {"isx", 1}, {"IS_UPPER", 1}}},
      {"SELECT 9223372036854775807 AS hi, -9223372036854775807 - 1 AS lo",
       {{"hi", std::numeric_limits<std::int64_t>::max()},
        {"lo", std::numeric_limits<std::int64_t>::min()}}},
      {"SELECT 'çay' AS name, CAST(x'66ff6f' AS TEXT) AS broken",
       {{"name", "çay"}, {"broken", "f\xEF\xBF\xBDo"}}},
      {"SELECT 1 AS a, 2 AS a", {{"a", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    const auto rows = modules::query_json_no_params(conn(), c.select);
    // Must stop the test on a wrong count, because rows[0] is read next.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c.expected);
  }
}

TEST_F(JsonRowsTest, KeysAreWrittenInByteOrderNotColumnOrder) {
  const auto rows =
      modules::query_json_no_params(conn(), "SELECT 1 AS is_a, 2 AS count, 3 AS Zed, 4 AS \"ä\"");
  ASSERT_EQ(rows.size(), 1u);
  // Byte order puts Z (5A) before the lowercase letters (from 61), and ä last because its UTF-8
  // form starts with C3.
  EXPECT_EQ(db::json_text(rows[0]), "{\"Zed\":3,\"count\":2,\"is_a\":true,\"ä\":4}");
}

TEST_F(JsonRowsTest, RealOrBlobAnywhereFailsTheWholeCall) {
  // AVG yields a REAL even when the result is whole, here 3.0, so a module statement has to
  // produce an integer itself.
  const char* statements[] = {
      "SELECT AVG(x) AS avg FROM (SELECT 2 AS x UNION ALL SELECT 4)",
      "SELECT x'00' AS data",
      // A clean first row does not save a result whose later row holds a REAL.
      "SELECT x FROM (SELECT 1 AS x, 1 AS k UNION ALL SELECT 1.5, 2) ORDER BY k",
      "SELECT 'text' AS is_ok, 2.0 AS is_real",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    EXPECT_DB_ERROR(modules::query_json_no_params(conn(), sql), ErrorKind::Database,
                    "beklenmeyen sütun türü");
    // The single-row helper fails on the third statement too, although its first row is an
    // integer, so it does not stop looking after that row.
    EXPECT_DB_ERROR(modules::query_one_json(conn(), sql, {}, "yok"), ErrorKind::Database,
                    "beklenmeyen sütun türü");
  }
}

TEST_F(JsonRowsTest, ParametersBindInOrderAndMustMatchTheStatement) {
  // An empty optional binds as NULL, and a filled one as the value it holds.
  const std::optional<std::int64_t> none;
  const std::optional<std::string> label = "Bahçe";
  const auto rows = modules::query_json(conn(), "SELECT ?1 AS n, ?2 AS t, ?3 AS z, ?4 AS o",
                                        {std::int64_t{-5}, "çay", none, label});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (json{{"n", -5}, {"t", "çay"}, {"z", nullptr}, {"o", "Bahçe"}}));

  const auto ordered = modules::query_json(
      conn(),
      "SELECT value FROM (SELECT 1 AS value UNION ALL SELECT 2 UNION ALL SELECT 3) "
      "WHERE value >= ?1 ORDER BY value DESC",
      {2});
  EXPECT_EQ(modules::json_or_error(ordered), json::parse(R"([{"value":3},{"value":2}])"));
  // No rows become an empty array, not null.
  EXPECT_EQ(modules::json_or_error({}), json::array());

  // SQLite by itself reads an unbound parameter as NULL, so without the count check the empty list
  // would quietly give a NULL total.
  for (const modules::SqlParams& wrong : {modules::SqlParams{}, modules::SqlParams{1, 2, 3}}) {
    SCOPED_TRACE(wrong.size());
    try {
      modules::query_json(conn(), "SELECT ?1 + ?2 AS total", wrong);
      ADD_FAILURE() << "a wrong parameter count was accepted";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.kind(), db::DbError::Kind::Database) << e.what();
    }
  }
}

TEST_F(JsonRowsTest, OneRowGivesTheFirstOrTheCallersText) {
  // ?1 is bound to 1, so the condition 1 = 0 leaves no row and the caller's text is raised as
  // NotFound.
  EXPECT_DB_ERROR(
      modules::query_one_json(conn(), "SELECT 1 AS x WHERE ?1 = 0", {1}, "ürün bulunamadı"),
      ErrorKind::NotFound, "ürün bulunamadı");
  // Further rows are no error; the statement's ORDER BY decides which one is returned, here 2.
  const JsonRow first = modules::query_one_json(
      conn(), "SELECT x FROM (SELECT 1 AS x UNION ALL SELECT 2) ORDER BY x DESC", {}, "yok");
  EXPECT_EQ(first, (json{{"x", 2}}));
}

TEST_F(JsonRowsTest, SumIsCheckedAndStrictAboutItsColumn) {
  const char* values = "SELECT v FROM (SELECT ?1 AS v UNION ALL SELECT ?2)";
  // A statement without rows sums to 0, while a row holding NULL is refused below.
  EXPECT_EQ(modules::query_sum(conn(), "SELECT 1 WHERE 0", {}), 0);
  EXPECT_EQ(modules::query_sum(conn(), values, {40, -2}), 38);
  // Overflow is reported in both directions instead of wrapping: the largest value plus 1 here,
  // the smallest plus -1 next.
  EXPECT_DB_ERROR(modules::query_sum(conn(), values, {std::numeric_limits<std::int64_t>::max(), 1}),
                  ErrorKind::InvalidInput, "tutar taştı");
  EXPECT_DB_ERROR(
      modules::query_sum(conn(), values, {std::numeric_limits<std::int64_t>::min(), -1}),
      ErrorKind::InvalidInput, "tutar taştı");
  // 1.0 is refused although it is whole, because the stored kind counts and not the value.
  for (const char* sql : {"SELECT NULL", "SELECT 'x'", "SELECT 1.0"}) {
    SCOPED_TRACE(sql);
    try {
      modules::query_sum(conn(), sql, {});
      ADD_FAILURE() << "a non-integer was summed";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.kind(), db::DbError::Kind::Database) << e.what();
    }
  }
}

}  // namespace
}  // namespace zelvorin
