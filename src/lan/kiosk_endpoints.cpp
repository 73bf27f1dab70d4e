#include "lan/kiosk_endpoints.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/json_int.hpp"
#include "guest/feedback.hpp"
#include "guest/kiosk.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/guest_endpoints.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "orders/print/documents_print.hpp"

namespace zelvorin::lan {
namespace {

// The order id of a kiosk answer, when it carries one as an integer.
std::optional<std::int64_t> ordered_id(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("order_id");
  if (it == answer.end()) return std::nullopt;
  return db::json_int64(*it);
}

// The kitchen tickets of a committed kiosk order. The kitchen can print a ticket again later, so
// nothing that happens here may change the answer the kiosk already has.
void print_kiosk_tickets(db::Database& database, std::int64_t order_id) noexcept {
  try {
    print::print_new_kitchen_tickets(database, order_id,
                                     modules::TicketSelection::WithoutPrintedJob);
  } catch (...) {
  }
}

}  // namespace

Response handle_kiosk_page(LanState& state, const Request& request, std::string_view key) {
  const std::string lang = split_query(request.target);
  return result_response([&] { return guest::kiosk_menu(state.database, key, lang); });
}

Response handle_kiosk_order(LanState& state, const Request& request, std::string_view key) {
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  std::optional<std::int64_t> order_id;
  Response response = result_response([&] {
    nlohmann::json answer = guest::submit_kiosk_order(state.database, key, body);
    order_id = ordered_id(answer);
    return answer;
  });
  if (order_id) print_kiosk_tickets(state.database, *order_id);
  return response;
}

Response handle_qr_feedback(LanState& state, const Request& request, std::string_view code) {
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  return result_response([&] {
    // Two lock holds one after the other: the table's check, then the rating.
    const std::int64_t table_id = guest::resolve_feedback_table(state.database, code);
    return guest::submit_feedback(state.database, body, table_id);
  });
}

}  // namespace zelvorin::lan
