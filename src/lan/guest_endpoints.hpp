#pragma once
// The endpoints of the public pages and counter devices, answered without a login: a table's QR
// menu and the guest requests posted from it, the customer display, the ready board and the
// product photos that the menu pages show. The handlers take the values out of the request (a
// path segment, the `lang` query value, a JSON body) and call one body on the LAN server's own
// handle; who may see or do what is decided there, by the table token, the device keys and the
// settings.
//
// Any worker thread of the server may run them; they never hold the database lock across a wait.

#include <cstdint>
#include <optional>
#include <string>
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

// The language a guest page asks for: the value of the first "&"-separated piece of the query
// that begins with "lang=", cut to its first two characters (not bytes) and not percent-decoded;
// empty without a query or such a piece. Later pieces are never looked at.
std::string split_query(std::string_view target);

// GET /api/qr/{code}: the table's guest menu in the query's language; 200 with it, or 400
// {"error": text}.
Response handle_qr_page(LanState& state, const Request& request, std::string_view token);

// The guest posts (a table's requests and ratings, the kiosk's baskets) share these steps around
// their bodies. First the client address's limit (guest_limits.hpp), before the body is read;
// then the token or key is checked on a reader (its refusal answered 400 as the body would) and
// its own limit taken; what a read can refuse is refused on a reader; and only then does the body
// run, in the guests' turn at the writer (writer_gate.hpp). A limit answers 429 {"error":
// "çok fazla istek, biraz bekle"} and nothing is read or written for the post.
Response too_many_guest_requests_response();
// 429 when the request's client address has no post left this minute (a clock that cannot be
// read: 400 with its text); nothing when the post may go on.
std::optional<Response> refuse_guest_address(LanState& state, const Request& request);

// POST /api/qr/{code}: the JSON body (415 and 400 in plain text before anything else) handed to
// the guest request, through the steps above; 200 {"ok": true}, 400 {"error": text} or 429.
Response handle_qr_request(LanState& state, const Request& request, std::string_view token);

// GET /api/ekran/{key}: the customer display's data behind its key, or 400 {"error": text}.
Response handle_customer_display(LanState& state, std::string_view key);

// GET /api/sira/{key}: the ready board behind its key, or 400 {"error": text}.
Response handle_queue_board(LanState& state, std::string_view key);

// GET /api/img/{id}: the JPEG bytes of an active product's photo, 200 with "image/jpeg", the
// cache time above and "nosniff" (the bytes are served as stored and never inspected, so the
// browser must not guess another type from them); every failure 404 {"error": text}.
Response handle_product_image(LanState& state, std::int64_t product_id);

}  // namespace zelvorin::lan
