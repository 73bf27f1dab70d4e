#include "costing/transfers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/shared_files.hpp"
#include "core/transaction.hpp"
#include "costing/costing.hpp"
#include "costing/stockplan.hpp"
#include "money/branch.hpp"
#include "staff/staff.hpp"

namespace zelvorin::stockplan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kDeliverFailed = "aktarım dosyası yerine konamadı: ";

// One send or settling at a time in this program, whichever handle it runs on: a settling must
// never see the file of a send whose commit is still to come.
std::mutex transfer_mutex;

std::mutex fault_mutex;
std::function<void()> after_commit_fault;

struct Place {
  TransferFolder transfer;
  fs::path shared;  // branch_folder
};

Place transfer_place(db::Connection& connection) {
  const std::string folder = settings::get_value(connection, settings::kBranchFolder);
  std::string me = settings::get_value(connection, settings::kBranchName);
  std::error_code error;
  if (folder.empty() || me.empty() || !fs::is_directory(fs::path(folder), error)) {
    throw db::refused_error(kChooseTransferFolder);
  }
  const fs::path transfer = fs::path(folder) / kTransferFolderName;
  fs::create_directories(transfer, error);
  if (error) throw db::file_error(kTransferFolderFailed);
  return Place{TransferFolder{transfer, std::move(me)}, fs::path(folder)};
}

bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The names this program gives its transfer files: 32 lower-case hexadecimal digits and ".json".
std::optional<std::string> id_of_file_name(std::string_view name) {
  constexpr std::string_view kExtension = ".json";
  if (name.size() != 32 + kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  const std::string_view id = name.substr(0, 32);
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(id);
}

// Whether this branch sent the transfer of that id: its OUT row is committed.
bool was_sent(db::Connection& connection, const std::string& id) {
  return connection.query_int64(
             "SELECT COUNT(*) FROM transfers WHERE id = ?1 AND direction = 'OUT'", id) > 0;
}

// This branch's hidden folder in the shared folder, created when missing and opened as a folder.
// Others write to the shared folder, so a name that is a link, no folder, or a folder of another
// user is refused ("aktarım klasörü açılamadı"), never used nor cleaned.
int open_staging(const Place& place) {
  const fs::path path =
      place.shared / (std::string(kStagingPrefix) + branch::branch_slug(place.transfer.me));
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw db::file_error(kTransferFolderFailed);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw db::file_error(kTransferFolderFailed);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    throw db::file_error(kTransferFolderFailed);
  }
  return fd;
}

void report_delivery_failure(int failure) {
  const std::string line =
      std::string(kDeliverFailed) + std::system_category().message(failure) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Moves the staged file into the transfer folder; answers 0 or the errno.
int deliver(int staging_fd, const std::string& name, const fs::path& transfer_folder) {
  return ::renameat(staging_fd, name.c_str(), AT_FDCWD, (transfer_folder / name).c_str()) == 0
             ? 0
             : errno;
}

const json* member(const json& value, std::string_view key);

// Whether the staged file may be another sender's. Another branch whose name gives the same slug
// ("MERKEZ" beside "Merkez") shares the hidden folder: a file naming another sender is its own to
// settle, and so may be one that cannot be read whole, which it may still be writing (or that
// this program left half written when it died); such files are never touched here.
bool maybe_another_senders(int staging_fd, const std::string& name, std::string_view me) {
  const int fd = ::openat(staging_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const shared_files::FileHandle handle(fd);
  const fs::path path = fs::path("/proc/self/fd") / std::to_string(fd);
  std::string text;
  if (shared_files::read_regular_file(path, kMaxTransferFileBytes, text) !=
      shared_files::ReadResult::Ok) {
    return true;
  }
  const std::optional<json> document = shared_files::parse_limited_json(text);
  if (!document) return true;
  const json* from = member(*document, "from");
  return from != nullptr && from->is_string() && from->get_ref<const std::string&>() != me;
}

// Every entry of the hidden folder: a regular file named by an id with its OUT row goes into
// place; any other is removed unless it may be another sender's. A delivery that fails stays for
// the next time.
void settle_staged(db::Connection& connection, int staging_fd, const fs::path& transfer_folder,
                   std::string_view me) {
  const int listing_fd = ::fcntl(staging_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) throw db::file_error(kTransferFolderFailed);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    throw db::file_error(kTransferFolderFailed);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    struct stat info {};
    const std::optional<std::string> id = id_of_file_name(name);
    const bool sent = id && ::fstatat(staging_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(info.st_mode) && was_sent(connection, *id);
    if (sent) {
      if (const int failure = deliver(staging_fd, name, transfer_folder); failure != 0) {
        report_delivery_failure(failure);
      }
    } else if (!id || !maybe_another_senders(staging_fd, name, me)) {
      ::unlinkat(staging_fd, name.c_str(), 0);
    }
  }
}

// A transfer file of the shared folder as a document; none when it cannot be read, is too big,
// nests too deep or is no JSON (*corrupt tells the last apart).
std::optional<json> read_transfer_file(const fs::path& file, bool* corrupt = nullptr) {
  if (corrupt != nullptr) *corrupt = false;
  std::string text;
  if (shared_files::read_regular_file(file, kMaxTransferFileBytes, text) !=
      shared_files::ReadResult::Ok) {
    return std::nullopt;
  }
  bool too_deep = false;
  std::optional<json> document =
      shared_files::parse_limited_json(text, shared_files::kMaxNesting, &too_deep);
  if (!document && !too_deep && corrupt != nullptr) *corrupt = true;
  return document;
}

const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(key));
  return it == value.end() ? nullptr : &*it;
}

bool is_string_equal(const json& value, std::string_view key, std::string_view expected) {
  const json* found = member(value, key);
  return found != nullptr && found->is_string() && found->get_ref<const std::string&>() == expected;
}

}  // namespace

std::int64_t transfer_already_received(db::Connection& connection, std::string_view transfer_id) {
  return connection.query_int64("SELECT COUNT(*) FROM transfers WHERE id = ?1 AND direction = 'IN'",
                                transfer_id);
}

TransferFolder transfer_folder(db::Connection& connection) {
  return transfer_place(connection).transfer;
}

std::optional<std::int64_t> match_transfer_line(db::Connection& connection, const json& line) {
  const std::string name = modules::read_str(line, "name");
  const std::string unit = modules::read_str(line, "unit");
  if (is_string_equal(line, "item_kind", "PRODUCT")) {
    if (unit != "adet") return std::nullopt;
    return connection.query_optional_int64(
        "SELECT id FROM products WHERE name = ?1 AND track_stock = 1 ORDER BY id LIMIT 1", name);
  }
  return connection.query_optional_int64(
      "SELECT id FROM ingredients WHERE name = ?1 AND unit = ?2 AND is_active = 1\n"
      "ORDER BY id LIMIT 1",
      name, unit);
}

json send_transfer(db::Database& database, const modules::ActionContext& ctx) {
  const std::lock_guard serialised(transfer_mutex);
  return database.with_lock([&ctx](db::Connection& connection) {
    db::WriteScope scope(connection);
    if (!ctx.staff_id) throw db::pin_error(staff::kLoginFirst);
    staff::resolve_actor(connection, ctx.staff_id);
    require_stock(connection, ctx.staff_id);
    const Place place = transfer_place(connection);
    const shared_files::FileHandle staging(open_staging(place));
    settle_staged(connection, staging.get(), place.transfer.folder, place.transfer.me);

    const std::string to =
        modules::arg_required_text(ctx, "to_branch", kBranchNameChars, "alıcı şube");
    if (to == place.transfer.me) throw db::invalid_input_error(kTransferToSelf);
    const json* given = member(ctx.payload, "lines");
    if (given == nullptr || !given->is_array() || given->empty() ||
        given->size() > kMaxTransferLines) {
      throw db::invalid_input_error(kTransferLineCount);
    }
    json lines = json::array();
    for (const json& element : *given) {
      const costing::ItemKind kind = costing::read_item_kind(element);
      const std::int64_t item_id = modules::read_int(element, "item_id");
      const std::int64_t qty = modules::read_int(element, "qty");
      if (qty < 1 || qty > kMaxTransferQty) throw db::invalid_input_error(kTransferSendQty);
      const costing::StockItem item = costing::load_stock_item(connection, kind, item_id);
      if (kind == costing::ItemKind::Product && !item.is_tracked) {
        throw db::refused_error(item.name + std::string(kNotTracked));
      }
      costing::change_item_stock(connection, kind, item_id, -qty, kReasonTransfer, ctx.staff_id);
      lines.push_back(json{{"avg_cost_milli", item.avg_cost_milli},
                           {"item_kind", std::string(costing::spelling(kind))},
                           {"name", item.name},
                           {"qty", qty},
                           {"unit", item.unit}});
    }
    const std::string id = modules::new_random_key();
    const std::string note = modules::arg_text(ctx, "note", kTransferNoteChars);
    const std::int64_t now = db::now_unix_seconds();
    const json file = {{"created_at", now},
                       {"from", place.transfer.me},
                       {"id", id},
                       {"lines", lines},
                       {"note", note},
                       {"to", to},
                       {"zelvorin_transfer", 1}};
    connection.execute(
        "INSERT INTO transfers (id, direction, branch, lines, note, created_at, staff_id)\n"
        "VALUES (?1, 'OUT', ?2, ?3, ?4, ?5, ?6)",
        id, to, db::json_text(lines), note, now, ctx.staff_id);

    // Into the hidden folder first: no other branch sees the file before the moves are
    // committed.
    const std::string name = id + ".json";
    if (const int failure = shared_files::create_file_exclusive_at(staging.get(), name.c_str(),
                                                                   db::json_text(file));
        failure != 0) {
      throw db::transfer_write_error(std::error_code(failure, std::generic_category()));
    }
    try {
      scope.commit();
    } catch (...) {
      ::unlinkat(staging.get(), name.c_str(), 0);
      throw;
    }
    std::function<void()> fault;
    {
      const std::lock_guard guard(fault_mutex);
      fault = after_commit_fault;
    }
    if (fault) fault();
    // The moves are committed: a file that cannot be moved now stays in the hidden folder and
    // goes into place at the next send or start, so the send itself has happened.
    if (const int failure = deliver(staging.get(), name, place.transfer.folder); failure != 0) {
      report_delivery_failure(failure);
    }
    return json{{"id", id}};
  });
}

json transfers(db::Connection& connection, const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  std::optional<TransferFolder> where;
  try {
    where = transfer_folder(connection);
  } catch (const db::DbError&) {
    return json{{"ready", false}};
  }
  std::error_code error;
  fs::directory_iterator it(where->folder, error);
  if (error) throw db::file_error(kTransferFolderUnreadable);
  json incoming = json::array();
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::optional<json> file = read_transfer_file(it->path());
    if (!file || !file->is_object()) continue;
    const json* marker = member(*file, "zelvorin_transfer");
    if (marker == nullptr || !marker->is_number_integer() || marker->get<std::int64_t>() != 1) {
      continue;
    }
    if (!is_string_equal(*file, "to", where->me)) continue;
    if (transfer_already_received(connection, modules::read_str(*file, "id")) > 0) continue;
    auto lines = file->find("lines");
    if (lines != file->end() && lines->is_array()) {
      bool usable = true;
      for (json& line : *lines) {
        // A line that is no object cannot take its local id; such a file is left out.
        if (!line.is_object()) {
          usable = false;
          break;
        }
        const std::optional<std::int64_t> local = match_transfer_line(connection, line);
        line["item_id"] = local ? json(*local) : json(nullptr);
      }
      if (!usable) continue;
    }
    incoming.push_back(std::move(*file));
  }
  json history = modules::json_or_error(modules::query_json_no_params(
      connection,
      "SELECT id, direction, branch, lines, note, created_at FROM transfers\n"
      "ORDER BY created_at DESC, rowid DESC LIMIT 50"));
  json branches = json::array();
  for (std::string& name : branch::list_branch_names(where->folder)) {
    branches.push_back(std::move(name));
  }
  return json{{"branches", std::move(branches)},
              {"history", std::move(history)},
              {"incoming", std::move(incoming)},
              {"me", where->me},
              {"ready", true}};
}

json accept_transfer(db::Connection& connection, const modules::ActionContext& ctx) {
  require_stock(connection, ctx.staff_id);
  const TransferFolder where = transfer_folder(connection);
  const std::string id = modules::arg_required_text(ctx, "id", kTransferIdChars, "aktarım");
  // Checked before any file is read: an id is a name in the transfer folder, nothing else.
  if (!is_hex(id)) throw db::not_found_error(kTransferNotFound);
  bool corrupt = false;
  const std::optional<json> file = read_transfer_file(where.folder / (id + ".json"), &corrupt);
  if (!file) {
    if (corrupt) throw db::transfer_corrupt_error();
    throw db::not_found_error(kTransferNotFound);
  }
  if (!is_string_equal(*file, "to", where.me) || !is_string_equal(*file, "id", id)) {
    throw db::refused_error(kTransferNotForUs);
  }
  if (transfer_already_received(connection, id) > 0) throw db::refused_error(kTransferAccepted);
  static const json kNoLines = json::array();
  const json* given = member(*file, "lines");
  const json& lines = given != nullptr && given->is_array() ? *given : kNoLines;
  for (const json& line : lines) {
    const costing::ItemKind kind = is_string_equal(line, "item_kind", "PRODUCT")
                                       ? costing::ItemKind::Product
                                       : costing::ItemKind::Ingredient;
    const std::optional<std::int64_t> local = match_transfer_line(connection, line);
    if (!local) throw db::missing_ingredient_error(line);
    const std::int64_t qty = modules::read_int(line, "qty");
    if (qty < 1) throw db::invalid_input_error(kTransferAcceptQty);
    costing::change_item_stock(connection, kind, *local, qty, kReasonTransfer, ctx.staff_id);
  }
  connection.execute(
      "INSERT INTO transfers (id, direction, branch, lines, note, created_at, staff_id)\n"
      "VALUES (?1, 'IN', ?2, ?3, ?4, ?5, ?6)",
      id, modules::read_str(*file, "from"), db::json_text(lines), modules::read_str(*file, "note"),
      db::now_unix_seconds(), ctx.staff_id);
  return json{{"ok", true}};
}

void settle_pending_transfers(db::Database& database) {
  const std::lock_guard serialised(transfer_mutex);
  database.with_lock([](db::Connection& connection) {
    std::optional<Place> place;
    try {
      place = transfer_place(connection);
    } catch (const db::DbError&) {
      // Not set up, or the shared folder is away: nothing of ours can be waiting there.
      return;
    }
    const shared_files::FileHandle staging(open_staging(*place));
    db::ReadScope scope(connection);
    settle_staged(connection, staging.get(), place->transfer.folder, place->transfer.me);
    scope.commit();
  });
}

void set_after_commit_fault(std::function<void()> fault) {
  const std::lock_guard guard(fault_mutex);
  after_commit_fault = std::move(fault);
}

void register_transfer_actions(modules::ActionTable& table) {
  table.add_self_locking("send_transfer", send_transfer);
  table.add_read_only("transfers", transfers);
  table.add("accept_transfer", accept_transfer);
}

}  // namespace zelvorin::stockplan
