#pragma once
// ReadPool holds a few read-only connections to one database file, beside that file's one writer,
// so that commands which only read run side by side instead of one after another behind the
// writer's lock. The file is in WAL mode, so a reader never waits for the writer and each read
// transaction it begins sees the last commit.
//
// Any thread may acquire a reader; a Lease is the reader's for as long as it lives, and is used
// by that one thread. When every reader is out, acquire() waits for one to be given back. Readers
// are opened on first need, up to the pool's capacity, all by open_read_connection() (open.hpp).
//
// A reader holds the file it was opened on, not the path. A pool says what becomes of a reader
// whose file was moved, deleted or put in another's place since (MovedFile): a handle's pool keeps
// it, as its writer keeps that file too; a pool that outlives the connections it reads beside
// closes it instead of handing it out, and gives a fresh one on the file now at the path.
//
// A restore puts another database into the same file: reopen() (or reopen_readers_of() for every
// pool on a file, whichever handle ran the restore) closes the idle readers at once and those
// still out when they are given back, so no reader outlives the file it was opened on; the next
// reads open fresh ones.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/connection.hpp"

namespace zelvorin::db {

// What a pool does with an idle reader whose file is no longer the one at the pool's path.
enum class MovedFile {
  // Hands it out still: it reads the file the writer beside it has open. No look at the path is
  // made: made at every hand-out, it cost the LAN about a fifth of its reads a second with many
  // readers at once.
  Kept,
  // Closes it instead, and opens a fresh reader on the file now at the path: one look at the
  // path each time a reader is handed out.
  Closed,
};

class ReadPool {
  struct Reader;

 public:
  ReadPool(const std::filesystem::path& path, std::size_t capacity,
           MovedFile moved = MovedFile::Kept);
  ReadPool(const ReadPool&) = delete;
  ReadPool& operator=(const ReadPool&) = delete;
  // Every lease must have been given back.
  ~ReadPool();

  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    // Gives the reader back: rolled back first when the work left a transaction open (a reader
    // must never keep an old snapshot), closed instead when that fails, when it was discarded or
    // when a reopen came since it was opened.
    ~Lease();
    Connection& connection();
    // The reader is closed when given back, not handed out again (its state is not known).
    void discard() { discarded_ = true; }
    // Which opening of the pool this reader is: 1 for the first reader ever opened, and so on.
    std::uint64_t serial() const;

   private:
    friend class ReadPool;
    Lease(ReadPool* pool, std::unique_ptr<Reader> reader);
    ReadPool* pool_;
    std::unique_ptr<Reader> reader_;
    bool discarded_ = false;
  };

  // A reader for the caller, opened when none is idle and fewer than the capacity are open;
  // otherwise waits until one is given back. In a pool that closes readers of a moved file, an
  // idle reader whose file is no longer the one at the path is closed, not handed out. Opening
  // failures throw DbError.
  Lease acquire();

  // Closes the idle readers now and marks those out to be closed when given back.
  void reopen();

  std::size_t capacity() const { return capacity_; }
  // As acquire(), but without waiting: nothing when every reader is out.
  std::optional<Lease> try_acquire();

  // Counts since the pool was made: leases handed out and readers opened.
  std::uint64_t leases_served() const;
  std::uint64_t readers_opened() const;
  // Readers open right now, idle or out.
  std::size_t readers_open() const;

 private:
  struct Reader {
    Connection connection;
    std::uint64_t generation;
    std::uint64_t serial;
  };
  void give_back(std::unique_ptr<Reader> reader, bool usable) noexcept;
  // With the lock held: an idle reader that may be handed out (counted as served), or nothing.
  // May let go of the lock meanwhile to look at the file.
  std::unique_ptr<Reader> take_idle(std::unique_lock<std::mutex>& guard);
  // With the lock held and a place free: a fresh reader, opened with the lock let go.
  Lease open_reader(std::unique_lock<std::mutex>& guard);

  const std::filesystem::path path_;
  const std::filesystem::path key_;  // the path made canonical, to find the pools of one file
  const std::size_t capacity_;
  const MovedFile moved_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Reader>> idle_;
  std::size_t open_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t served_ = 0;
  std::uint64_t opened_ = 0;

  friend void reopen_readers_of(const std::filesystem::path& database_path);
};

// A read pool on the file last asked for, kept between the long reads of a report so that a read
// neither opens the file nor loads its schema again, and finds in its cache the pages it read last
// when nothing was written since. Asking for another file puts a pool of that file in its place;
// the one before closes once the reads still on it are done. As the pool outlives the connections
// it reads beside, it closes a reader whose file was moved or deleted instead of handing it out; a
// restore reopens it with every other pool on the file. Any thread may ask.
class LatestFilePool {
 public:
  explicit LatestFilePool(std::size_t capacity) : capacity_(capacity) {}
  std::shared_ptr<ReadPool> of(const std::string& file);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::string file_;
  std::shared_ptr<ReadPool> pool_;
};

// Reopens every read pool of the process that reads that file (the application's handle and the
// LAN server's have one file). Restore calls it once the live file holds the restored data.
void reopen_readers_of(const std::filesystem::path& database_path);

}  // namespace zelvorin::db
