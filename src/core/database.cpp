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

}  // namespace zelvorin::db
