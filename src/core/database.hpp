#pragma once
// Database is the long-lived handle to the database file: its path and one connection behind a
// lock, the writer. The application builds one at start-up and the LAN server a second on the
// same file; every command body that may write runs inside with_lock() for its whole operation.
// A handle may also keep a small pool of readers (read_pool.hpp): with_reader() runs work that
// only reads on one of them, beside the writer and beside each other, and falls back to the
// writer's lock on a handle without readers.
//
// The lock counts as broken once a holder failed unexpectedly while holding it: a DbError is an
// answer and leaves the lock sound, but any other exception escaping the locked work is a fault of
// ours, so from then on every attempt to lock fails with "veritabanı kilidi bozuk", as a poisoned
// mutex would, until the program restarts. The readers follow the writer's lock: once it is
// broken they refuse with the same text, and a fault of the same kind on a reader breaks it.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/connection.hpp"
#include "core/error.hpp"
#include "core/read_pool.hpp"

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
  // On a thread whose ReservedReader holds the lock already, runs under that hold.
  template <class F>
  decltype(auto) with_lock(F&& work) {
    std::unique_lock guard(shared_->mutex, std::defer_lock);
    if (!reserved_writer_of(shared_.get())) guard.lock();
    return on_writer(std::forward<F>(work));
  }

  // Gives the handle a pool of `count` readers on its file, opened on first need. Call it once,
  // before the handle is shared between threads.
  void open_readers(std::size_t count);

  // Runs work(connection) on a reader of the pool, without the writer's lock; work must not
  // write (a reader is read-only, so a write fails). Without a pool, runs under with_lock().
  template <class F>
  decltype(auto) with_reader(F&& work) {
    if (!shared_->readers) return with_lock(std::forward<F>(work));
    if (shared_->broken) throw database_error(kLockBroken);
    if (reserved_writer_of(shared_.get())) return on_writer(std::forward<F>(work));
    if (ReadPool::Lease* reserved = reserved_reader_of(shared_->readers.get())) {
      try {
        return std::invoke(std::forward<F>(work), reserved->connection());
      } catch (const DbError&) {
        throw;
      } catch (...) {
        reserved->discard();
        shared_->broken = true;
        throw;
      }
    }
    ReadPool::Lease lease = shared_->readers->acquire();
    if (shared_->broken) throw database_error(kLockBroken);
    try {
      return std::invoke(std::forward<F>(work), lease.connection());
    } catch (const DbError&) {
      throw;
    } catch (...) {
      lease.discard();
      shared_->broken = true;
      throw;
    }
  }

  // The handle's pool; nullptr when it reads on the writer.
  ReadPool* readers() const { return shared_->readers.get(); }

  bool lock_broken() const;

 private:
  friend class ReservedReader;
  struct Shared;
  // The reader that a ReservedReader of the calling thread holds on that pool, or nullptr.
  static ReadPool::Lease* reserved_reader_of(const ReadPool* pool);
  // Whether a ReservedReader of the calling thread holds this handle's lock.
  static bool reserved_writer_of(const Shared* shared);

  // Runs work on the writer; the caller holds the lock.
  template <class F>
  decltype(auto) on_writer(F&& work) {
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

  struct Shared {
    Shared(std::filesystem::path p, Connection c) : path(std::move(p)), connection(std::move(c)) {}
    std::filesystem::path path;
    mutable std::mutex mutex;
    // Set under the mutex; read without it by the readers, which never take it.
    std::atomic<bool> broken = false;
    Connection connection;
    std::unique_ptr<ReadPool> readers;
  };
  std::unique_ptr<Shared> shared_;
};

// Takes a reader of the handle's pool for the calling thread, without waiting, for as long as it
// lives: with_reader() of that handle on this thread then runs on it instead of taking one, so
// that work of several reads holds one reader and never waits for another. held() is false when
// every reader was out, the handle has none or its lock is broken; with_reader() then does as
// usual. Made, used and ended on one thread, one at a time on a thread.
//
// Reserve::WriterWhenFree takes the handle's lock instead when it is free at that moment (and a
// reader, as above, when it is not): every with_reader() and with_lock() of the thread then runs
// on the writer under that hold, and other threads' with_lock() wait until it ends. SQLite throws
// a reader's page cache away at its first read after any commit, while the writer keeps its own
// across the commits it makes, so a read right after the handle's own writes is answered from
// pages in memory instead of from the file. For short reads only: the handle's writes wait
// meanwhile.
//
// Snapshot::Shared runs every read of the reservation in one read transaction, begun before the
// first and ended with the reservation (the reads of a request then begin and end one instead of
// one each, and all see the same commit); a ReadScope begun meanwhile is part of it, and nothing
// may write through the reservation. Snapshot::EachRead leaves each read to see the last commit.
class ReservedReader {
 public:
  enum class Reserve { Reader, WriterWhenFree };
  enum class Snapshot { EachRead, Shared };
  explicit ReservedReader(Database& database, Reserve reserve = Reserve::Reader,
                          Snapshot snapshot = Snapshot::EachRead);
  ReservedReader(const ReservedReader&) = delete;
  ReservedReader& operator=(const ReservedReader&) = delete;
  ~ReservedReader();
  bool held() const { return writer_.owns_lock() || lease_.has_value(); }
  // Whether it holds the writer (Reserve::WriterWhenFree, the lock was free).
  bool on_writer() const { return writer_.owns_lock(); }

 private:
  static std::unique_lock<std::mutex> lock_if_free(Database& database);
  const ReadPool* pool_;
  std::unique_lock<std::mutex> writer_;
  std::optional<ReadPool::Lease> lease_;
  // The connection of the shared read transaction, while one is under way.
  Connection* shared_read_ = nullptr;
};

}  // namespace zelvorin::db
