// A cashier's tablet adding lines while guests' phones flood the QR route with orders that are
// refused (29 good lines and one unknown product): 64 keep-alive connections from 16 loopback
// addresses (127.0.0.2 to 127.0.0.17, standing in for phones) post such orders back to back,
// while the cashier adds a line to a table's order through POST /api/command, logged in with the
// cashier's PIN, one after another. Rounds of one second take turns without and with the flood,
// in the same run, first on a server with the guest limits as shipped (most posts then answer
// 429) and then on one started with ZELVORIN_LOAD_RUN_GUEST_LIMITS=off (every post is checked
// against the catalogue), which shows that a refused order does not hold the writer, not only
// that the limiter answers it.
//
// Prints, for each server, the cashier's add-line p50 and p99 alone and under the flood, the
// guests' posts a second with their answers, then the figures of `make bench`'s table (goal: the
// p99 under the flood at most 4 times the p99 alone, in both). Ends with status 1 when a cashier's
// line was refused, a guest got any answer but the order's refusal or 429, the shipped limits
// answered no 429 or the lifted ones any.
//
//   guest_flood_bench [seconds of each kind per server]   (default 6; also GUEST_FLOOD_SECONDS)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "commands/command_table.hpp"
#include "core/database.hpp"
#include "figure.hpp"
#include "lan/guest_limits.hpp"
#include "lan/server.hpp"
#include "till_commands.hpp"

using namespace zelvorin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zelvorin::bench::call;
using zelvorin::bench::ms_since;

namespace {

constexpr int kGuestConnections = 64;
constexpr int kGuestAddresses = 16;
constexpr int kGoodLines = 29;
constexpr std::int64_t kUnknownProduct = 987654321;
constexpr const char* kCashierPin = "8096";
constexpr const char* kRefusal = "ürün bulunamadı";

// One keep-alive HTTP/1.1 connection to 127.0.0.1 from a chosen loopback address, for requests
// whose answers carry a Content-Length (every answer of the server does). A broken connection is
// opened again on the next request, and the broken request answers 0.
class HttpClient {
 public:
  HttpClient(std::uint16_t port, std::string from) : port_(port), from_(std::move(from)) {}
  HttpClient(const HttpClient&) = delete;
  ~HttpClient() { close_socket(); }

  int post(const std::string& target, const std::string& body, const std::string& headers,
           std::string* answer = nullptr) {
    if (fd_ < 0 && !open_socket()) return 0;
    const std::string request = "POST " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
    if (!send_all(request)) return fail();
    std::string data;
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(data)) return fail();
    }
    head_end += 4;
    std::string head = data.substr(0, head_end);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t length_at = head.find("content-length:");
    if (length_at == std::string::npos) return fail();
    const std::size_t length = std::strtoull(head.c_str() + length_at + 15, nullptr, 10);
    while (data.size() < head_end + length) {
      if (!read_more(data)) return fail();
    }
    if (answer != nullptr) *answer = data.substr(head_end, length);
    // Only the status is read back; the cookie of a login is taken from the head too.
    if (answer != nullptr && head.find("set-cookie: zelvorin_session=") != std::string::npos) {
      const std::size_t at = data.find("zelvorin_session=");
      cookie_ = data.substr(at, data.find(';', at) - at);
    }
    return std::atoi(data.c_str() + 9);
  }

  const std::string& cookie() const { return cookie_; }

 private:
  bool open_socket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from_.c_str(), &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close_socket();
      return false;
    }
    return true;
  }
  bool send_all(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool read_more(std::string& data) {
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    data.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int fail() {
    close_socket();
    return 0;
  }
  void close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const std::uint16_t port_;
  const std::string from_;
  int fd_ = -1;
  std::string cookie_;
};

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

Percentiles percentiles(std::vector<double> latencies) {
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return {};
  return {bench::quantile(latencies, 0.5), bench::quantile(latencies, 0.99)};
}

struct FloodRun {
  std::vector<double> alone;
  std::vector<double> flooded;
  long cashier_refused = 0;
  long guest_posts = 0;
  long guest_refused = 0;  // 400 with the order's refusal
  long guest_limited = 0;  // 429
  long guest_other = 0;    // anything else: a fault
  double flood_seconds = 0;
};

FloodRun run_server(const std::filesystem::path& database_path,
                    const std::vector<std::string>& tokens, std::int64_t order_id,
                    std::int64_t product_id, double seconds) {
  auto server = lan::LanServer::start(database_path, lan::BindAddress{"127.0.0.1", 0}, std::nullopt,
                                      lan::AssetLookup{});
  const std::uint16_t port = server->status().port;
  FloodRun run;

  HttpClient cashier(port, "127.0.0.1");
  std::string answer;
  if (cashier.post("/api/command",
                   json{{"cmd", "verify_pin"}, {"args", {{"pin_code", kCashierPin}}}}.dump(), "",
                   &answer) != 200 ||
      cashier.cookie().empty()) {
    throw std::runtime_error("the cashier's login failed: " + answer);
  }
  const std::string cookie_header = "Cookie: " + cashier.cookie() + "\r\n";
  const std::string add_line =
      json{{"cmd", "add_order_item"},
           {"args", {{"order_id", order_id}, {"product_id", product_id}, {"quantity", 1}}}}
          .dump();

  json items = json::array();
  for (int i = 0; i < kGoodLines; ++i) {
    items.push_back({{"product_id", product_id}, {"quantity", 1 + i % 3}});
  }
  items.push_back({{"product_id", kUnknownProduct}, {"quantity", 1}});
  const std::string refused_order = json{{"kind", "ORDER"}, {"items", items}}.dump();

  std::atomic<bool> flooding{false};
  std::atomic<bool> stop{false};
  std::atomic<long> posts{0}, refused{0}, limited{0}, other{0};
  std::vector<std::thread> guests;
  for (int i = 0; i < kGuestConnections; ++i) {
    guests.emplace_back([&, i] {
      HttpClient phone(port, "127.0.0." + std::to_string(2 + i % kGuestAddresses));
      const std::string target = "/api/qr/" + tokens[i % tokens.size()];
      std::string body;
      while (!stop.load()) {
        if (!flooding.load()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        const int status = phone.post(target, refused_order, "", &body);
        posts.fetch_add(1);
        if (status == 400 && body.find(kRefusal) != std::string::npos) {
          refused.fetch_add(1);
        } else if (status == 429) {
          limited.fetch_add(1);
        } else {
          other.fetch_add(1);
        }
      }
    });
  }

  // Rounds of one second take turns, so that the order's growth weighs on both sets alike.
  const int rounds = std::max(1, static_cast<int>(seconds + 0.5));
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool flood = round % 2 == 1;
    flooding = flood;
    // The flood gets going before the cashier's lines of the round are counted.
    if (flood) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start_round = Clock::now();
    const auto end = start_round + std::chrono::seconds(1);
    std::vector<double>& into = flood ? run.flooded : run.alone;
    while (Clock::now() < end) {
      const auto start = Clock::now();
      const int status = cashier.post("/api/command", add_line, cookie_header, &answer);
      into.push_back(ms_since(start));
      if (status != 200) {
        ++run.cashier_refused;
        std::fprintf(stderr, "cashier's line refused: %d %s\n", status, answer.c_str());
      }
    }
    if (flood) run.flood_seconds += ms_since(start_round) / 1000.0 + 0.1;
    flooding = false;
    // The posts under way end before the quiet round begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  for (std::thread& guest : guests) guest.join();
  run.guest_posts = posts;
  run.guest_refused = refused;
  run.guest_limited = limited;
  run.guest_other = other;
  return run;
}

// Prints one server's figures; false when its answers show a fault.
bool report(const char* label, const char* figure_label, const FloodRun& run, bool lifted) {
  const Percentiles alone = percentiles(run.alone);
  const Percentiles flooded = percentiles(run.flooded);
  const double ratio = alone.p99 > 0 ? flooded.p99 / alone.p99 : 0;
  std::printf(
      "%s: cashier add_line alone %zu lines p50 %.2f ms p99 %.2f ms; under the flood %zu lines "
      "p50 %.2f ms p99 %.2f ms (p99 %.2fx); guests %ld posts (%.0f/s): %ld refused, %ld 429, "
      "%ld other\n",
      label, run.alone.size(), alone.p50, alone.p99, run.flooded.size(), flooded.p50, flooded.p99,
      ratio, run.guest_posts, run.guest_posts / std::max(run.flood_seconds, 0.001),
      run.guest_refused, run.guest_limited, run.guest_other);
  bench::print_figure(
      std::string("guest_flood cashier add_line p99 flooded / alone, ") + figure_label, ratio, "x",
      "<= 4");
  bench::print_figure(std::string("guest_flood cashier add_line p99 alone, ") + figure_label,
                      alone.p99, "ms");
  bench::print_figure(std::string("guest_flood refused guest posts, ") + figure_label,
                      run.guest_posts / std::max(run.flood_seconds, 0.001), "req/s");
  bool sound = run.cashier_refused == 0 && run.guest_other == 0 && run.guest_posts > 0;
  if (lifted && run.guest_limited != 0) {
    std::fprintf(stderr, "%s: %ld posts answered 429 with the limits lifted\n", label,
                 run.guest_limited);
    sound = false;
  }
  if (!lifted && run.guest_limited == 0) {
    std::fprintf(stderr, "%s: no post answered 429 with the limits as shipped\n", label);
    sound = false;
  }
  if (run.guest_other != 0) {
    std::fprintf(stderr, "%s: %ld guest answers were neither the refusal nor 429\n", label,
                 run.guest_other);
  }
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    double seconds = 6;
    if (const char* env = std::getenv("GUEST_FLOOD_SECONDS")) seconds = std::atof(env);
    if (argc > 1) seconds = std::atof(argv[1]);
    if (seconds <= 0) {
      std::fprintf(stderr, "usage: guest_flood_bench [seconds of each kind per server]\n");
      return 2;
    }
    const std::filesystem::path database_path = bench::bench_folder() / "zelvorin.db";
    std::vector<std::string> tokens;
    std::int64_t order_id = 0;
    std::int64_t product_id = 0;
    {
      commands::AppState state;
      state.database.emplace(db::Database::open(database_path));
      const std::int64_t staff_id = call(state, "verify_pin", {{"pin_code", "6071"}})["id"];
      const auto module = [&](const char* action, const json& payload) {
        return call(state, "module",
                    {{"action", action},
                     {"payload", payload},
                     {"staff_id", staff_id},
                     {"manager_pin", nullptr}});
      };
      module("save_settings",
             {{"business_name", "Deniz Kafe"}, {"qr_menu", true}, {"qr_ordering", true}});
      for (const json& row : module("qr_tables", json::object())) {
        if (tokens.size() < static_cast<std::size_t>(kGuestAddresses)) {
          tokens.push_back(row.at("token").get<std::string>());
        }
      }
      // The cashier works on the floor's last table.
      order_id =
          call(state, "open_or_get_order",
               {{"table_id", bench::last_table_id(state)}, {"staff_id", staff_id}})["order"]["id"];
      product_id = bench::add_first_plain_product(state, order_id, bench::menu_product_ids(state));
    }

    const std::string seam(lan::kGuestLimitsVariable);
    ::unsetenv(seam.c_str());
    const FloodRun shipped = run_server(database_path, tokens, order_id, product_id, seconds);
    ::setenv(seam.c_str(), "off", 1);
    const FloodRun lifted = run_server(database_path, tokens, order_id, product_id, seconds);
    ::unsetenv(seam.c_str());

    const bool shipped_sound = report("limits as shipped", "limits as shipped", shipped, false);
    const bool lifted_sound = report("limits lifted", "limits lifted", lifted, true);
    return shipped_sound && lifted_sound ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "guest_flood_bench: %s\n", error.what());
    return 1;
  }
}
