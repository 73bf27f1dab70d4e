/*
 * Turns the period report and the open orders into one JSON summary, writes it to the shared
 * folder and renders the HTML page from that same object. Publishing goes settings, name check,
 * summary, JSON file, page; listing publishes first and then reads the folder back, so this
 * branch's fresh figures are among the results. Summaries read from the folder may come from
 * elsewhere, so their members are read through helpers that answer empty text or 0 instead of
 * throwing. The publish mutex is taken before the handle's lock.
 */
#include "money/branch.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/records/cash_records.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/shared_files.hpp"
#include "core/text.hpp"
#include "money/period.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::branch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Added to Unix seconds before they are cut into days: a fixed three hours without daylight
// saving, so 22:00 UTC already counts as 01:00 of the next day.
constexpr std::int64_t kLocalOffset = 10800;
constexpr std::int64_t kDay = 86400;

// One publish at a time in this program, whichever handle and thread it comes from.
std::mutex publish_mutex;
// Makes the temporary names of one process distinct.
std::atomic<std::uint64_t> temp_sequence{0};

// Rounds down where C++ division rounds toward zero. For -1 / 86400 the quotient is 0 with a
// remainder and differing signs, so the answer is -1, the day before the epoch. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string date_of_day(std::int64_t day) {
  const admin::CivilDate date = admin::civil_from_days(day);
  return admin::format_date(date.year, date.month, date.day);
}

std::string local_date(std::int64_t unix_seconds) {
  return date_of_day(floor_div(unix_seconds + kLocalOffset, kDay));
}

// Holds only for 0 to 99: 7 gives "07", while a larger or negative value would leave the digit
// characters.
std::string two_digits(std::int64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// The one slug byte of a lower-case character.
char slug_byte(UChar32 c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  switch (c) {
    case U'ç':
      return 'c';
    case U'ğ':
      return 'g';
    case U'ı':
      return 'i';
    case U'ö':
      return 'o';
    case U'ş':
      return 's';
    case U'ü':
      return 'u';
    default:
      // Spaces, punctuation, the combining dot and letters of other scripts all end here, so a
      // slug holds nothing but a-z, 0-9 and "-" and cannot add a path separator to a file name.
      return '-';
  }
}

// A missing member, one of another type and a non-object all give empty text, where a direct typed
// read would throw.
std::string text_member(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(std::string(key));
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t int_member(const json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(std::string(key));
  if (it == object.end()) return 0;
  // Only whole JSON numbers count: 12 is read, while 12.0 and "12" give 0.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string valid_text(const std::string& bytes) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(bytes);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The marked summaries of the folder, in the folder's listing order. Entries the system reports
// as errors, files that are not readable, too big, not JSON (or nested too deep), and files
// without the marker 1 drop out without a message.
std::vector<json> read_summaries(const fs::path& folder, std::error_code& error) {
  std::vector<json> found;
  // A folder that cannot be opened is reported through error with an empty result, which lets the
  // callers tell it from a folder without summaries.
  fs::directory_iterator it(folder, error);
  if (error) return found;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      // An entry the system cannot report is skipped; a listing that cannot go on ends here.
      error.clear();
      break;
    }
    const std::string name = valid_text(it->path().filename().string());
    // Temporary files end in ".tmp", so a write still in progress is passed over. The cleaned name
    // serves this test alone; the file is opened by its own path, whatever bytes that holds.
    if (name.size() < kFilePrefix.size() || !name.starts_with(kFilePrefix) ||
        !name.ends_with(".json")) {
      continue;
    }
    std::string text;
    if (shared_files::read_regular_file(it->path(), kMaxSummaryBytes, text) !=
        shared_files::ReadResult::Ok) {
      continue;
    }
    std::optional<json> document = shared_files::parse_limited_json(text);
    if (!document || !document->is_object()) continue;
    // The file name alone does not make a summary. The type is tested before the value because get
    // would throw on a text marker; 1.0 is dropped as well.
    const auto marker = document->find("zelvorin_branch");
    if (marker == document->end() || !marker->is_number_integer() ||
        marker->get<std::int64_t>() != 1) {
      continue;
    }
    found.push_back(std::move(*document));
  }
  return found;
}

json publish_action(db::Database& database, const modules::ActionContext& ctx) {
  // publish_branch_summary checks no rights itself, since the branch loop calls it without a staff
  // member, so the action has to do it first.
  check_module_right(database, ctx.staff_id);
  return json{{"path", publish_branch_summary(database)}};
}

json branches_action(db::Database& database, const modules::ActionContext& ctx) {
  return list_branch_summaries(database, ctx.staff_id);
}

}  // namespace

std::optional<BranchSettings> get_branch_settings(db::Database& database) {
  // Both values are read under one hold of the lock, so no other user of this handle can change
  // one between the two reads.
  return database.with_lock([](db::Connection& connection) -> std::optional<BranchSettings> {
    std::string folder = settings::get_value(connection, settings::kBranchFolder);
    std::string name = settings::get_value(connection, settings::kBranchName);
    // A value of blanks counts as set: the settings screen decides what it stores.
    if (folder.empty() || name.empty()) return std::nullopt;
    return BranchSettings{fs::path(std::move(folder)), std::move(name)};
  });
}

void check_module_right(db::Database& database, std::optional<std::int64_t> staff_id) {
  database.with_lock([staff_id](db::Connection& connection) {
    staff::require_not_waiter(connection, staff_id, rights::kActionDenied);
  });
}

std::string branch_slug(std::string_view name) {
  // Full lower-casing without a language: the capital dotted I becomes i and a combining dot.
  icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  lowered.toLower(icu::Locale::getRoot());
  std::string slug;
  slug.reserve(static_cast<std::size_t>(lowered.length()));
  // Steps by code point, not by UTF-16 unit, so a character stored as a surrogate pair gives one
  // "-" instead of two. "Kadıköy Şube" becomes "kadikoy-sube".
  for (std::int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
    slug += slug_byte(lowered.char32At(i));
  }
  return slug;
}

void require_usable_name(std::string_view name) {
  // Comparing slugs instead of names also refuses "MENU" and "Menü", which would lead to the same
  // file.
  if (branch_slug(name) == kMenuSlug) throw db::invalid_input_error(kNameTakenByMenu);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input never meets the ampersands it has just written, so "a<b" gives
  // "a&lt;b". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

json build_branch_summary(db::Database& database, std::string_view name) {
  return database.with_lock([name](db::Connection& connection) {
    // One clock reading serves both dates and updated_at, so midnight passing during the build
    // cannot make them disagree.
    const std::int64_t now = db::now_unix_seconds();
    const std::string end_date = date_of_day(floor_div(now + kLocalOffset, kDay));
    // Goes back 30 days, not 31, because today is one of the days: on 31 March the start is 1
    // March.
    const std::string start_date =
        date_of_day(floor_div(now + kLocalOffset - (kSummaryDays - 1) * kDay, kDay));
    const db::PeriodReport report = period::period_report(connection, start_date, end_date);

    // MAX works on each order by itself: a total of 5000 with 500 discount and 5000 paid gives 0,
    // not -500, so an overpaid order cannot shrink what others owe. Such an order still adds to
    // open_count.
    const std::vector<modules::JsonRow> open = modules::query_json_no_params(
        connection,
        "SELECT MAX(total_kurus - discount_kurus - paid_kurus, 0) AS left_kurus\n"
        "             FROM orders WHERE status = 'OPEN'");
    // The sum has no overflow message of its own: it wraps as two's complement would.
    std::uint64_t open_sum = 0;
    for (const modules::JsonRow& row : open) {
      open_sum += static_cast<std::uint64_t>(int_member(row, "left_kurus"));
    }
    const auto open_kurus = static_cast<std::int64_t>(open_sum);

    json days = json::array();
    // The report's order is kept, and it matters: summary_page takes the last entry as today.
    for (const db::PeriodDay& day : report.days) {
      days.push_back(json{{"date", day.date},
                          {"order_count", day.order_count},
                          {"refund_kurus", day.refund_kurus},
                          {"total_kurus", day.total_kurus}});
    }
    json top = json::array();
    // Nothing is sorted here; the first ten are taken in the order the report gives, or fewer when
    // it has fewer.
    for (std::size_t i = 0; i < report.products.size() && i < kTopProducts; ++i) {
      const auto& product = report.products[i];
      top.push_back(json{{"name", product.product_name},
                         {"quantity", product.quantity},
                         {"total_kurus", product.total_kurus}});
    }
    // The integer 1 under zelvorin_branch is what read_summaries looks for; without it no branch
    // would list this summary.
    return json{{"days", std::move(days)},
                {"name", std::string(name)},
                {"open_count", static_cast<std::int64_t>(open.size())},
                {"open_kurus", open_kurus},
                {"top_products", std::move(top)},
                {"updated_at", now},
                {"zelvorin_branch", 1}};
  });
}

std::string summary_page(const json& summary) {
  const std::string name = escape_html(text_member(summary, "name"));
  // Being static, it outlives the reference below, and being const json like the array it stands
  // in for, it lets that reference bind without copying.
  static const json kNoDays = json::array();
  const auto days_it = summary.is_object() ? summary.find("days") : summary.end();
  const json& days = days_it != summary.end() && days_it->is_array() ? *days_it : kNoDays;
  // Without days this is an empty object, so the headline shows zero takings and orders.
  const json today = days.empty() ? json::object() : days.back();
  const std::int64_t updated_at = int_member(summary, "updated_at");
  const std::int64_t local = updated_at + kLocalOffset;
  // Takes the seconds since local midnight. For updated_at 1700000000 the local value is
  // 1700010800, which is 4400 seconds into its day, so the hour is 1. The minute below needs no
  // offset, as whole hours do not move it: 800 seconds into the hour give 13, shown as "01:13".
  const std::int64_t hour = (local - floor_div(local, kDay) * kDay) / 3600;
  const std::int64_t minute = (updated_at - floor_div(updated_at, 3600) * 3600) / 60;

  std::string page =
      "<!doctype html><html lang=\"tr\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>";
  page += name;
  page +=
      "</title><style>body{font:16px system-ui;margin:0;padding:24px;max-width:560px;"
      "color-scheme:light dark}h1{font-size:22px;margin:0}big{font-size:40px;font-weight:600;"
      "display:block;margin:8px 0}table{width:100%;border-collapse:collapse;margin-top:24px}"
      "td,th{padding:10px 0;text-align:left;border-bottom:1px solid #8884}td:last-child,"
      "th:last-child{text-align:right}</style><h1>";
  page += name;
  page += "</h1><big>";
  page += db::money_text(int_member(today, "total_kurus"));
  page += " ₺</big><p>Bugün ";
  page += std::to_string(int_member(today, "order_count"));
  page += " adisyon · ";
  page += std::to_string(int_member(summary, "open_count"));
  page += " açık hesap (";
  page += db::money_text(int_member(summary, "open_kurus"));
  page += " ₺)<br>Son güncelleme ";
  page += local_date(updated_at);
  page += " ";
  page += two_digits(hour);
  page += ":";
  page += two_digits(minute);
  page += "</p><table><tr><th>Gün</th><th>Adisyon</th><th>Ciro</th></tr>";
  // Walks backwards so that the newest day heads the table.
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    page += "<tr><td>";
    page += escape_html(text_member(*it, "date"));
    page += "</td><td>";
    page += std::to_string(int_member(*it, "order_count"));
    page += "</td><td>";
    page += db::money_text(int_member(*it, "total_kurus"));
    page += " ₺</td></tr>";
  }
  page += "</table></html>";
  return page;
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  // The process id separates running programs and the counter separates writes within one: write 7
  // of process 4242 to "a.json" uses "a.json.4242-7.tmp".
  const std::uint64_t sequence = temp_sequence.fetch_add(1) + 1;
  fs::path temp = path;
  temp += "." + std::to_string(::getpid()) + "-" + std::to_string(sequence) + ".tmp";
  // The result is a system error number, with 0 for success, hence strerror.
  if (const int failure = shared_files::write_through_temp(temp, path, bytes); failure != 0) {
    throw db::file_error(std::string(kWriteFailed) + std::strerror(failure));
  }
}

std::string publish_branch_summary(db::Database& database) {
  // Held over the settings read, the build and both writes, so two publishes here cannot leave a
  // JSON file and a page from different passes. The handle's lock is taken inside it; a caller
  // already holding that lock could deadlock with another publish.
  const std::lock_guard serialised(publish_mutex);
  const std::optional<BranchSettings> settings = get_branch_settings(database);
  if (!settings) throw db::refused_error(kChooseBranch);
  // Comes before anything is written, so a refused name leaves the folder untouched.
  require_usable_name(settings->name);
  const json summary = build_branch_summary(database, settings->name);
  const std::string base = std::string(kFilePrefix) + branch_slug(settings->name);
  // A failure here throws before the page is touched; a failure on the page leaves the new JSON
  // file in place.
  write_file_atomically(settings->folder / (base + ".json"), db::json_text(summary));
  const fs::path page = settings->folder / (base + ".html");
  write_file_atomically(page, summary_page(summary));
  // The path ends up in a JSON answer, and serialising text that is not UTF-8 would throw.
  return valid_text(page.string());
}

json list_branch_summaries(db::Database& database, std::optional<std::int64_t> staff_id) {
  check_module_right(database, staff_id);
  const std::optional<BranchSettings> settings = get_branch_settings(database);
  if (!settings) return json::array();
  // A failed publish throws and ends the listing too, before the folder is read.
  publish_branch_summary(database);
  std::error_code error;
  std::vector<json> summaries = read_summaries(settings->folder, error);
  if (error) throw db::file_error(std::string(kFolderUnreadableDetail) + error.message());
  // Names compare byte by byte, so "Çamlık" comes after "Zeytin"; equal names keep the folder's
  // listing order.
  std::stable_sort(summaries.begin(), summaries.end(), [](const json& a, const json& b) {
    return text_member(a, "name") < text_member(b, "name");
  });
  json out = json::array();
  for (json& summary : summaries) out.push_back(std::move(summary));
  return out;
}

std::vector<std::string> list_branch_names(const fs::path& path) {
  // A bare file name such as "menu.json" names no folder, so the answer is empty and nothing is
  // read.
  if (!path.has_parent_path()) return {};
  std::error_code error;
  const std::vector<json> summaries = read_summaries(path.parent_path(), error);
  if (error) throw db::file_error(kFolderUnreadable);
  std::vector<std::string> names;
  names.reserve(summaries.size());
  // A summary without a text name still adds an empty entry.
  for (const json& summary : summaries) names.push_back(text_member(summary, "name"));
  std::sort(names.begin(), names.end());
  return names;
}

void register_actions(modules::ActionTable& table) {
  table.add_self_locking("publish_branch", publish_action, {{}, 0, "{path: text}"});
  table.add_self_locking("branches", branches_action, {{}, 0, "json[]"});
}

}  // namespace zelvorin::branch
