// The program's entry. Until the window and the LAN server join, start-up opens (or creates) the
// database file in the per-user data folder, prints its path and ends.

#include <cstdio>
#include <exception>

#include "app/paths.hpp"
#include "db/database.hpp"

int main() {
  using namespace zelvorin;
  try {
    const auto path = app::app_data_dir() / app::kDatabaseFileName;
    db::Database database = db::Database::open(path);
    std::printf("%s\n", database.path().c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Zelvorin başlatılamadı: %s\n", error.what());
    return 1;
  }
}
