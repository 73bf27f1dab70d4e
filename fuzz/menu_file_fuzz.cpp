// The shared menu file as another branch left it in the shared folder, read by the real actions
// (who published it, and the import) against a database in memory whose shared folder is a
// temporary one. Every file must be imported or refused with the system's own text; a refusal
// leaves the database byte for byte as it was, and importing the same file a second time adds no
// product.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "admin_actions.hpp"
#include "catalog/menu_share.hpp"
#include "core/settings.hpp"
#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

const std::string& shared_folder() { return fuzzing::temporary_folder(); }

fuzzing::MemoryDatabase& database() {
  static fuzzing::MemoryDatabase memory([](db::Connection& connection) {
    settings::set_value(connection, settings::kBranchFolder, shared_folder());
    settings::set_value(connection, settings::kBranchName, "Merkez");
    fuzzing::read_seeded_admin(connection);
  });
  return memory;
}

void leave_file(std::string_view text) {
  const std::filesystem::path file = std::filesystem::path(shared_folder()) / menu::kMenuFileName;
  fuzzing::leave_file(file, text);
}

bool is_count(const json& value, std::string_view key) {
  return value.is_object() && value.contains(key) && value[std::string(key)].is_number_integer() &&
         value[std::string(key)].get<std::int64_t>() >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  database();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says whether the products the file does not name are hidden.
  const bool hide_missing = (data[0] & 1) != 0;
  leave_file(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzzing::MemoryDatabase& memory = database();
  db::Database& handle = memory.fresh();

  json source;
  if (!fuzzing::refused(
          [&] { source = fuzzing::run_as_admin(handle, "menu_source", json::object()); })) {
    if (!source.is_null() && !(source.is_object() && source.contains("branch"))) {
      fuzzing::broken("the menu's source answered something else");
    }
  }
  memory.require_sound_lock();

  const std::string before = memory.image();
  const json payload{{"hide_missing", hide_missing}};
  json counts;
  const bool refused =
      fuzzing::refused([&] { counts = fuzzing::run_as_admin(handle, "import_menu", payload); });
  memory.require_sound_lock();
  if (refused) {
    if (memory.image() != before) fuzzing::broken("a refused import wrote");
    return 0;
  }
  if (!is_count(counts, "added") || !is_count(counts, "updated") || !is_count(counts, "hidden")) {
    fuzzing::broken("an import answered without its counts");
  }
  json again;
  if (fuzzing::refused([&] { again = fuzzing::run_as_admin(handle, "import_menu", payload); })) {
    fuzzing::broken("a file imported once was refused the second time");
  }
  if (again["added"] != 0) fuzzing::broken("the same file imported twice added products");
  return 0;
}
