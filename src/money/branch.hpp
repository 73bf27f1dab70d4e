#pragma once
// Branch summaries: branches of one business point their settings at one shared folder and give
// themselves a name; each publishes a small summary of its business there (the takings and order
// counts of the last 31 days, its open tables and its best sellers) as a JSON document that the
// program reads back and as a small HTML page for people who open the folder with a browser, and
// any branch lists the summaries of all.
//
// Nothing here runs inside a transaction of the caller: each step locks the handle for itself and
// the folder is written and read with the handle unlocked, so callers must not hold its lock. Any
// thread may call these on a handle it may use. Publishes of this program are serialised (the
// branch loop, the window and the LAN server may publish at once), and every write has a
// temporary file of its own.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/database.hpp"

namespace zelvorin::branch {

inline constexpr std::string_view kChooseBranch = "önce şube adı ve klasörü seç";
inline constexpr std::string_view kWriteFailed = "şube dosyası yazılamadı: ";
inline constexpr std::string_view kFolderUnreadable = "şube klasörü okunamadı";
inline constexpr std::string_view kFolderUnreadableDetail = "şube klasörü okunamadı: ";
// A branch whose name makes the slug "menu" would publish over the shared menu file.
inline constexpr std::string_view kNameTakenByMenu =
    "bu şube adı ortak menü dosyasıyla çakışır, başka bir ad seç";
inline constexpr std::string_view kMenuSlug = "menu";
// Written before the error text of a failed pass of the branch loop.
inline constexpr std::string_view kSummaryFailed = "şube özeti yazılamadı: ";

inline constexpr std::string_view kFilePrefix = "zelvorin-";
// The largest summary file read from the shared folder; a bigger one is skipped.
inline constexpr std::size_t kMaxSummaryBytes = 1024 * 1024;
// Days of a summary: today and the 30 before it.
inline constexpr std::int64_t kSummaryDays = 31;
inline constexpr std::size_t kTopProducts = 10;

// The settings that make this installation take part: branch_folder and branch_name, untrimmed.
struct BranchSettings {
  std::filesystem::path folder;
  std::string name;
};
// Both settings under the handle's lock; nothing unless both are non-empty.
std::optional<BranchSettings> get_branch_settings(db::Database& database);

// The module right of publish_branch and branches, under the handle's lock: ADMIN or CASHIER,
// else "bu işlem için yetkin yok"; no member, an unknown or an inactive one fail as the base
// check does.
void check_module_right(db::Database& database, std::optional<std::int64_t> staff_id);

// The file-name form of a branch name: lower-cased by the Unicode rules, then ç ğ ı ö ş ü to
// c g i o s u, a-z and 0-9 kept, every other character (a combining mark too) one "-"; runs are
// not collapsed, nothing is trimmed. "İzmir" gives "i-zmir".
std::string branch_slug(std::string_view name);

// Refuses kNameTakenByMenu for a name whose slug is "menu"; the settings screen and publishing
// call it.
void require_usable_name(std::string_view name);

// & < > and the double quote as entities, the ampersand first; apostrophes stay.
std::string escape_html(std::string_view text);

// The summary of this database for the name, built under the handle's lock from plain reads.
nlohmann::json build_branch_summary(db::Database& database, std::string_view name);

// The HTML page of a summary object.
std::string summary_page(const nlohmann::json& summary);

// Writes the bytes to a temporary file of this write alone beside the target (a name that never
// ends in ".json") and renames it over the target. Fails with "şube dosyası yazılamadı: " and the
// system's text; the temporary file is then removed.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Builds this branch's summary and writes "zelvorin-<slug>.json" and then ".html" into the shared
// folder; answers the page's path. "önce şube adı ve klasörü seç" without the settings.
std::string publish_branch_summary(db::Database& database);

// Action `branches`: the rights check (no WAITER, "bu işlem için yetkin yok"), then, when the
// branch is set up, a publish and every marked summary of the folder sorted by name; without the
// settings an empty array and no folder is read.
nlohmann::json list_branch_summaries(db::Database& database, std::optional<std::int64_t> staff_id);

// The names of the summaries in the folder holding the path (the shared folder for a path in
// it), sorted byte by byte with duplicates kept; "şube klasörü okunamadı".
std::vector<std::string> list_branch_names(const std::filesystem::path& path);

// Adds `publish_branch` and `branches`, both locking the handle themselves.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::branch
