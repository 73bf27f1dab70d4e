// Guest ratings: what a rating from a table's page stores, the one rating per table and 600
// seconds, the comment's cut, and the managers' summary of a date range with its average.

#include "guest/feedback.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "guest/calls.hpp"
#include "guest/qr.hpp"
#include "support/action_test_support.hpp"

namespace zelvorin::testing {
namespace {

// 2025-06-15 12:00 UTC, 15:00 local.
constexpr std::int64_t kNow = 1'749'988'800;

// Ratings are written through rate(), which calls guest::submit_feedback directly, and the summary
// is read back through run(), which goes by the action table, so both ends meet in the same
// feedback table.
class FeedbackTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // table_ is the action table, not a café table. The "feedback" action must be registered here
    // before a test can run it.
    guest::register_contact_actions(table_);
    // The clock is fixed before any rating, because tests compare created_at with kNow and a
    // summary without dates covers the day of this clock.
    cafe().at(kNow);
    table_one_ = cafe().seeded_table(0);
    table_two_ = cafe().seeded_table(1);
  }
  // The table id is an argument beside the body, so no QR token is needed to rate. Finding the
  // table from a token is tested on its own through guest::resolve_feedback_table.
  nlohmann::json rate(const nlohmann::json& body, std::int64_t table) {
    return guest::submit_feedback(database(), body, table);
  }
  // A dropped rating is answered just like a kept one, so tests tell them apart by this count over
  // all tables.
  std::int64_t stored() { return conn().query_int64("SELECT COUNT(*) FROM feedback"); }

  std::int64_t table_one_ = 0, table_two_ = 0;
};

TEST_F(FeedbackTest, ARatingIsStoredWithItsTableSourceAndTime) {
  EXPECT_EQ(rate({{"rating", 4}, {"comment", "  çok güzeldi \n"}}, table_one_),
            nlohmann::json({{"ok", true}}));
  // In SQLite a NULL operand makes the whole concatenation NULL, so this one comparison also shows
  // that none of the five columns was left NULL.
  EXPECT_EQ(conn().query_text("SELECT table_id || '/' || source || '/' || rating || '/' || comment "
                              "|| '/' || created_at FROM feedback"),
            std::to_string(table_one_) + "/QR/4/çok güzeldi/" + std::to_string(kNow));
  // Without a comment, or with one that is not a string, the comment is empty.
  EXPECT_EQ(rate({{"rating", 5}, {"comment", 7}}, table_two_), nlohmann::json({{"ok", true}}));
  // The second rating goes to the other table because the clock has not moved: at table one it
  // would fall within the 600 seconds and be dropped.
  EXPECT_EQ(conn().query_text("SELECT comment FROM feedback WHERE table_id = ?1", table_two_), "");
}

TEST_F(FeedbackTest, ARatingOutsideOneToFiveAsAnIntegerIsRefusedAndNotStored) {
  // The type counts as well as the value: 4.0 is a JSON float and is refused although it is whole,
  // as are "4" and true. The last body is above the signed 64-bit maximum, and the one before it
  // is an array rather than an object.
  for (const nlohmann::json& body :
       {nlohmann::json{{"rating", 0}}, nlohmann::json{{"rating", 6}},
        nlohmann::json{{"rating", 4.5}}, nlohmann::json{{"rating", 4.0}},
        nlohmann::json{{"rating", "4"}}, nlohmann::json{{"rating", true}},
        nlohmann::json{{"rating", -1}}, nlohmann::json::object(), nlohmann::json::array({4}),
        nlohmann::json{{"rating", 18446744073709551615ull}}}) {
    SCOPED_TRACE(body.dump());
    EXPECT_DB_ERROR(rate(body, table_one_), ErrorKind::InvalidInput,
                    "puan 1 ile 5 arasında olmalı");
  }
  EXPECT_EQ(stored(), 0);
}

TEST_F(FeedbackTest, ATableRatesOncePerSixHundredSeconds) {
  struct Step {
    std::int64_t at;
    std::int64_t table;
    std::int64_t stored_after;
  };
  // The window counts from the last kept rating of the same table, exclusive of the 600th second.
  const std::vector<Step> steps = {
      {kNow, table_one_, 1},       {kNow + 599, table_one_, 1},  {kNow + 599, table_two_, 2},
      {kNow + 600, table_one_, 3}, {kNow + 1199, table_one_, 3}, {kNow + 1200, table_one_, 4},
  };
  // The steps build on each other's rows, so their order matters. Table one's rating at +599 is
  // dropped and does not restart the window, or the one at +600 would be dropped too. The one at
  // +1199 is 599 seconds after the kept one at +600, and +1200 is exactly 600 after it.
  for (const Step& step : steps) {
    db::set_clock_unix_seconds(step.at);
    EXPECT_EQ(rate({{"rating", 3}}, step.table), nlohmann::json({{"ok", true}}));
    EXPECT_EQ(stored(), step.stored_after) << step.at - kNow;
  }
  // The answer within the window is the same, but the first rating stands.
  db::set_clock_unix_seconds(kNow + 1300);
  // The last kept rating is from +1200, so this one comes 100 seconds into its window. The steps
  // above only stored threes, so a single row with rating 1 would show an insert or an overwrite.
  rate({{"rating", 1}, {"comment", "ikinci"}}, table_one_);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM feedback WHERE rating = 1"), 0);
}

TEST_F(FeedbackTest, TheCommentIsCutAtFiveHundredCharactersNotBytes) {
  std::string long_comment;
  // "ğ" takes two bytes in UTF-8, so a cut at 500 bytes would keep only 250 of them.
  for (int i = 0; i < 600; ++i) long_comment += "ğ";
  std::string kept;
  for (int i = 0; i < 500; ++i) kept += "ğ";
  // The leading space must be trimmed before the cut. Cutting first would spend one of the 500
  // characters on it and leave 499 letters.
  rate({{"rating", 5}, {"comment", " " + long_comment}}, table_one_);
  EXPECT_EQ(conn().query_text("SELECT comment FROM feedback"), kept);
}

TEST_F(FeedbackTest, TheSummaryAveragesTheRangeNewestFirst) {
  const std::int64_t manager = cafe().admin.id;
  // An empty range gives an average of 0 and an empty array, not a null or an error.
  EXPECT_EQ(run("feedback", nlohmann::json::object(), manager),
            nlohmann::json({{"average_x10", 0}, {"count", 0}, {"rows", nlohmann::json::array()}}));

  const std::int64_t gone = cafe().add_table(cafe().hall, "Bahçe 9");
  for (const auto& [table, rating] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {table_one_, 5}, {table_two_, 4}, {gone, 4}}) {
    rate({{"rating", rating}, {"comment", "not"}}, table);
  }
  // The table goes only after it has been rated. Its rating must still count, with an empty name
  // in the summary.
  conn().execute("DELETE FROM tables WHERE id = ?1", gone);
  // A rating of the day before is outside a range of today.
  conn().execute(
      "INSERT INTO feedback (table_id, source, rating, comment, created_at) VALUES (?1, 'QR', 1, "
      "'', ?2)",
      table_one_, kNow - 86400);

  const nlohmann::json today = run("feedback", nlohmann::json::object(), manager);
  EXPECT_EQ(today.at("count"), 3);
  // (5 + 4 + 4) / 3 is 4.33, which becomes 43 in tenths.
  EXPECT_EQ(today.at("average_x10"), 43);
  std::vector<std::string> names;
  for (const nlohmann::json& row : today.at("rows")) {
    names.push_back(row.at("table_name").get<std::string>());
    EXPECT_EQ(row.at("created_at"), kNow);
    EXPECT_EQ(row.at("comment"), "not");
  }
  // The three ratings share one created_at, so the expected order is the reverse of their
  // insertion.
  EXPECT_EQ(names, (std::vector<std::string>{"", "Masa 2", "Masa 1"}));

  const nlohmann::json two_days =
      run("feedback", {{"start", "2025-06-14"}, {"end", "2025-06-15"}}, cafe().cashier.id);
  // The fourth row is the inserted one from 14 June, which brings the average to 14 / 4 = 3.5.
  EXPECT_EQ(two_days.at("count"), 4);
  EXPECT_EQ(two_days.at("average_x10"), 35);

  // This has to run first. The row with rating 1 has the highest id, so only once it is gone does
  // MAX(id) point at the deleted table's 4, which leaves 5 and 4 for an average of 4.5.
  conn().execute("DELETE FROM feedback WHERE rating = 1");
  conn().execute("DELETE FROM feedback WHERE id = (SELECT MAX(id) FROM feedback)");
  EXPECT_EQ(run("feedback", nlohmann::json::object(), manager).at("average_x10"), 45);
}

TEST_F(FeedbackTest, TheTokensTableIsFoundOnlyWithTheMenuAndRatingsOn) {
  const nlohmann::json listed = qr::qr_tables(conn(), {cafe().admin.id, std::nullopt, {}});
  std::string token;
  for (const nlohmann::json& row : listed) {
    if (row.at("table_id") == table_two_) token = row.at("token").get<std::string>();
  }
  // ASSERT stops the test if no row matched table two, since the cases below mean nothing without
  // a real token.
  ASSERT_EQ(token.size(), 32u);
  // kind and error are either both set or both empty: the loop tests only error and then
  // dereferences both.
  struct Case {
    const char* qr_menu;
    const char* ratings;
    std::string token;
    std::optional<ErrorKind> kind;
    std::optional<std::string> error;
  };
  // Pairs of faults fix the order of the checks: with the menu off a bad token still gets the
  // menu's text, and with ratings off a bad token gets the token's text. The ratings switch is on
  // only for exactly "1".
  const std::vector<Case> cases = {
      {"1", "1", token, std::nullopt, std::nullopt},
      // The menu switch comes before the token and before the ratings switch.
      {"0", "1", token, ErrorKind::RuleRefused, "QR menü kapalı"},
      {"0", "1", "yok", ErrorKind::RuleRefused, "QR menü kapalı"},
      {"1", "1", "yok", ErrorKind::NotFound, "QR kod geçersiz"},
      {"1", "1", "", ErrorKind::NotFound, "QR kod geçersiz"},
      {"1", "0", "yok", ErrorKind::NotFound, "QR kod geçersiz"},
      {"1", "0", token, ErrorKind::RuleRefused, "değerlendirme kapalı"},
      {"1", "true", token, ErrorKind::RuleRefused, "değerlendirme kapalı"},
      {"1", "01", token, ErrorKind::RuleRefused, "değerlendirme kapalı"},
      {"1", "", token, ErrorKind::RuleRefused, "değerlendirme kapalı"},
  };
  for (const Case& c : cases) {
    settings::set_value(conn(), settings::kQrMenu, c.qr_menu);
    settings::set_value(conn(), settings::kFeedback, c.ratings);
    SCOPED_TRACE(std::string(c.qr_menu) + " / " + c.ratings + " / " + c.token);
    if (c.error) {
      EXPECT_DB_ERROR(guest::resolve_feedback_table(database(), c.token), *c.kind, *c.error);
    } else {
      EXPECT_EQ(guest::resolve_feedback_table(database(), c.token), table_two_);
    }
  }
  EXPECT_EQ(stored(), 0);
}

TEST_F(FeedbackTest, WaitersDoNotReadTheSummary) {
  EXPECT_DB_ERROR(run("feedback", nlohmann::json::object(), cafe().waiter.id), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
  // The admin may read the summary, so what is refused here is the date with month 13 and not the
  // role.
  EXPECT_DB_ERROR(run("feedback", {{"start", "2025-13-01"}}, cafe().admin.id),
                  ErrorKind::InvalidInput, "tarih YYYY-AA-GG olmalı");
}

}  // namespace
}  // namespace zelvorin::testing
