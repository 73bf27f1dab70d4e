#include "core/read_pool.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/open.hpp"

namespace zelvorin::db {
namespace {

std::filesystem::path canonical_key(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : key;
}

// Every pool of the process, so that a restore made through one handle reaches the readers that
// another handle keeps on the same file.
struct Registry {
  std::mutex mutex;
  std::vector<ReadPool*> pools;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: pools may outlive static teardown
  return *instance;
}

// Whether the file that `reader` has open is no longer the one at its path (moved, deleted or
// replaced): one look at the path. A check that cannot be made counts as moved.
bool file_has_moved(Connection& reader) {
  int moved = 0;
  const int result = sqlite3_file_control(reader.raw(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
  return result != SQLITE_OK || moved != 0;
}

}  // namespace

ReadPool::ReadPool(const std::filesystem::path& path, std::size_t capacity, MovedFile moved)
    : path_(path),
      key_(canonical_key(path)),
      capacity_(std::max<std::size_t>(capacity, 1)),
      moved_(moved) {
  Registry& all = registry();
  std::lock_guard guard(all.mutex);
  all.pools.push_back(this);
}

ReadPool::~ReadPool() {
  Registry& all = registry();
  std::lock_guard guard(all.mutex);
  std::erase(all.pools, this);
}

ReadPool::Lease::Lease(ReadPool* pool, std::unique_ptr<Reader> reader)
    : pool_(pool), reader_(std::move(reader)) {}

ReadPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), reader_(std::move(other.reader_)), discarded_(other.discarded_) {}

ReadPool::Lease::~Lease() {
  if (!reader_) return;
  bool usable = !discarded_;
  if (usable && reader_->connection.in_transaction()) {
    try {
      reader_->connection.execute_script("ROLLBACK");
    } catch (...) {
    }
    usable = !reader_->connection.in_transaction();
  }
  pool_->give_back(std::move(reader_), usable);
}

Connection& ReadPool::Lease::connection() { return reader_->connection; }

std::uint64_t ReadPool::Lease::serial() const { return reader_->serial; }

std::unique_ptr<ReadPool::Reader> ReadPool::take_idle(std::unique_lock<std::mutex>& guard) {
  while (!idle_.empty()) {
    std::unique_ptr<Reader> reader = std::move(idle_.back());
    idle_.pop_back();
    ++served_;
    if (moved_ == MovedFile::Kept) return reader;
    // The file is looked at outside the lock; a reader of a moved file is closed there too, and
    // the next idle one (or a fresh one) takes its place.
    guard.unlock();
    const bool moved = file_has_moved(reader->connection);
    if (moved) reader.reset();
    guard.lock();
    if (!moved) return reader;
    --served_;
    --open_;
  }
  return nullptr;
}

ReadPool::Lease ReadPool::open_reader(std::unique_lock<std::mutex>& guard) {
  // Opened outside the lock, so that other threads keep taking idle readers meanwhile; the place
  // is counted as taken from here on, so that no other thread counts on it. A reader whose
  // opening began before a reopen carries the older generation and is closed when given back.
  ++open_;
  const std::uint64_t generation = generation_;
  const std::uint64_t serial = ++opened_;
  guard.unlock();
  try {
    auto reader = std::make_unique<Reader>(Reader{open_read_connection(path_), generation, serial});
    guard.lock();
    ++served_;
    return Lease(this, std::move(reader));
  } catch (...) {
    if (!guard.owns_lock()) guard.lock();
    --open_;
    guard.unlock();
    freed_.notify_one();
    throw;
  }
}

ReadPool::Lease ReadPool::acquire() {
  std::unique_lock guard(mutex_);
  for (;;) {
    freed_.wait(guard, [this] { return !idle_.empty() || open_ < capacity_; });
    if (std::unique_ptr<Reader> reader = take_idle(guard)) return Lease(this, std::move(reader));
    if (open_ < capacity_) return open_reader(guard);
  }
}

void ReadPool::give_back(std::unique_ptr<Reader> reader, bool usable) noexcept {
  {
    std::lock_guard guard(mutex_);
    if (usable && reader->generation == generation_) {
      idle_.push_back(std::move(reader));
    } else {
      --open_;
    }
  }
  // Told after the lock is let go, so that the thread woken does not wait for it at once; a
  // reader not kept closes here, outside the lock too.
  freed_.notify_one();
  reader.reset();
}

void ReadPool::reopen() {
  std::vector<std::unique_ptr<Reader>> closing;
  {
    std::lock_guard guard(mutex_);
    ++generation_;
    closing.swap(idle_);
    open_ -= closing.size();
  }
  freed_.notify_all();
}

std::uint64_t ReadPool::leases_served() const {
  std::lock_guard guard(mutex_);
  return served_;
}

std::uint64_t ReadPool::readers_opened() const {
  std::lock_guard guard(mutex_);
  return opened_;
}

std::size_t ReadPool::readers_open() const {
  std::lock_guard guard(mutex_);
  return open_;
}

std::shared_ptr<ReadPool> LatestFilePool::of(const std::string& file) {
  // The pool it replaces is let go after the lock, so that closing its readers holds no asker.
  std::shared_ptr<ReadPool> replaced;
  std::lock_guard lock(mutex_);
  if (!pool_ || file != file_) {
    replaced = std::move(pool_);
    pool_ = std::make_shared<ReadPool>(file, capacity_, MovedFile::Closed);
    file_ = file;
  }
  return pool_;
}

void reopen_readers_of(const std::filesystem::path& database_path) {
  const std::filesystem::path key = canonical_key(database_path);
  Registry& all = registry();
  std::lock_guard guard(all.mutex);
  for (ReadPool* pool : all.pools) {
    if (pool->key_ == key) pool->reopen();
  }
}

std::optional<ReadPool::Lease> ReadPool::try_acquire() {
  std::unique_lock guard(mutex_);
  if (std::unique_ptr<Reader> reader = take_idle(guard)) return Lease(this, std::move(reader));
  if (open_ >= capacity_) return std::nullopt;
  return open_reader(guard);
}

}  // namespace zelvorin::db
