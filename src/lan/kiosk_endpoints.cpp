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
#include "guest/qr.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/guest_endpoints.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "lan/writer_gate.hpp"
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
  if (auto refusal = refuse_guest_address(state, request)) return std::move(*refusal);
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  std::optional<std::int64_t> order_id;
  bool limited = false;
  Response response = result_response([&]() -> nlohmann::json {
    state.database.with_reader(
        [&](db::Connection& connection) { guest::check_kiosk_key(connection, key); });
    if (!state.guest_limits.take_kiosk_key(key)) {
      limited = true;
      return nullptr;
    }
    guest::refuse_kiosk_order_on_reader(state.database, key, body);
    // The turn ends with the order: the printing below waits on printers, not on the writer.
    const WriterGate::GuestWrite turn(state.writer_gate);
    nlohmann::json answer = guest::submit_kiosk_order(state.database, key, body);
    order_id = ordered_id(answer);
    return answer;
  });
  if (limited) return too_many_guest_requests_response();
  if (order_id) print_kiosk_tickets(state.database, *order_id);
  return response;
}

Response handle_qr_feedback(LanState& state, const Request& request, std::string_view code) {
  if (auto refusal = refuse_guest_address(state, request)) return std::move(*refusal);
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  bool limited = false;
  Response response = result_response([&]() -> nlohmann::json {
    state.database.with_reader(
        [&](db::Connection& connection) { qr::resolve_token(connection, code); });
    if (!state.guest_limits.take_qr_token(code)) {
      limited = true;
      return nullptr;
    }
    const WriterGate::GuestWrite turn(state.writer_gate);
    // Two lock holds one after the other: the table's check, then the rating.
    const std::int64_t table_id = guest::resolve_feedback_table(state.database, code);
    return guest::submit_feedback(state.database, body, table_id);
  });
  return limited ? too_many_guest_requests_response() : response;
}

}  // namespace zelvorin::lan
