#pragma once
// The endpoints of the outside feeds, answered without a login: systems beside the counter (a
// delivery-platform bridge, the caller-ID box) post JSON to them and prove themselves with
// the shared key of the setting platform_key in the header x-zelvorin-key. The handlers read the
// body and the header and hand both to the body function, which compares the key before anything
// else on the LAN server's own handle.
//
// The handlers wait on the database lock: register them as database work (router.hpp).

#include <string>
#include <string_view>

#include "lan/http.hpp"

namespace zelvorin::lan {

struct LanState;

// The header that carries the feeds' key; its name is matched in any letter case.
inline constexpr std::string_view kFeedKeyHeader = "x-zelvorin-key";

// The key a feed request presents: the header's value as received (not trimmed) when every byte
// of it is a tab or visible ASCII (32 to 126); the empty text when the header is missing or holds
// any other byte, which no stored key matches.
std::string feed_key(const Request& request);

// POST /api/platform-order: the JSON body (415 and 400 in plain text before the key is looked at)
// imported by delivery::import_platform_order; 200 with its answer or 400 {"error": text}.
Response handle_platform_order(LanState& state, const Request& request);

// POST /api/caller: the JSON body (refused as above before the key is looked at) stored as an
// incoming call by guest::log_incoming_call; 200 with its answer or 400 {"error": text}.
Response handle_incoming_call(LanState& state, const Request& request);

}  // namespace zelvorin::lan
