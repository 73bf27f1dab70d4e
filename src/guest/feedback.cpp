/*
 * Stores guests' star ratings and reports them to staff. A rating comes in through two separately
 * locked steps: resolve_feedback_table turns the token into a table id, and submit_feedback then
 * takes that id without looking at the token or the switch again, so the order of the two calls
 * matters. The feedback action later selects the stored rows by created_at and averages them.
 */
#include "guest/feedback.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "guest/qr.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::guest {
namespace {

nlohmann::json submit_locked(db::Connection& connection, const nlohmann::json& body,
                             std::int64_t table_id) {
  // A fraction, a string or a missing key reads as 0, which the range refuses.
  const std::int64_t rating = modules::read_int(body, "rating");
  if (rating < 1 || rating > 5) throw db::invalid_input_error(kRatingInvalid);

  // One clock reading serves both the window check and the stored created_at, so the next check
  // measures from exactly this moment.
  const std::int64_t now = db::now_unix_seconds();
  // With now at 10000 the bound is 9400: a rating stored at 9401 still blocks, one stored at 9400
  // no longer does. A rating that is dropped leaves no row, so repeated taps do not extend the
  // window.
  const std::int64_t recent = connection.query_int64(
      "SELECT COUNT(*) FROM feedback WHERE table_id = ?1 AND created_at > ?2", table_id,
      now - kFeedbackWindowSeconds);
  if (recent == 0) {
    const std::string raw = modules::read_str(body, "comment");
    const std::string comment(
        db::first_characters(db::trim_unicode_space(raw), kFeedbackCommentChars));
    connection.execute(
        "INSERT INTO feedback (table_id, source, rating, comment, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        table_id, kFeedbackSourceQr, rating, comment, now);
  }
  return nlohmann::json{{"ok", true}};
}

}  // namespace

std::int64_t resolve_feedback_table(db::Database& database, std::string_view token) {
  return database.with_lock([&](db::Connection& connection) {
    // The token is resolved first, so a closed menu or an unknown token is refused before the
    // ratings switch is read.
    const std::int64_t table_id = qr::resolve_token(connection, token).table_id;
    if (!settings::get_flag(connection, settings::kFeedback)) {
      throw db::refused_error(kFeedbackOff);
    }
    return table_id;
  });
}

nlohmann::json submit_feedback(db::Database& database, const nlohmann::json& body,
                               std::int64_t table_id) {
  return database.with_lock(
      [&](db::Connection& connection) { return submit_locked(connection, body, table_id); });
}

nlohmann::json feedback(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  std::vector<modules::JsonRow> rows = modules::query_json(
      connection,
      "SELECT f.id, f.rating, f.comment, f.created_at, COALESCE(t.name, '') AS table_name\n"
      "FROM feedback AS f LEFT JOIN tables AS t ON t.id = f.table_id\n"
      "WHERE f.created_at >= ?1 AND f.created_at < ?2\n"
      "ORDER BY f.id DESC",
      {range.from, range.to});
  // Each rating is 1 to 5, so neither the sum nor ten times it can leave the 64-bit range for
  // any number of rows a file can hold.
  std::int64_t sum = 0;
  for (const modules::JsonRow& row : rows) sum += row.at("rating").get<std::int64_t>();
  const auto count = static_cast<std::int64_t>(rows.size());
  nlohmann::json result = nlohmann::json::object();
  // Ratings 5, 4 and 4 give 13 * 10 / 3 = 43, meaning 4.3; the test for 0 avoids a division by
  // zero.
  result["average_x10"] = count == 0 ? 0 : sum * 10 / count;
  result["count"] = count;
  result["rows"] = modules::json_or_error(std::move(rows));
  return result;
}

}  // namespace zelvorin::guest
