#pragma once
// Guest feedback: the one-to-five-star rating with an optional comment that a guest leaves from a
// table's QR page, and the managers' read of the ratings of a date range with their average. A
// table leaves at most one rating per kFeedbackWindowSeconds; a rating within that window is
// answered as stored but not kept, so a guest who taps twice (or the next guest at the table)
// cannot pile up ratings.
//
// resolve_feedback_table and submit_feedback each lock the handle they are given (the LAN
// server's own) for their own step; the check and insert of a rating stand outside any
// transaction. Any thread may call them, but not while holding that lock. The module action runs
// inside the module runner's transaction.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::guest {

inline constexpr std::string_view kRatingInvalid = "puan 1 ile 5 arasında olmalı";
inline constexpr std::string_view kFeedbackOff = "değerlendirme kapalı";

// The value of the source column for ratings from the QR page.
inline constexpr std::string_view kFeedbackSourceQr = "QR";
// A comment is trimmed and cut to this many characters, without a refusal.
inline constexpr std::size_t kFeedbackCommentChars = 500;
// A table's next rating is kept only once its last one is this many seconds old.
inline constexpr std::int64_t kFeedbackWindowSeconds = 600;

// The locked step before a rating: the table of the token (qr::resolve_token: "QR menü kapalı",
// "QR kod geçersiz") with ratings switched on (the setting feedback exactly "1", else
// "değerlendirme kapalı"). Takes the handle's lock for this step only and writes nothing.
std::int64_t resolve_feedback_table(db::Database& database, std::string_view token);

// Stores the body's rating (a JSON integer 1 to 5, else "puan 1 ile 5 arasında olmalı") and its
// comment for the table, unless the table has a rating younger than the window. Answers
// {"ok": true} in both cases. The caller has resolved the table and checked that ratings are on.
nlohmann::json submit_feedback(db::Database& database, const nlohmann::json& body,
                               std::int64_t table_id);

// Action `feedback`: `start` and `end` as a date range, refused to waiters ("bu işlem için yetkin
// yok"). Answers {average_x10, count, rows}: the ratings of the range newest first (id, rating,
// comment, created_at, table_name, empty for a table no longer there), their number and ten times
// their average rounded down (0 for none).
nlohmann::json feedback(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::guest
