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
};
thread_local ThreadReservation reservation;

std::optional<ReadPool::Lease> reserve_from(Database& database) {
  ReadPool* pool = database.readers();
  if (pool == nullptr || database.lock_broken() || reservation.lease != nullptr) return {};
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

ReservedReader::ReservedReader(Database& database)
    : pool_(database.readers()), lease_(reserve_from(database)) {
  if (lease_) reservation = ThreadReservation{pool_, &*lease_};
}

ReservedReader::~ReservedReader() {
  if (lease_) reservation = ThreadReservation{};
}

}  // namespace zelvorin::db
