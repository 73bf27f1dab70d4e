/*
 * Answers the guest pages, counter displays and product photos by turning parts of the request
 * into arguments for calls on the shared database. Reads go straight through, with result_response
 * shaping the JSON answers. A guest post instead passes a chain of checks ordered from cheap to
 * costly, and takes its turn at the writer last.
 */
#include "lan/guest_endpoints.hpp"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "commands/locked_services.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "guest/qr.hpp"
#include "guest/requests.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/guest_limits.hpp"
#include "lan/router.hpp"
#include "lan/sessions.hpp"
#include "lan/state.hpp"
#include "lan/writer_gate.hpp"
#include "orders/kitchen/kds.hpp"

namespace zelvorin::lan {

// The sign is set aside only for the digit check, so "+-5" leaves "-5" and is refused before the
// "+" is dropped.
std::optional<std::int64_t> parse_int_segment(std::string_view segment) {
  std::string_view digits = segment;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !db::all_ascii_digits(digits)) return std::nullopt;
  // from_chars takes a leading "-" but no "+".
  if (segment.front() == '+') segment.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = segment.data() + segment.size();
  const auto [stop, error] = std::from_chars(segment.data(), end, value);
  // Digits alone do not ensure a fit: 9223372036854775808 is one past the largest value and comes
  // back as an error.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

Response invalid_int_segment_response() {
  return text_response(400, "Invalid URL: Cannot parse the path segment to a `i64`");
}

std::string split_query(std::string_view target) {
  constexpr std::string_view kLangKey = "lang=";
  constexpr std::size_t kLangChars = 2;
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string();
  std::string_view rest = target.substr(question + 1);
  // Each round looks at one piece: for "/x?a=1&lang=english", "a=1" is dropped and the next piece
  // gives "en". Without a further "&", substr takes the whole rest, and the loop ends after it.
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (piece.starts_with(kLangKey)) {
      return std::string(db::first_characters(piece.substr(kLangKey.size()), kLangChars));
    }
    if (amp == std::string_view::npos) return std::string();
    rest.remove_prefix(amp + 1);
  }
}

Response handle_qr_page(LanState& state, const Request& request, std::string_view token) {
  const std::string lang = split_query(request.target);
  return result_response([&] { return qr::guest_menu(state.database, token, lang); });
}

Response too_many_guest_requests_response() { return error_response(429, kTooManyGuestRequests); }

// An empty result means the post may go on. The try block spans both steps, so a DbError from
// either becomes a 400, and falling out of it means the address has no post left.
std::optional<Response> refuse_guest_address(LanState& state, const Request& request) {
  try {
    const std::string client = resolve_client_ip(request.peer.ip, request.header("x-real-ip"));
    if (state.guest_limits.take_address(client)) return std::nullopt;
  } catch (const db::DbError& error) {
    return error_response(400, error.what());
  }
  return too_many_guest_requests_response();
}

Response handle_qr_request(LanState& state, const Request& request, std::string_view token) {
  if (auto refusal = refuse_guest_address(state, request)) return std::move(*refusal);
  auto read = read_json_body(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  const nlohmann::json& body = std::get<nlohmann::json>(read);
  // The lambda can only return JSON, so this flag carries the limit's refusal out; the null
  // returned with it is discarded for the 429.
  bool limited = false;
  Response response = result_response([&]() -> nlohmann::json {
    // Resolving the token first keeps made-up tokens from taking up buckets in the limiter.
    state.database.with_reader(
        [&](db::Connection& connection) { qr::resolve_token(connection, token); });
    if (!state.guest_limits.take_qr_token(token)) {
      limited = true;
      return nullptr;
    }
    // Refusing on a reader spares the writer: a post turned down here never waits for a turn,
    // though it has already used one of its token's posts.
    qr::refuse_guest_request_on_reader(state.database, token, body);
    // Held until submit_guest_request has returned, so the turn covers the whole write.
    const WriterGate::GuestWrite turn(state.writer_gate);
    return qr::submit_guest_request(state.database, token, body);
  });
  return limited ? too_many_guest_requests_response() : response;
}

Response handle_customer_display(LanState& state, std::string_view key) {
  return result_response([&] { return commands::get_customer_display(state.database, key); });
}

Response handle_queue_board(LanState& state, std::string_view key) {
  return result_response([&] { return kds::queue_board(state.database, key); });
}

// Builds its response by hand because success is raw image bytes, not JSON. The fetch ends before
// any header is set, so a DbError yields a plain 404 without the cache header, and browsers are
// not told to keep a failure.
Response handle_product_image(LanState& state, std::int64_t product_id) {
  std::string bytes;
  try {
    bytes = commands::get_product_image(state.database, product_id);
  } catch (const db::DbError& error) {
    return error_response(404, error.what());
  }
  Response response;
  response.content_type = "image/jpeg";
  response.headers.emplace_back("Cache-Control", std::string(kImageCacheControl));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.body = std::move(bytes);
  return response;
}

}  // namespace zelvorin::lan
