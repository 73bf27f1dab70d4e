#include "lan/router.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "commands/command_table.hpp"
#include "commands/module_runner.hpp"
#include "core/error.hpp"
#include "core/records/record.hpp"
#include "lan/command_endpoint.hpp"
#include "lan/feed_endpoints.hpp"
#include "lan/guest_endpoints.hpp"
#include "lan/kiosk_endpoints.hpp"
#include "lan/state.hpp"
#include "lan/static_files.hpp"

namespace zelvorin::lan {
namespace {

// The pattern's segments against the path's; a placeholder takes one whole, non-empty segment.
bool path_matches(std::string_view pattern, std::string_view path, PathParams& params) {
  params.clear();
  while (!pattern.empty() || !path.empty()) {
    if (pattern.empty() || path.empty() || pattern.front() != '/' || path.front() != '/') {
      return false;
    }
    pattern.remove_prefix(1);
    path.remove_prefix(1);
    const std::string_view pattern_segment = pattern.substr(0, pattern.find('/'));
    const std::string_view path_segment = path.substr(0, path.find('/'));
    if (pattern_segment.size() > 2 && pattern_segment.front() == '{' &&
        pattern_segment.back() == '}') {
      if (path_segment.empty()) return false;
      params.emplace_back(path_segment);
    } else if (pattern_segment != path_segment) {
      return false;
    }
    pattern.remove_prefix(pattern_segment.size());
    path.remove_prefix(path_segment.size());
  }
  return true;
}

bool method_matches(const Route& route, std::string_view method) {
  return route.method == method || (route.method == "GET" && method == "HEAD");
}

// Finds the command name of a command body as the endpoint reads it (the "cmd" member of the top
// object, or the first element of the top array) without building the value, and stops there.
class CommandNameScan final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> name;

  bool null() override { return child(nullptr); }
  bool boolean(bool) override { return child(nullptr); }
  bool number_integer(number_integer_t) override { return child(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return child(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return child(nullptr); }
  bool string(string_t& value) override { return child(&value); }
  bool binary(binary_t&) override { return child(nullptr); }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    if (depth_ == 1) at_cmd_ = key == "cmd";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool array) {
    if (depth_ == 0) top_array_ = array;
    if (depth_ == 1 && !child(nullptr)) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  // A value directly inside the top object or array; false (the scan stops) once it is the one
  // that names the command.
  bool child(const std::string* text) {
    if (depth_ != 1 || !(top_array_ || at_cmd_)) return true;
    if (text != nullptr) name = *text;
    return false;
  }

  int depth_ = 0;
  bool top_array_ = false;
  bool at_cmd_ = false;
};

// Finds the action of a `module` body as the endpoint hands it on: the "action" member of the
// arguments (the "args" member of the top object, or the second element of the top array). Of an
// "action" given twice the last one counts, as the parser keeps it; one that is not a string
// names no action.
class ModuleActionScan final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> action;

  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t) override { return value(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
  bool string(string_t& text) override { return value(&text); }
  bool binary(binary_t&) override { return value(nullptr); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    if (depth_ == 1) at_args_ = key == "args";
    if (depth_ == 2 && in_args_) at_action_ = key == "action";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool object) {
    if (depth_ == 0) top_array_ = !object;
    if (depth_ == 1) {
      in_args_ = object && (top_array_ ? element_ == 1 : at_args_);
      ++element_;
    }
    if (depth_ == 2) value(nullptr);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) in_args_ = false;
    return true;
  }
  bool value(const std::string* text) {
    if (depth_ == 1) ++element_;
    if (depth_ == 2 && in_args_ && at_action_) {
      action = text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
      at_action_ = false;
    }
    return true;
  }

  int depth_ = 0;
  bool top_array_ = false;
  // The position of the next value directly inside the top array.
  int element_ = 0;
  bool at_args_ = false;
  bool in_args_ = false;
  bool at_action_ = false;
};

}  // namespace

void Router::add(Route route) { routes_.push_back(std::move(route)); }

void Router::set_fallback(Handler handler) { fallback_ = std::move(handler); }

RouteMatch Router::match(std::string_view method, std::string_view path) const {
  RouteMatch result;
  PathParams params;
  bool path_known = false;
  for (const Route& route : routes_) {
    if (!path_matches(route.pattern, path, params)) continue;
    path_known = true;
    if (!method_matches(route, method)) continue;
    result.kind = RouteMatch::Kind::Route;
    result.route = &route;
    result.params = std::move(params);
    result.body = route.body;
    result.work = route.work;
    return result;
  }
  result.kind = path_known ? RouteMatch::Kind::WrongMethod : RouteMatch::Kind::Fallback;
  return result;
}

Work Router::work_of(const RouteMatch& match, const Request& request) const {
  if (match.kind == RouteMatch::Kind::Route && match.route->work_of) {
    return match.route->work_of(request);
  }
  return match.work;
}

Response Router::run(const RouteMatch& match, const Request& request) const {
  try {
    switch (match.kind) {
      case RouteMatch::Kind::WrongMethod:
        return wrong_method_response();
      case RouteMatch::Kind::Route:
        return match.route->handler(request, match.params);
      case RouteMatch::Kind::Fallback:
        if (fallback_) return fallback_(request, {});
        return empty_response(404);
    }
  } catch (...) {
    // A fault of ours in a handler; the client still gets an answer and the server goes on.
  }
  return internal_error_response();
}

Response Router::handle(const Request& request) const {
  const RouteMatch found = match(request.method, request.path());
  if (found.body == BodyUse::Read && request.body.size() > kBodyLimit) {
    return body_too_large_response();
  }
  if (found.body == BodyUse::Ignored && !request.body.empty()) {
    Request without_body = request;
    without_body.body.clear();
    return run(found, without_body);
  }
  return run(found, request);
}

Response internal_error_response() { return text_response(500, "Internal Server Error"); }

Response wrong_method_response() { return empty_response(405); }

Response body_too_large_response() {
  return text_response(413, "Failed to buffer the request body: length limit exceeded");
}

Response error_response(int status, std::string_view message) {
  return json_response(nlohmann::json{{"error", message}}, status);
}

Response result_response(const std::function<nlohmann::json()>& body) {
  nlohmann::json value;
  try {
    value = body();
  } catch (const db::DbError& error) {
    return error_response(400, error.what());
  }
  return json_response(value);
}

Response handle_health() {
  return json_response(nlohmann::json{{"ok", true}, {"service", "zelvorin"}});
}

Response handle_status(const LanState& state) {
  Response response;
  response.content_type = std::string(kJsonContentType);
  response.body = db::to_json_text(state.status);
  return response;
}

Work command_work(const Request& request) {
  CommandNameScan scan;
  nlohmann::json::sax_parse(request.body, &scan);
  if (!scan.name) return Work::Database;
  const commands::CommandSpec* command = commands::program_commands().find(*scan.name);
  if (command == nullptr) return Work::Database;
  // The status is answered without the database; any other such body goes no further than the
  // session check, on a reader.
  if (command->kind == commands::BodyKind::Status) return Work::Reads;
  if (command->kind == commands::BodyKind::Locked &&
      command->access == commands::Access::ReadsOnly && command->post_steps.empty()) {
    return Work::Reads;
  }
  // A module action declared as only reading runs on a reader like the commands that only read.
  if (command->kind == commands::BodyKind::Module) {
    ModuleActionScan scan_action;
    // A body that does not parse is refused before anything is read.
    if (nlohmann::json::sax_parse(request.body, &scan_action) && scan_action.action &&
        modules::action_reads_only(*scan_action.action)) {
      return Work::Reads;
    }
  }
  return Work::Database;
}

Router build_router(std::shared_ptr<LanState> state) {
  Router router;
  router.add(Route{"GET", "/api/health", BodyUse::Ignored, Work::Inline,
                   [](const Request&, const PathParams&) { return handle_health(); }});
  router.add(Route{"GET", "/api/status", BodyUse::Ignored, Work::Inline,
                   [state](const Request&, const PathParams&) { return handle_status(*state); }});
  router.add(Route{"POST", "/api/command", BodyUse::Read, Work::Database,
                   [state](const Request& request, const PathParams&) {
                     return handle_command(*state, request);
                   },
                   command_work});
  router.add(Route{"POST", "/api/logout", BodyUse::Ignored, Work::Inline,
                   [state](const Request& request, const PathParams&) {
                     return handle_logout(*state, request);
                   }});
  // The guest, device and feed endpoints, in their order of registration: the QR menu and its
  // requests, the customer display, the two outside feeds, the kiosk, the ready board, the
  // product photos and the guests' ratings.
  router.add(Route{"GET", "/api/qr/{code}", BodyUse::Ignored, Work::Database,
                   [state](const Request& request, const PathParams& params) {
                     return handle_qr_page(*state, request, params.at(0));
                   }});
  router.add(Route{"POST", "/api/qr/{code}", BodyUse::Read, Work::Guest,
                   [state](const Request& request, const PathParams& params) {
                     return handle_qr_request(*state, request, params.at(0));
                   }});
  router.add(Route{"GET", "/api/ekran/{key}", BodyUse::Ignored, Work::Database,
                   [state](const Request&, const PathParams& params) {
                     return handle_customer_display(*state, params.at(0));
                   }});
  router.add(Route{"POST", "/api/platform-order", BodyUse::Read, Work::Database,
                   [state](const Request& request, const PathParams&) {
                     return handle_platform_order(*state, request);
                   }});
  router.add(Route{"POST", "/api/caller", BodyUse::Read, Work::Database,
                   [state](const Request& request, const PathParams&) {
                     return handle_incoming_call(*state, request);
                   }});
  router.add(Route{"GET", "/api/kiosk/{key}", BodyUse::Ignored, Work::Database,
                   [state](const Request& request, const PathParams& params) {
                     return handle_kiosk_page(*state, request, params.at(0));
                   }});
  router.add(Route{"POST", "/api/kiosk/{key}", BodyUse::Read, Work::Guest,
                   [state](const Request& request, const PathParams& params) {
                     return handle_kiosk_order(*state, request, params.at(0));
                   }});
  router.add(Route{"GET", "/api/sira/{key}", BodyUse::Ignored, Work::Database,
                   [state](const Request&, const PathParams& params) {
                     return handle_queue_board(*state, params.at(0));
                   }});
  router.add(Route{"GET", "/api/img/{id}", BodyUse::Ignored, Work::Database,
                   [state](const Request&, const PathParams& params) {
                     const std::optional<std::int64_t> id = parse_int_segment(params.at(0));
                     if (!id) return invalid_int_segment_response();
                     return handle_product_image(*state, *id);
                   }});
  router.add(Route{"POST", "/api/qr/{code}/feedback", BodyUse::Read, Work::Guest,
                   [state](const Request& request, const PathParams& params) {
                     return handle_qr_feedback(*state, request, params.at(0));
                   }});
  router.set_fallback([state](const Request& request, const PathParams&) {
    return handle_static_file(state->web_folder, state->assets, request.target,
                              accepted_coding(request));
  });
  return router;
}

}  // namespace zelvorin::lan
