#pragma once
// Saving texts as new files in the user's downloads folder, for the desktop commands that export a
// report or a module's result. A file is never replaced: the first free name of "name.ext",
// "name (2).ext", "name (3).ext", ... is taken with one exclusive create, which stays safe while
// other programs write into the same folder. Only the desktop window reaches these; they take no
// database lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/database.hpp"

namespace zelvorin::backup {

// Texts that every saving command answers with.
inline constexpr std::string_view kInvalidFileName = "dosya adı geçersiz";
inline constexpr std::string_view kNoDownloadsFolder = "İndirilenler klasörü bulunamadı";
inline constexpr std::string_view kFileNotWritten = "dosya yazılamadı: ";

// How a saving command finds the downloads folder: asked anew on every save, and only once the
// inputs have passed their checks, so a refused name or report is answered as such whatever the
// folder. Nothing (or an empty lookup) means the system names no downloads folder.
using DownloadsLookup = std::function<std::optional<std::filesystem::path>()>;

// The current user's downloads folder: XDG_DOWNLOAD_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs) when it names one, else
// ~/Downloads. Looked up on every call and never created; without a home folder it fails with
// "İndirilenler klasörü bulunamadı".
std::filesystem::path downloads_dir();

// Creates the first free file of the numbered names in the folder and writes the text's bytes
// unchanged (no byte-order mark, line ends as given). Answers the full path. Throws
// std::system_error when the file cannot be created (for a reason other than a taken name) or
// written; a file created but not fully written stays. A name that could leave the folder (a path
// separator, a NUL byte, or a name of "." or "..") is refused with "dosya adı geçersiz" before
// anything is created.
std::filesystem::path write_download_file(const std::filesystem::path& folder,
                                          std::string_view name, std::string_view ext,
                                          std::string_view text);

// The body of save_text_file: the name must be 1 to 80 ASCII letters, digits, "-" or "_" and the
// extension "json" or "csv" ("dosya adı geçersiz" otherwise), then the text goes into the
// downloads folder. Answers the full path as text; a failed write answers
// "dosya yazılamadı: " and the system's description.
std::string save_text_file(std::string_view name, std::string_view ext, std::string_view text);
// The same into the folder that the lookup names ("İndirilenler klasörü bulunamadı" without one).
std::string save_text_file_in(const DownloadsLookup& folder, std::string_view name,
                              std::string_view ext, std::string_view text);

// The body of save_period_csv: the period report of the range under the handle's lock (its
// rights check, date checks and day limit come first, and their refusals write no file), then the
// CSV of that same report, saved as "zelvorin-rapor-<start>_<end>.csv" in the downloads folder.
// Answers the full path as text. The handle must not be locked by the caller.
std::string save_period_csv(db::Database& database, std::string_view start_date,
                            std::string_view end_date, std::optional<std::int64_t> staff_id);
// The same into the folder that the lookup names, asked after the read.
std::string save_period_csv_in(db::Database& database, const DownloadsLookup& folder,
                               std::string_view start_date, std::string_view end_date,
                               std::optional<std::int64_t> staff_id);

}  // namespace zelvorin::backup
