#include "app/paths.hpp"

#include <cstdlib>

#include "db/error.hpp"

namespace zelvorin::app {

std::filesystem::path app_data_dir() {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg) / kAppIdentifier;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / kAppIdentifier;
  }
  throw db::message_error("kullanıcı veri klasörü bulunamadı");
}

}  // namespace zelvorin::app
