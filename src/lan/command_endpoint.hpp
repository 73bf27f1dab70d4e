#pragma once
// POST /api/command, the LAN twin of the window's command bridge: a browser sends a command name
// and its JSON arguments and gets the same JSON result or the same Turkish error text. The body
// is decoded here (content type, JSON, shape); get_lan_status is answered from the server's
// status copy; every other command goes through the login gate of sessions.hpp and then the
// command table's LAN dispatcher on the server's own database handle.
//
// handle_command may wait on the database lock and on printers: call it from the server's worker
// pool, never from the threads that serve connections.

// The full type: CommandRequest holds its arguments as a nlohmann::json by value.
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "lan/http.hpp"

namespace zelvorin::lan {

struct LanState;

// A decoded command body: the name and the arguments (an empty object when missing or null).
struct CommandRequest {
  std::string cmd;
  nlohmann::json args;
};

// A JSON request body as the feed and guest endpoints take it: any JSON document, or the same
// plain-text refusals as the command endpoint: 415 without a JSON content type, 400 for text that
// is not JSON or nests arrays and objects deeper than 128 levels.
std::variant<nlohmann::json, Response> read_json_body(const Request& request);

// The body as a command request, or the refusal of the body reader: 415 without a JSON content
// type, 400 for text that is not JSON, 422 for JSON of another shape (no string cmd, a repeated
// key, an array of another length).
std::variant<CommandRequest, Response> read_command_request(const Request& request);

Response handle_command(LanState& state, const Request& request);

// POST /api/logout: ends the cookie's session and clears the cookie; no session needed.
Response handle_logout(LanState& state, const Request& request);

}  // namespace zelvorin::lan
