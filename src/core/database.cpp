#include "core/database.hpp"

#include "core/open.hpp"

namespace zelvorin::db {

Database Database::open(const std::filesystem::path& path) {
  return Database(path, open_connection(path));
}

Database::Database(std::filesystem::path path, Connection connection)
    : shared_(std::make_unique<Shared>(std::move(path), std::move(connection))) {}

void Database::open_readers(std::size_t count) {
  shared_->readers = std::make_unique<ReadPool>(shared_->path, count);
}

bool Database::lock_broken() const { return shared_->broken; }

namespace {

struct ThreadReservation {
  const ReadPool* pool = nullptr;
  ReadPool::Lease* lease = nullptr;
  // The handle whose lock the reservation holds, if it holds one.
  const void* writer_of = nullptr;
};
thread_local ThreadReservation reservation;

bool thread_reserves() { return reservation.lease != nullptr || reservation.writer_of != nullptr; }

std::optional<ReadPool::Lease> reserve_from(Database& database) {
  ReadPool* pool = database.readers();
  if (pool == nullptr || database.lock_broken() || thread_reserves()) return {};
  try {
    return pool->try_acquire();
  } catch (const DbError&) {
    // A reader that cannot be opened is reported by with_reader() itself, on its usual path.
    return {};
  }
}

}  // namespace

ReadPool::Lease* Database::reserved_reader_of(const ReadPool* pool) {
  return reservation.pool == pool ? reservation.lease : nullptr;
}

bool Database::reserved_writer_of(const Shared* shared) { return reservation.writer_of == shared; }

ReservedReader::ReservedReader(Database& database, Reserve reserve, Snapshot snapshot)
    : pool_(database.readers()),
      writer_(reserve == Reserve::WriterWhenFree ? lock_if_free(database)
                                                 : std::unique_lock<std::mutex>()),
      lease_(writer_.owns_lock() ? std::nullopt : reserve_from(database)) {
  Connection* held = nullptr;
  if (writer_.owns_lock()) {
    reservation = ThreadReservation{nullptr, nullptr, database.shared_.get()};
    held = &database.shared_->connection;
  } else if (lease_) {
    reservation = ThreadReservation{pool_, &*lease_, nullptr};
    held = &lease_->connection();
  }
  if (held == nullptr || snapshot != Snapshot::Shared || held->in_transaction()) return;
  try {
    held->execute("BEGIN DEFERRED");
  } catch (...) {
    // Each read then begins its own, as without the option (and the reservation stays whole:
    // nothing may leave this constructor once the thread's reservation points at its members).
    return;
  }
  held->shared_read_ = true;
  shared_read_ = held;
}

std::unique_lock<std::mutex> ReservedReader::lock_if_free(Database& database) {
  // Only a handle with readers: one without them reads on the writer under with_reader()'s own
  // hold, as ever.
  if (database.readers() == nullptr || database.lock_broken() || thread_reserves()) return {};
  std::unique_lock<std::mutex> lock(database.shared_->mutex, std::try_to_lock);
  if (lock.owns_lock() && database.lock_broken()) lock.unlock();
  return lock;
}

ReservedReader::~ReservedReader() {
  if (shared_read_ != nullptr) {
    shared_read_->shared_read_ = false;
    // The transaction only read: ending it either way leaves the file as it was.
    if (shared_read_->in_transaction()) {
      try {
        shared_read_->execute("COMMIT");
      } catch (...) {
        try {
          shared_read_->execute("ROLLBACK");
        } catch (...) {
        }
      }
    }
  }
  if (writer_.owns_lock() || lease_) reservation = ThreadReservation{};
}

}  // namespace zelvorin::db
