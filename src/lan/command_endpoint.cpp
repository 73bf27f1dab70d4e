#include "lan/command_endpoint.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "commands/command_table.hpp"
#include "lan/router.hpp"
#include "lan/state.hpp"
#include "lan/writer_gate.hpp"

namespace zelvorin::lan {
namespace {

constexpr std::string_view kStatusCommand = "get_lan_status";
// The login's result is read by the gate (the member's id for the session), so it comes back as a
// value; every other result is only sent on, and comes back as its text.
constexpr std::string_view kLoginCommand = "verify_pin";
// The deepest nesting of arrays and objects a body may have. Copying or writing out a JSON value
// recurses once per level, so a body of a few hundred thousand brackets (well within the body
// limit) would overflow a worker thread's stack and end the program; no page sends more than a
// handful of levels.
constexpr int kMaxNesting = 128;

// Thrown from the parser's callback to stop at the first level too deep, before it is built.
struct NestedTooDeep {};

Response unsupported_media_type() {
  return text_response(415, "Expected request with `Content-Type: application/json`");
}

Response not_json(std::string_view detail) {
  return text_response(400, "Failed to parse the request body as JSON: " + std::string(detail));
}

Response wrong_shape(std::string_view detail) {
  return text_response(
      422, "Failed to deserialize the JSON body into the target type: " + std::string(detail));
}

// application/json, or any application/...+json type, with or without parameters.
bool is_json_content_type(std::optional<std::string_view> header) {
  if (!header) return false;
  std::string media(header->substr(0, header->find(';')));
  std::transform(media.begin(), media.end(), media.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  const auto first = media.find_first_not_of(" \t");
  const auto last = media.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  media = media.substr(first, last - first + 1);
  constexpr std::string_view kApplication = "application/";
  if (!media.starts_with(kApplication)) return false;
  const std::string_view subtype = std::string_view(media).substr(kApplication.size());
  return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

Response gate_response(GateAnswer answer) {
  Response response;
  if (answer.body_text) {
    response.status = static_cast<int>(answer.status);
    response.content_type = std::string(kJsonContentType);
    response.body = std::move(*answer.body_text);
  } else {
    response = json_response(answer.body, static_cast<int>(answer.status));
  }
  if (answer.set_cookie) response.headers.emplace_back("Set-Cookie", std::move(*answer.set_cookie));
  return response;
}

// The body parsed with the nesting limit; when `repeated` is given, it receives the first key of
// the top-level object that is given twice (the parser itself would keep the last one silently).
using BodyOrRefusal = std::variant<nlohmann::json, Response>;

BodyOrRefusal refused(Response response) {
  return BodyOrRefusal(std::in_place_index<1>, std::move(response));
}

BodyOrRefusal parse_body(const Request& request, std::string* repeated) {
  if (!is_json_content_type(request.header("content-type"))) {
    return refused(unsupported_media_type());
  }
  std::set<std::string> top_keys;
  auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxNesting) {
      throw NestedTooDeep{};
    }
    if (repeated != nullptr && event == nlohmann::json::parse_event_t::key && depth == 1 &&
        repeated->empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!top_keys.insert(key).second) *repeated = key;
    }
    return true;
  };
  try {
    return BodyOrRefusal(std::in_place_index<0>, nlohmann::json::parse(request.body, watch));
  } catch (const nlohmann::json::exception& error) {
    return refused(not_json(error.what()));
  } catch (const NestedTooDeep&) {
    return refused(not_json("nesting deeper than " + std::to_string(kMaxNesting) + " levels"));
  }
}

}  // namespace

std::variant<nlohmann::json, Response> read_json_body(const Request& request) {
  return parse_body(request, nullptr);
}

std::variant<CommandRequest, Response> read_command_request(const Request& request) {
  std::string repeated;
  auto parsed = parse_body(request, &repeated);
  if (auto* refusal = std::get_if<Response>(&parsed)) return std::move(*refusal);
  nlohmann::json body = std::move(std::get<nlohmann::json>(parsed));

  CommandRequest decoded;
  const nlohmann::json* cmd = nullptr;
  const nlohmann::json* args = nullptr;
  if (body.is_object()) {
    if (!repeated.empty()) return wrong_shape("duplicate field `" + repeated + "`");
    if (auto it = body.find("cmd"); it != body.end()) cmd = &*it;
    if (auto it = body.find("args"); it != body.end()) args = &*it;
    if (cmd == nullptr) return wrong_shape("missing field `cmd`");
  } else if (body.is_array()) {
    if (body.empty() || body.size() > 2) {
      return wrong_shape("expected an array of the command and its arguments");
    }
    cmd = &body[0];
    if (body.size() == 2) args = &body[1];
  } else {
    return wrong_shape("expected an object with `cmd` and `args`");
  }
  if (!cmd->is_string()) return wrong_shape("`cmd` must be a string");
  decoded.cmd = cmd->get<std::string>();
  decoded.args = (args == nullptr || args->is_null()) ? nlohmann::json::object() : *args;
  return decoded;
}

Response handle_command(LanState& state, const Request& request) {
  auto read = read_command_request(request);
  if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
  CommandRequest& command = std::get<CommandRequest>(read);

  // The status needs no session: a page asks for it to show where the server can be reached.
  if (command.cmd == kStatusCommand) return handle_status(state);

  ClientRequest client;
  client.peer_ip = request.peer.ip;
  if (auto cookie = request.header("cookie")) client.cookie_header = std::string(*cookie);
  if (auto real_ip = request.header("x-real-ip")) client.x_real_ip_header = std::string(*real_ip);

  db::Database& database = state.database;
  const LanDispatch dispatch = [&database](std::string_view cmd, const nlohmann::json& args) {
    return commands::dispatch_lan_command(
        database, cmd, args,
        cmd == kLoginCommand ? commands::LanForm::Value : commands::LanForm::Text);
  };
  // A command that may write goes ahead of the guests' writes (writer_gate.hpp). A login only
  // reads, so that a run of PIN guesses never holds the guests back.
  std::optional<WriterGate::StaffWrite> staff_write;
  if (command.cmd != kLoginCommand && command_work(request) == Work::Database) {
    staff_write.emplace(state.writer_gate);
  }
  return gate_response(answer_command(state.login, database, client, command.cmd,
                                      std::move(command.args), dispatch));
}

Response handle_logout(LanState& state, const Request& request) {
  return gate_response(answer_logout(state.login, request.header("cookie")));
}

}  // namespace zelvorin::lan
