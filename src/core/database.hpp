#pragma once
// Database is the long-lived handle to the database file: its path and one connection behind a
// lock. The application builds one at start-up and the LAN server a second on the same file;
// every command body runs inside with_lock() for its whole operation.
//
// The lock counts as broken once a holder failed unexpectedly while holding it: a DbError is an
// answer and leaves the lock sound, but any other exception escaping the locked work is a fault of
// ours, so from then on every attempt to lock fails with "veritabanı kilidi bozuk", as a poisoned
// mutex would, until the program restarts.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "core/connection.hpp"
#include "core/error.hpp"

namespace zelvorin::db {

class Database {
 public:
  // Opens a connection with open_connection() and wraps it with its own copy of the path.
  static Database open(const std::filesystem::path& path);

  Database(std::filesystem::path path, Connection connection);
  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;

  const std::filesystem::path& path() const { return shared_->path; }

  // Runs work(connection) under the lock; see the class comment for when the lock breaks.
  template <class F>
  decltype(auto) with_lock(F&& work) {
    std::unique_lock guard(shared_->mutex);
    if (shared_->broken) throw database_error(kLockBroken);
    try {
      return std::invoke(std::forward<F>(work), shared_->connection);
    } catch (const DbError&) {
      throw;
    } catch (...) {
      shared_->broken = true;
      throw;
    }
  }

  bool lock_broken() const;

 private:
  struct Shared {
    Shared(std::filesystem::path p, Connection c) : path(std::move(p)), connection(std::move(c)) {}
    std::filesystem::path path;
    mutable std::mutex mutex;
    bool broken = false;
    Connection connection;
  };
  std::unique_ptr<Shared> shared_;
};

}  // namespace zelvorin::db
