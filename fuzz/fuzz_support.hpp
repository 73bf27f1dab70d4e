#pragma once
// What the fuzz targets that drive a reader against a database share: a database in memory with
// the program's whole schema and demonstration seeds, built once and put back before every input
// so that one input never sees what another wrote; a byte-exact image of it to tell whether a
// refused input wrote anything; one call tried on that fresh copy with the checks every such call
// shares; and the checks that stop the fuzzer on a broken property.
//
// Single-threaded, as libFuzzer runs a target.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/connection.hpp"
#include "core/database.hpp"
#include "core/error.hpp"
#include "core/migrations.hpp"
#include "core/schema.hpp"
#include "core/shared_files.hpp"
#include "core/transaction.hpp"

namespace zelvorin::fuzzing {

[[noreturn]] inline void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Runs the call and answers whether it refused. A refusal must be a DbError with a text; any
// other exception escapes and stops the fuzzer, as it would answer a LAN client with a 500.
template <class Call>
bool refused(Call call) {
  try {
    call();
    return false;
  } catch (const db::DbError& error) {
    if (std::string_view(error.what()).empty()) broken("a refusal without a text");
    return true;
  }
}

// A folder of its own under the system's temporary folder, made once and removed when the fuzzer
// ends. Only one per target.
inline const std::string& temporary_folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "zelvorin-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) broken("no temporary folder");
    return pattern;
  }();
  static const bool removed_at_exit = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(folder, ignored);
           }) == 0;
  }();
  (void)removed_at_exit;
  return folder;
}

// Leaves the text as the whole file, as another machine would have left it; without a flush to
// the disk, which would cost far more than the reader under test.
inline void leave_file(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush()) broken("the file cannot be left");
}

// The whole database as bytes: equal images mean nothing was written.
inline std::string image_of(db::Connection& connection) {
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(connection.raw(), "main", &size, 0);
  if (bytes == nullptr) broken("the database cannot be serialised");
  std::string image(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  sqlite3_free(bytes);
  return image;
}

class MemoryDatabase {
 public:
  // Builds the template: the schema and seeds the program gives a new file, then `prepare` (the
  // settings and rows the target needs), committed.
  explicit MemoryDatabase(const std::function<void(db::Connection&)>& prepare)
      : template_(db::Connection::open(":memory:")),
        working_(":memory:", db::Connection::open(":memory:")) {
    template_.execute_script("PRAGMA foreign_keys = ON");
    {
      db::Transaction opening(template_, db::Begin::Deferred);
      db::run_core_schema(template_);
      db::seed_demo_data(template_);
      db::seed_modifier_groups(template_);
      opening.commit();
    }
    db::run_migrations(template_);
    {
      db::WriteScope scope(template_);
      prepare(template_);
      scope.commit();
    }
    working_.with_lock(
        [](db::Connection& connection) { connection.execute_script("PRAGMA foreign_keys = ON"); });
  }

  // The working database, put back to the template.
  db::Database& fresh() {
    working_.with_lock([this](db::Connection& connection) {
      sqlite3_backup* backup =
          sqlite3_backup_init(connection.raw(), "main", template_.raw(), "main");
      if (backup == nullptr || sqlite3_backup_step(backup, -1) != SQLITE_DONE) {
        broken("the template cannot be copied");
      }
      if (sqlite3_backup_finish(backup) != SQLITE_OK) broken("the template copy failed");
    });
    if (working_.lock_broken()) broken("the lock broke");
    return working_;
  }

  std::string image() {
    return working_.with_lock([](db::Connection& connection) { return image_of(connection); });
  }

  // Stops the fuzzer when the handle's lock broke: something other than a DbError escaped.
  void require_sound_lock() const {
    if (working_.lock_broken()) broken("an exception other than a refusal broke the lock");
  }

 private:
  db::Connection template_;
  db::Database working_;
};

// Hands the input to `check` as the LAN layer hands a body on: JSON within its nesting limit.
// Any other input is passed over. Answers libFuzzer's 0.
template <class Check>
int with_lan_json_body(const std::uint8_t* data, std::size_t size, Check check) {
  const std::optional<nlohmann::json> body =
      shared_files::parse_limited_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (body) check(*body);
  return 0;
}

// One call tried on a fresh copy of the database, which is imaged before anything runs on it.
class Trial {
 public:
  explicit Trial(MemoryDatabase& memory)
      : memory_(memory), handle_(memory.fresh()), before_(memory.image()) {}

  db::Database& handle() { return handle_; }

  // The number the counting query answers now.
  std::int64_t count(std::string_view sql) {
    return handle_.with_lock(
        [&](db::Connection& connection) { return connection.query_int64(sql); });
  }

  // Runs the call and answers whether it refused. Stops the fuzzer when the lock broke, and with
  // `refusal_wrote` when a refusal left the database other than it was before.
  template <class Call>
  bool refused(Call call, const char* refusal_wrote) {
    const bool was_refused = fuzzing::refused(call);
    memory_.require_sound_lock();
    if (was_refused && !unchanged()) broken(refusal_wrote);
    return was_refused;
  }

  // Whether the database is byte for byte as it was before the call.
  bool unchanged() { return memory_.image() == before_; }

 private:
  MemoryDatabase& memory_;
  db::Database& handle_;
  const std::string before_;
};

}  // namespace zelvorin::fuzzing
