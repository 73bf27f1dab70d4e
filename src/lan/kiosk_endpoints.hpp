#pragma once
// The endpoints of the self-order kiosk and of the guests' ratings, answered without a login: the
// kiosk's menu and basket under its device key, and the rating a guest leaves from a table's QR
// page under the table's token. Each handler takes the path value, the language or the JSON body
// out of the request and calls the guest bodies on the LAN server's own handle; who may do what
// is decided there. Bodies are refused in plain text before anything is built, as on the command
// endpoint: 415 without a JSON content type, 400 for text that is not JSON or nests deeper than
// 128 levels.
//
// The handlers wait on the database lock and, after a kiosk order, on the kitchen printers:
// register them as database work (router.hpp). None holds the lock across a wait.

#include <string_view>

#include "lan/http.hpp"

namespace zelvorin::lan {

struct LanState;

// GET /api/kiosk/{key}: the kiosk menu in the language of the query's lang; 200 or 400
// {"error": text}.
Response handle_kiosk_page(LanState& state, const Request& request, std::string_view key);

// POST /api/kiosk/{key}: the basket as a kiosk order, through the guest posts' steps
// (guest_endpoints.hpp: the address's limit, the key and its limit, the refusals a read can see,
// the guests' turn at the writer); after a successful one, the order's kitchen tickets without a
// PRINTED job are printed. The answer is the order body's, whatever the printing does: 200 with it
// or 400 {"error": text}; 429 past a limit.
Response handle_kiosk_order(LanState& state, const Request& request, std::string_view key);

// POST /api/qr/{code}/feedback: through the guest posts' first steps (the address's limit, the
// token and its limit: a table's ratings and requests share it), then in the guests' turn the
// table of the token with ratings switched on, then the rating of the body for it; the lock is
// taken once for each step. 200 {"ok": true}, 400 {"error": text} or 429.
Response handle_qr_feedback(LanState& state, const Request& request, std::string_view code);

}  // namespace zelvorin::lan
