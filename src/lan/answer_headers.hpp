#pragma once
// The headers that every answer of the LAN server carries besides its own: browsers are told not
// to guess content types, pages get the policy they run under (where scripts, styles and images
// may come from, and that no other site may frame them) and send no referrer (the QR token and
// the device keys ride in the page address), and the answers of the API are never stored by a
// browser or a cache on the way. The window's own scheme is served elsewhere and gets none of
// this. Pure functions; any thread may call them.

#include <string_view>

#include "lan/http.hpp"

namespace zelvorin::lan {

// The policy of the application's pages: its one script and one style sheet from the server
// itself, images also from data: and blob: addresses (the photo being chosen, QR pictures), calls
// to the server only, and no framing. Styles need no 'unsafe-inline': React writes the style
// props through the element's style object, which the policy does not govern.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";
inline constexpr std::string_view kReferrerPolicy = "no-referrer";
inline constexpr std::string_view kNoStore = "no-store";

// Whether an answer may be kept by a browser: the web files set their own rule, every other
// answer (the API's) is never stored unless its route says otherwise (the photos).
enum class CacheRule { AsSet, NoStore };

// Adds what the answer lacks of: X-Content-Type-Options "nosniff"; for an HTML page the
// Content-Security-Policy and Referrer-Policy; with CacheRule::NoStore, Cache-Control "no-store"
// unless it has a Cache-Control of its own. A header the answer already has is left as it is.
void add_answer_headers(Response& response, CacheRule cache);

}  // namespace zelvorin::lan
