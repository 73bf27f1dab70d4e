// The bodies of a guest's phone: the QR page's request (a waiter call, the bill or an order, tried
// on an order that is always rolled back) and the kiosk's basket, read by the real bodies against
// a database in memory with both features on. Every body must be stored or refused with the
// system's own text. A refused body leaves the database byte for byte as it was; a stored guest
// request adds at most one request and never an order; a kiosk basket adds exactly one order.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/settings.hpp"
#include "fuzz_support.hpp"
#include "guest/kiosk.hpp"
#include "guest/requests.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";
constexpr std::string_view kKioskKey = "ffeeddccbbaa99887766554433221100";

fuzzing::MemoryDatabase& database() {
  static fuzzing::MemoryDatabase memory([](db::Connection& connection) {
    for (const std::string_view flag :
         {settings::kQrMenu, settings::kQrOrdering, settings::kKiosk}) {
      settings::set_value(connection, flag, "1");
    }
    settings::set_value(connection, settings::kKioskKey, kKioskKey);
    connection.execute("INSERT OR REPLACE INTO qr_tables (table_id, token) VALUES (1, ?1)", kToken);
  });
  return memory;
}

constexpr std::string_view kRequests = "SELECT COUNT(*) FROM qr_requests";
constexpr std::string_view kOrders = "SELECT COUNT(*) FROM orders";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  database();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::with_lan_json_body(data, size, [](const json& body) {
    fuzzing::MemoryDatabase& memory = database();
    {
      fuzzing::Trial trial(memory);
      const std::int64_t requests = trial.count(kRequests);
      const std::int64_t orders = trial.count(kOrders);
      json answer;
      const bool refused =
          trial.refused([&] { answer = qr::submit_guest_request(trial.handle(), kToken, body); },
                        "a refused guest request wrote");
      if (!refused) {
        if (answer != json{{"ok", true}}) {
          fuzzing::broken("a guest request answered something else");
        }
        const std::int64_t added = trial.count(kRequests) - requests;
        if (added != 0 && added != 1) fuzzing::broken("a guest request stored more than one row");
        if (trial.count(kOrders) != orders) fuzzing::broken("the trial left an order behind");
      }
    }

    {
      fuzzing::Trial trial(memory);
      const std::int64_t orders = trial.count(kOrders);
      json answer;
      const bool refused = trial.refused(
          [&] { answer = guest::submit_kiosk_order(trial.handle(), kKioskKey, body); },
          "a refused basket wrote");
      if (!refused) {
        if (!answer.is_object() || !answer["order_id"].is_number_integer()) {
          fuzzing::broken("a basket answered without its order");
        }
        if (trial.count(kOrders) != orders + 1) fuzzing::broken("a basket did not add one order");
      }
    }
  });
}
