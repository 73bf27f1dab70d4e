// The commands that save files into the downloads folder and the backup commands. The two saving
// commands are desktop only and write into the folder that the shell names at that moment; the
// five backup commands hand the handle itself to their operations, which lock it step by step, so
// no body here holds the lock across a file copy.

#include <nlohmann/json.hpp>

#include "backup/backup.hpp"
#include "backup/restore.hpp"
#include "backup/save_files.hpp"
#include "commands/command_table.hpp"
#include "core/error.hpp"

namespace zelvorin::commands {
namespace {

const ArgSpec kStaffId = optional("staff_id", ArgType::Integer);

void register_saving(CommandTable& table) {
  table.add(downloads("save_text_file",
                      {required("name", ArgType::Text), required("ext", ArgType::Text),
                       required("text", ArgType::Text)},
                      [](db::Database&, const backup::DownloadsLookup& folder, const Args& a) {
                        return CommandResult::of(backup::save_text_file_in(
                            folder, a.text("name"), a.text("ext"), a.text("text")));
                      }));
  table.add(downloads(
      "save_period_csv",
      {required("start_date", ArgType::Text), required("end_date", ArgType::Text), kStaffId},
      [](db::Database& database, const backup::DownloadsLookup& folder, const Args& a) {
        return CommandResult::of(backup::save_period_csv_in(
            database, folder, a.text("start_date"), a.text("end_date"), a.opt_integer("staff_id")));
      }));
}

void register_backups(CommandTable& table) {
  using db::Database;
  table.add(handle("list_backups", {kStaffId}, [](Database& d, const Args& a) {
    return CommandResult::of(restore::list_backups(d, a.opt_integer("staff_id")));
  }));
  table.add(handle("restore_backup",
                   {required("name", ArgType::Text), required("source", ArgType::Text), kStaffId},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(restore::restore_backup(
                         d, a.text("name"), a.text("source"), a.opt_integer("staff_id")));
                   }));
  table.add(handle("backup_database", {kStaffId}, [](Database& d, const Args& a) {
    return CommandResult::of(backup::backup_database(d, a.opt_integer("staff_id")));
  }));
  // The management check, then the status with no copy attempt to report.
  table.add(handle("get_backup_status", {kStaffId}, [](Database& d, const Args& a) {
    return CommandResult::of(backup::get_backup_status(d, a.opt_integer("staff_id")));
  }));
  table.add(handle("set_backup_folder", {required("folder", ArgType::Text), kStaffId},
                   [](Database& d, const Args& a) {
                     return CommandResult::of(
                         backup::set_backup_folder(d, a.text("folder"), a.opt_integer("staff_id")));
                   }));
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  register_saving(table);
  register_backups(table);
}

}  // namespace zelvorin::commands
