#pragma once
// The LAN server's route table: which handler answers a method and path, whether the route reads
// the request body (only those get the body limit), and whether its handler may wait on the
// database lock (such handlers hold at most one of the threads that accept connections and serve
// health, status and files, and none when there is only one; beyond that they run on the server's
// own worker pool). A path that names a route but not with the request's method gets 405; every
// other path falls through to the web files.
//
// A Router is built once and only read afterwards, so any thread may match and run routes.

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan/host_check.hpp"
#include "lan/http.hpp"

namespace zelvorin::lan {

struct LanState;

// The largest request body that a route reading its body accepts.
inline constexpr std::size_t kBodyLimit = 1048576;

enum class BodyUse {
  Ignored,  // the body is read past and dropped, whatever its size
  Read,     // the body is handed to the handler, up to kBodyLimit bytes
};

enum class Work {
  Inline,    // quick work that never takes the database lock: runs where the request was read
  Reads,     // only reads, on the readers of the server's handle, never on the writer: runs where
             // the request was read while a reader is free at once, else as Database
  Database,  // may wait on the database lock or a printer: runs where the request was read when
             // no other such work is under way or queued, else on the worker pool
  Guest,     // a guest's post: reads on the readers, then at most a short write in the guests'
             // turn (writer_gate.hpp): runs on the server's guest threads, never ahead of the staff
             // work queued on the pool
};

// The path segments that the route's "{name}" placeholders matched, in order.
using PathParams = std::vector<std::string>;
using Handler = std::function<Response(const Request&, const PathParams&)>;
// What work one request of a route makes, told from the request itself (its body read).
using WorkOf = std::function<Work(const Request&)>;

struct Route {
  std::string method;   // "GET", "POST", ...; a GET route also answers HEAD
  std::string pattern;  // "/api/health", "/api/qr/{code}": a placeholder is one whole segment
  BodyUse body = BodyUse::Ignored;
  Work work = Work::Inline;
  Handler handler;
  // When set, tells each request's work in place of `work`; it must never answer less than the
  // handler does (Inline or Reads for a request that may take the writer's lock).
  WorkOf work_of;
};

struct RouteMatch {
  enum class Kind { Route, WrongMethod, Fallback };
  Kind kind = Kind::Fallback;
  const Route* route = nullptr;  // Kind::Route only
  PathParams params;
  BodyUse body = BodyUse::Ignored;
  Work work = Work::Inline;
};

class Router {
 public:
  // Routes are matched in the order they were added.
  void add(Route route);
  // The handler of every path that no route names; it reads no body.
  void set_fallback(Handler handler);

  // The host names this router answers (build_router sets the server's); without a policy, as in
  // tests that build a router by hand, no request is refused for its host.
  void set_host_policy(HostPolicy policy);

  // The refusal of a request for another host or from another site's page
  // (refuse_foreign_request), told from its header alone: the socket layer asks before it reads a
  // body or refuses anything else.
  std::optional<Response> refuse_foreign(const Request& request) const;

  // Which route answers the request line; the path is compared as received (not decoded).
  RouteMatch match(std::string_view method, std::string_view path) const;

  // The work of a matched request whose body was read: its route's own, or what the route tells
  // from the request.
  Work work_of(const RouteMatch& match, const Request& request) const;

  // Runs the matched handler on a request whose body was read as the match says. Any exception
  // of the handler becomes a 500 answer, so none reaches the socket layer. The answer carries the
  // common headers (add_answer_headers): a route's answer is not stored unless the route says
  // otherwise; the web files keep their own caching rule.
  Response run(const RouteMatch& match, const Request& request) const;

  // The whole answer to a request held in memory: the host check, the match, the body limit, the
  // handler.
  Response handle(const Request& request) const;

 private:
  Response run_handler(const RouteMatch& match, const Request& request) const;

  std::vector<Route> routes_;
  Handler fallback_;
  std::optional<HostPolicy> hosts_;
};

// 500 for a fault of ours while answering.
Response internal_error_response();
// 405 with an empty body.
Response wrong_method_response();
// 413 for a body over kBodyLimit.
Response body_too_large_response();
// {"error": message} with the status.
Response error_response(int status, std::string_view message);
// The answer of a guest, device or feed body: 200 with the JSON value it returns, or 400 with the
// text of the DbError it throws (an SQLite failure as "veritabanı hatası: " and its message).
// Anything else it throws is left to the router's 500.
Response result_response(const std::function<nlohmann::json()>& body);
// {"ok": true, "service": "zelvorin"}, whatever the request carries.
Response handle_health();
// The JSON form of the server's status copy, keys in declared order.
Response handle_status(const LanState& state);

// The work of a command request: Inline for the status, which needs no database; Reads for a
// command that the command table declares as only reading; Database for every other one, and for
// a body that does not name a command plainly (the handler then refuses it without the database).
Work command_work(const Request& request);

// The router of a server: its routes, the body limit and the web-file fallback.
Router build_router(std::shared_ptr<LanState> state);

}  // namespace zelvorin::lan
