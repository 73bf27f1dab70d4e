#include "lan/guest_endpoints.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "commands/locked_services.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"

namespace zelvorin::lan {

std::optional<std::int64_t> parse_int_segment(std::string_view segment) {
  std::string_view digits = segment;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !db::all_ascii_digits(digits)) return std::nullopt;
  // from_chars takes a leading "-" but no "+".
  if (segment.front() == '+') segment.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = segment.data() + segment.size();
  const auto [stop, error] = std::from_chars(segment.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

Response invalid_int_segment_response() {
  return text_response(400, "Invalid URL: Cannot parse the path segment to a `i64`");
}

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
