#include "backup/save_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/error.hpp"
#include "money/period.hpp"

namespace zelvorin::backup {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 80;
constexpr std::string_view kDownloadKey = "XDG_DOWNLOAD_DIR";
constexpr std::string_view kHomeVariable = "$HOME";

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home);
}

// The folder of the user-dirs file: $XDG_CONFIG_HOME when set and absolute (a relative one is
// invalid by the base-directory rules), else ~/.config.
fs::path config_dir(const fs::path& home) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  return home / ".config";
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The folder of one line XDG_DOWNLOAD_DIR="..." of the user-dirs file. The value is a quoted text
// in which a backslash keeps the next character; it is either absolute or starts with $HOME.
// Anything else is not such a line.
std::optional<fs::path> download_line_folder(std::string_view line, const fs::path& home) {
  line = skip_blanks(line);
  if (!line.starts_with(kDownloadKey)) return std::nullopt;
  line = skip_blanks(line.substr(kDownloadKey.size()));
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  if (!closed) return std::nullopt;
  std::string_view rest = value;
  if (rest.starts_with(kHomeVariable)) {
    rest.remove_prefix(kHomeVariable.size());
    if (rest.empty()) return home;
    if (rest.front() != '/') return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return rest.empty() ? home : home / fs::path(std::string(rest));
  }
  if (rest.starts_with("/")) return fs::path(std::string(rest));
  return std::nullopt;
}

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_saveable_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (char c : name) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

// A part of a file name that could point outside the folder it is joined to.
bool could_leave_folder(std::string_view part) {
  return part.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
         part.find("..") != std::string_view::npos;
}

[[noreturn]] void throw_errno(int error) {
  throw std::system_error(error, std::generic_category());
}

// Writes every byte; a write interrupted by a signal is repeated, one that stores nothing fails.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    if (written == 0) throw std::system_error(std::make_error_code(std::errc::io_error));
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The last step of both saving commands: the file, with the error texts.
std::string write_into(const fs::path& folder, std::string_view name, std::string_view ext,
                       std::string_view text) {
  try {
    return write_download_file(folder, name, ext, text).string();
  } catch (const std::system_error& error) {
    throw db::file_error(std::string(kFileNotWritten) + error.code().message());
  }
}

// The folder of a save, asked for once the inputs have passed their checks.
fs::path folder_of(const DownloadsLookup& lookup) {
  std::optional<fs::path> folder;
  if (lookup) folder = lookup();
  if (!folder) throw db::file_error(kNoDownloadsFolder);
  return std::move(*folder);
}

std::optional<fs::path> current_downloads_dir() { return downloads_dir(); }

}  // namespace

fs::path downloads_dir() {
  const auto home = home_dir();
  if (!home) throw db::file_error(kNoDownloadsFolder);
  std::optional<fs::path> chosen;
  std::ifstream user_dirs(config_dir(*home) / "user-dirs.dirs");
  for (std::string line; std::getline(user_dirs, line);) {
    // As in the user-dirs tools, a later line overrides an earlier one.
    if (auto folder = download_line_folder(line, *home)) chosen = std::move(folder);
  }
  return chosen ? *chosen : *home / "Downloads";
}

fs::path write_download_file(const fs::path& folder, std::string_view name, std::string_view ext,
                             std::string_view text) {
  if (name.empty() || could_leave_folder(name) || could_leave_folder(ext)) {
    throw db::invalid_input_error(kInvalidFileName);
  }
  for (std::uint64_t attempt = 1;; ++attempt) {
    std::string file_name(name);
    if (attempt > 1) file_name += " (" + std::to_string(attempt) + ")";
    file_name += ".";
    file_name += ext;
    const fs::path path = folder / file_name;
    // One exclusive create: a name that another program takes meanwhile fails as existing here,
    // and the next number is tried.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw_errno(errno);
    }
    try {
      write_all(fd, text);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return path;
  }
}

std::string save_text_file(std::string_view name, std::string_view ext, std::string_view text) {
  return save_text_file_in(current_downloads_dir, name, ext, text);
}

std::string save_text_file_in(const DownloadsLookup& folder, std::string_view name,
                              std::string_view ext, std::string_view text) {
  if (!is_saveable_name(name) || (ext != "json" && ext != "csv")) {
    throw db::invalid_input_error(kInvalidFileName);
  }
  return write_into(folder_of(folder), name, ext, text);
}

std::string save_period_csv(db::Database& database, std::string_view start_date,
                            std::string_view end_date, std::optional<std::int64_t> staff_id) {
  return save_period_csv_in(database, current_downloads_dir, start_date, end_date, staff_id);
}

std::string save_period_csv_in(db::Database& database, const DownloadsLookup& folder,
                               std::string_view start_date, std::string_view end_date,
                               std::optional<std::int64_t> staff_id) {
  // One read gives both the file name and the text: the CSV text of get_period_csv is that of
  // this report, so the period is not read a second time.
  const db::PeriodReport report = database.with_lock([&](db::Connection& connection) {
    return period::get_period_report(connection, start_date, end_date, staff_id);
  });
  const std::string csv = period::csv_text(period::period_csv_rows(report));
  return write_into(folder_of(folder), period::csv_file_name(report), period::kCsvExtension, csv);
}

}  // namespace zelvorin::backup
