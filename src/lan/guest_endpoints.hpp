#pragma once
// The endpoints of the public pages and counter devices, answered without a login: for now the
// product photos that the guest menu pages show. The handlers call one locked step of the
// LAN server's own handle each; who may see what is decided there.
//
// Any worker thread of the server may run them; they never hold the database lock across a wait.

#include <cstdint>
#include <optional>
#include <string_view>

#include "lan/http.hpp"

namespace zelvorin::lan {

struct LanState;

// How long browsers and the guest pages may keep a photo without asking again.
inline constexpr std::string_view kImageCacheControl = "public, max-age=300";

// A path segment read as a signed 64-bit integer: decimal digits with an optional "+" or "-", as
// received (not percent-decoded); nothing for anything else, a value out of range included.
std::optional<std::int64_t> parse_int_segment(std::string_view segment);

// 400 in plain text for a path segment that should be an integer; sent before any handler runs.
Response invalid_int_segment_response();

// GET /api/img/{id}: the JPEG bytes of an active product's photo, 200 with "image/jpeg", the
// cache time above and "nosniff" (the bytes are served as stored and never inspected, so the
// browser must not guess another type from them); every failure 404 {"error": text}.
Response handle_product_image(LanState& state, std::int64_t product_id);

}  // namespace zelvorin::lan
