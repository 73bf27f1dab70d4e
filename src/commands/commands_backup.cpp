// The commands that save files into the downloads folder and the backup commands. The two saving
// commands are desktop only and write into the folder that the shell names at that moment; the
// five backup commands hand the handle itself to their operations, which lock it step by step, so
// no body here holds the lock across a file copy.

#include <nlohmann/json.hpp>

#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "backup/save_files.hpp"
#include "commands/command_table.hpp"
#include "commands/keys.hpp"
#include "core/error.hpp"

namespace zelvorin::commands {
namespace {

constexpr auto kExt = text("ext");
constexpr auto kText = text("text");
constexpr auto kSource = text("source");
constexpr auto kFolder = text("folder");

void register_saving(CommandTable& table) {
  using backup::DownloadsLookup;
  using db::Database;
  table.add(downloads(
      "save_text_file", keys(kName, kExt, kText),
      [](Database&, const DownloadsLookup& folder, const std::string& name, const std::string& ext,
         const std::string& text) { return backup::save_text_file_in(folder, name, ext, text); }));
  table.add(downloads(
      "save_period_csv", keys(kStartDate, kEndDate, kStaffId),
      [](Database& database, const DownloadsLookup& folder, const std::string& start_date,
         const std::string& end_date, OptId staff_id) {
        return backup::save_period_csv_in(database, folder, start_date, end_date, staff_id);
      }));
}

void register_backups(CommandTable& table) {
  using db::Database;
  table.add(handle("list_backups", keys(kStaffId),
                   [](Database& d, OptId staff_id) { return restore::list_backups(d, staff_id); }));
  table.add(
      handle("restore_backup", keys(kName, kSource, kStaffId),
             [](Database& d, const std::string& name, const std::string& source, OptId staff_id) {
               return restore::restore_backup(d, name, source, staff_id);
             }));
  table.add(handle("backup_database", keys(kStaffId), [](Database& d, OptId staff_id) {
    return backup::backup_database(d, staff_id);
  }));
  // The management check, then the status with no copy attempt to report.
  table.add(handle("get_backup_status", keys(kStaffId), [](Database& d, OptId staff_id) {
    return backup::get_backup_status(d, staff_id);
  }));
  table.add(handle("set_backup_folder", keys(kFolder, kStaffId),
                   [](Database& d, const std::string& folder, OptId staff_id) {
                     return backup::set_backup_folder(d, folder, staff_id);
                   }));
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  register_saving(table);
  register_backups(table);
}

}  // namespace zelvorin::commands
