/*
 * Takes JSON posts from outside feeds and hands them on with the key they present. Both handlers
 * follow one path: parse the body, return the ready refusal if that fails, read the key, then run
 * the import or call log inside result_response. The key is not judged here, only passed on.
 */
#include "lan/feed_endpoints.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>

#include "customers/platform_orders.hpp"
#include "guest/calls.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"

namespace zelvorin::lan {

std::string feed_key(const Request& request) {
  const std::optional<std::string_view> value = request.header(kFeedKeyHeader);
  if (!value) return std::string();
  for (const char c : *value) {
    // Read as unsigned, a byte such as 0xC3 is 195 and fails the upper bound whether or not char
    // is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return std::string();
  }
  return std::string(*value);
}

Response handle_platform_order(LanState& state, const Request& request) {
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  // The header is read once, for whichever feed body the route calls.
  const std::string key = feed_key(request);
  return result_response(
      [&] { return delivery::import_platform_order(state.database, key, body); });
}

Response handle_incoming_call(LanState& state, const Request& request) {
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  // Refers into read without copying, so read must outlive the call below.
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  const std::string key = feed_key(request);
  return result_response([&] { return guest::log_incoming_call(state.database, key, body); });
}

}  // namespace zelvorin::lan
