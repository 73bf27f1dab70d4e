// A transfer file as another branch left it in the shared folder's "aktarim", read by the real
// actions (the list of transfers and accepting one) against a database in memory whose branch is
// addressed by it. Every file must be listed or left out, and accepted or refused with the
// system's own text; a refusal leaves the database byte for byte as it was, and a transfer once
// accepted is refused the second time without a write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "admin_actions.hpp"
#include "core/settings.hpp"
#include "costing/transfers.hpp"
#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

constexpr std::string_view kId = "0123456789abcdef0123456789abcdef";

const std::string& shared_folder() {
  static const std::string& folder = []() -> const std::string& {
    const std::string& made = fuzzing::temporary_folder();
    std::filesystem::create_directory(std::filesystem::path(made) / stockplan::kTransferFolderName);
    return made;
  }();
  return folder;
}

fuzzing::MemoryDatabase& database() {
  static fuzzing::MemoryDatabase memory([](db::Connection& connection) {
    settings::set_value(connection, settings::kBranchFolder, shared_folder());
    settings::set_value(connection, settings::kBranchName, "Merkez");
    // A product and an ingredient that lines can name.
    connection.execute("UPDATE products SET track_stock = 1 WHERE name = 'Kruvasan'");
    connection.execute(
        "INSERT INTO ingredients (name, unit, stock_qty) VALUES ('Süt', 'ml', 5000)");
    fuzzing::read_seeded_admin(connection);
  });
  return memory;
}

void leave_file(std::string_view text) {
  const std::filesystem::path file = std::filesystem::path(shared_folder()) /
                                     stockplan::kTransferFolderName / (std::string(kId) + ".json");
  fuzzing::leave_file(file, text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  database();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  leave_file(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::MemoryDatabase& memory = database();
  db::Database& handle = memory.fresh();

  const std::string before = memory.image();
  json listing;
  if (fuzzing::refused(
          [&] { listing = fuzzing::run_as_admin(handle, "transfers", json::object()); })) {
    fuzzing::broken("the list of transfers was refused");
  }
  memory.require_sound_lock();
  if (listing.value("ready", false) != true || !listing["incoming"].is_array() ||
      listing["incoming"].size() > 1) {
    fuzzing::broken("the list of transfers is not the one file or none");
  }
  if (memory.image() != before) fuzzing::broken("listing the transfers wrote");

  const json payload{{"id", kId}};
  const bool refused =
      fuzzing::refused([&] { fuzzing::run_as_admin(handle, "accept_transfer", payload); });
  memory.require_sound_lock();
  if (refused) {
    if (memory.image() != before) fuzzing::broken("a refused transfer wrote");
    return 0;
  }
  const std::string accepted = memory.image();
  if (!fuzzing::refused([&] { fuzzing::run_as_admin(handle, "accept_transfer", payload); })) {
    fuzzing::broken("a transfer was accepted twice");
  }
  if (memory.image() != accepted) fuzzing::broken("a refused second acceptance wrote");
  return 0;
}
