// The platform order body as an outside bridge posts it, read by the real import against a
// database in memory with the right key. Every body must be imported, answered as a repeat, or
// refused with the system's own text; a refusal and a repeat leave the database byte for byte as
// it was, and an import adds exactly one order.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/settings.hpp"
#include "customers/platform_orders.hpp"
#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

fuzzing::MemoryDatabase& database() {
  static fuzzing::MemoryDatabase memory([](db::Connection& connection) {
    settings::set_value(connection, settings::kPlatformKey, kKey);
  });
  return memory;
}

constexpr std::string_view kOrders = "SELECT COUNT(*) FROM orders";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  database();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::with_lan_json_body(data, size, [](const json& body) {
    fuzzing::MemoryDatabase& memory = database();
    fuzzing::Trial trial(memory);
    db::Database& handle = trial.handle();
    const std::int64_t orders_before = trial.count(kOrders);
    json answer;
    if (trial.refused([&] { answer = delivery::import_platform_order(handle, kKey, body); },
                      "a refused platform order wrote")) {
      return;
    }
    if (!answer.is_object() || !answer.contains("duplicate") || !answer["duplicate"].is_boolean() ||
        !answer.contains("order_id") || !answer["order_id"].is_number_integer()) {
      fuzzing::broken("an import answered without its duplicate flag and order");
    }
    if (answer["duplicate"].get<bool>()) {
      if (!trial.unchanged()) fuzzing::broken("a repeated platform order wrote");
    } else if (trial.count(kOrders) != orders_before + 1) {
      fuzzing::broken("an import did not add exactly one order");
    }
    // The same body again is a repeat of that order and writes nothing more.
    const std::string after = memory.image();
    json again;
    if (fuzzing::refused([&] { again = delivery::import_platform_order(handle, kKey, body); })) {
      fuzzing::broken("an imported body was refused the second time");
    }
    if (again.value("duplicate", false) != true || again["order_id"] != answer["order_id"] ||
        memory.image() != after) {
      fuzzing::broken("a repeat was not answered with the imported order");
    }
  });
}
