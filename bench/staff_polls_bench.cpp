// What every staff device asks every few seconds, at a big restaurant's scale
// (bench/restaurant_scale_seed.hpp: two years of closed orders, 40 tables open, 80 tickets being
// prepared), through the LAN server on 127.0.0.1 as the tablets ask it.
//
// First, on a quiet server, each poll of the staff pages is timed one request after another, in
// turns, beside the disk's floor for one durable write on the same file: the floor's four reads,
// the order screen's three, the strips' lists (ready tickets as a waiter and as the manager,
// calls, guest requests), the day's bookings, the kitchen board, the deliveries and the manager's
// stock badge. Then the till adds lines to an order through the desktop's own handle on the same
// file, in rounds of one second that take turns without and with 20 tablets polling as the pages
// do (12 on the floor, 6 on an order, 2 kitchen boards, each with its strips).
//
// Prints every poll's median, 90th percentile and largest time, the floor, the till's figures in
// both kinds of round and the tablets' polls, then the figures of `make bench`'s table: each poll's
// median (goal: at most 5 ms) and the till's add-line 99th percentile with the tablets over the
// same without them (goal: at most 2). Ends with status 1 when a poll or a till write failed.
//
//   staff_polls_bench [rounds of each kind]   (default 10; also STAFF_POLLS_ROUNDS)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "commands/command_table.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/database.hpp"
#include "core/schema.hpp"
#include "figure.hpp"
#include "lan/server.hpp"
#include "lan_client.hpp"
#include "restaurant_scale_seed.hpp"
#include "till_commands.hpp"

using namespace zelvorin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zelvorin::bench::call;
using zelvorin::bench::command_body;
using zelvorin::bench::ms_since;

namespace {

constexpr int kSamples = 25;
constexpr int kWarmUps = 3;
constexpr int kFloorCommits = 300;
constexpr int kTablets = 20;
constexpr int kFloorTablets = 12;
constexpr int kOrderTablets = 6;

std::string module(const char* action, json payload) {
  return bench::command_body("module", {{"action", action}, {"payload", std::move(payload)}});
}

// One poll as a page sends it: its name, its body and whose session asks.
struct Poll {
  std::string name;
  std::string body;
  std::string cookie;
};

// What one page asks every `interval_ms`.
struct Schedule {
  int interval_ms;
  std::vector<std::string> bodies;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    int rounds = static_cast<int>(bench::env_int64("STAFF_POLLS_ROUNDS", 10));
    if (argc > 1) rounds = std::atoi(argv[1]);
    if (rounds <= 0) {
      std::fprintf(stderr, "usage: staff_polls_bench [rounds of each kind]\n");
      return 2;
    }
    const std::filesystem::path file = bench::bench_folder() / "zelvorin.db";
    const auto seeding = Clock::now();
    const bench::restaurant::ScaleSeed seed =
        bench::restaurant::seed_restaurant_scale(file, db::now_unix_seconds());
    const double seeding_ms = ms_since(seeding);

    // The till's handle on the file, and the LAN server's own.
    commands::AppState till;
    till.database.emplace(db::Database::open(file));
    auto server = lan::LanServer::start(file, lan::BindAddress{"127.0.0.1", 0}, std::nullopt,
                                        lan::AssetLookup{});
    const std::uint16_t port = server->status().port;

    const std::int64_t till_order = call(
        till, "open_or_get_order",
        {{"table_id", seed.free_table_ids.back()}, {"staff_id", seed.cashier_id}})["order"]["id"];
    const std::int64_t till_product =
        bench::add_first_plain_product(till, till_order, bench::menu_product_ids(till));
    std::vector<std::int64_t> open_orders;
    std::int64_t coffee_category = 0;
    till.database->with_lock([&](db::Connection& c) {
      for (const std::int64_t table : seed.open_table_ids) {
        open_orders.push_back(
            c.query_int64("SELECT id FROM orders WHERE status = 'OPEN' AND table_id = ?1", table));
      }
      coffee_category = c.query_int64("SELECT MIN(category_id) FROM category_modifier_groups");
    });

    // A session of each member, shared by the tablets he works on.
    bench::LanClient login(port);
    const std::string manager = bench::log_in(login, db::seed_config().admin_pin);
    std::vector<std::string> waiters;
    for (const std::string& pin : seed.waiter_pins) waiters.push_back(bench::log_in(login, pin));
    const std::string today = admin::local_day_range(std::nullopt, seed.now).date;

    const std::string floor_zones = command_body("get_zones_with_tables", json::object());
    const std::string floor_takeaways = command_body("get_open_takeaway_orders", json::object());
    const std::string floor_tickets =
        command_body("get_open_kitchen_tickets", {{"printer_target", nullptr}});
    const std::string floor_cash = command_body("get_cash_status", json::object());
    const std::string order_menu = command_body("get_menu", json::object());
    const std::string order_groups =
        command_body("get_modifiers_for_category", {{"category_id", coffee_category}});
    const std::string ready = module("ready_list", json::object());
    const std::string calls = module("calls", json::object());
    const std::string guest_requests = module("qr_requests", json::object());
    const std::string bookings = module("reservations", {{"start", today}, {"end", today}});
    const std::string board = module("kitchen_board", {{"target", "KITCHEN"}});
    const std::string deliveries = module("deliveries", json::object());
    const auto order_of = [&](std::size_t k) {
      return command_body("get_order", {{"order_id", open_orders[k % open_orders.size()]}});
    };

    const std::vector<Poll> polls = {
        {"get_zones_with_tables", floor_zones, waiters[0]},
        {"get_open_takeaway_orders", floor_takeaways, waiters[0]},
        {"get_open_kitchen_tickets", floor_tickets, waiters[0]},
        {"get_cash_status", floor_cash, waiters[0]},
        {"get_order", order_of(0), waiters[0]},
        {"get_menu", order_menu, waiters[0]},
        {"get_modifiers_for_category", order_groups, waiters[0]},
        {"ready_list (waiter)", ready, waiters[0]},
        {"ready_list (manager)", ready, manager},
        {"calls", calls, waiters[0]},
        {"qr_requests", guest_requests, waiters[0]},
        {"reservations (today)", bookings, waiters[0]},
        {"kitchen_board", board, manager},
        {"deliveries", deliveries, manager},
        {"get_stock_levels", command_body("get_stock_levels", json::object()), manager},
    };

    // The polls on the quiet server, in turns, so that any drift of the machine falls on all.
    long failed = 0;
    std::vector<std::vector<double>> poll_ms(polls.size());
    {
      bench::LanClient client(port);
      for (int sample = -kWarmUps; sample < kSamples; ++sample) {
        for (std::size_t k = 0; k < polls.size(); ++k) {
          const auto start = Clock::now();
          const bench::LanAnswer answer =
              client.post("/api/command", polls[k].body, polls[k].cookie);
          const double ms = ms_since(start);
          if (answer.status != 200) {
            ++failed;
            std::fprintf(stderr, "%s: %d %s\n", polls[k].name.c_str(), answer.status,
                         answer.body.c_str());
          }
          if (sample >= 0) poll_ms[k].push_back(ms);
        }
      }
    }
    // The disk's floor beside them, on a connection of its own to the same file.
    std::vector<double> floor_us;
    {
      db::Connection floor = db::open_connection(file);
      bench::make_floor_table(floor);
      for (int i = 0; i < kFloorCommits; ++i) {
        floor_us.push_back(bench::time_us([&] { bench::floor_commit(floor); }));
      }
    }

    // The tablets: each page's polls on its own schedule, first due at a spread-out moment.
    std::atomic<bool> loaded_round{false};
    std::atomic<bool> stop{false};
    std::atomic<long> tablet_failed{0};
    std::mutex merge;
    std::vector<double> tablet_ms;
    std::vector<std::thread> tablets;
    for (int i = 0; i < kTablets; ++i) {
      std::vector<Schedule> schedules;
      const bool on_floor = i < kFloorTablets;
      const bool on_order = !on_floor && i < kFloorTablets + kOrderTablets;
      if (on_floor) {
        schedules.push_back({2000, {floor_zones, floor_takeaways, floor_tickets, floor_cash}});
        schedules.push_back({60000, {bookings}});
      } else if (on_order) {
        schedules.push_back(
            {2000, {order_of(static_cast<std::size_t>(i)), order_menu, order_groups}});
      } else {
        schedules.push_back({2000, {board}});
      }
      // The strips; the kitchen's own screen has no ready strip.
      if (on_floor || on_order) schedules.push_back({4000, {ready}});
      schedules.push_back({3000, {calls}});
      schedules.push_back({4000, {guest_requests}});
      const std::string cookie =
          on_floor || on_order ? waiters[static_cast<std::size_t>(i) % waiters.size()] : manager;
      tablets.emplace_back([&, schedules, cookie, i] {
        bench::LanClient client(port);
        std::vector<Clock::time_point> due;
        for (const Schedule& schedule : schedules) {
          due.push_back(Clock::now() +
                        std::chrono::milliseconds((i * 97 + schedule.interval_ms / 3) %
                                                  schedule.interval_ms));
        }
        std::vector<double> mine;
        while (!stop.load()) {
          if (!loaded_round.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
          }
          for (std::size_t k = 0; k < schedules.size(); ++k) {
            if (Clock::now() < due[k]) continue;
            for (const std::string& body : schedules[k].bodies) {
              const auto start = Clock::now();
              if (client.post("/api/command", body, cookie).status != 200) {
                tablet_failed.fetch_add(1);
              }
              mine.push_back(ms_since(start));
            }
            due[k] = Clock::now() + std::chrono::milliseconds(schedules[k].interval_ms);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard guard(merge);
        tablet_ms.insert(tablet_ms.end(), mine.begin(), mine.end());
      });
    }

    std::vector<double> idle_ms;
    std::vector<double> loaded_ms;
    long refused = 0;
    const auto round = std::chrono::duration<double>(1);
    for (int r = 0; r < rounds; ++r) {
      loaded_round.store(false);
      bench::add_lines_for(till, till_order, till_product, round, idle_ms, refused);
      loaded_round.store(true);
      bench::add_lines_for(till, till_order, till_product, round, loaded_ms, refused);
    }
    stop.store(true);
    for (std::thread& tablet : tablets) tablet.join();

    std::printf(
        "staff polls: %lld closed orders over %lld days, %zu open tables, seeded in %.1f s, "
        "%u processors\n",
        static_cast<long long>(bench::restaurant::kClosedOrders),
        static_cast<long long>(bench::restaurant::kHistoryDays), seed.open_table_ids.size(),
        seeding_ms / 1000, std::thread::hardware_concurrency());
    std::vector<double> poll_medians;
    for (std::size_t k = 0; k < polls.size(); ++k) {
      const bench::Spread s = bench::spread(poll_ms[k]);
      poll_medians.push_back(s.p50);
      std::printf("  %-28s median %7.3f ms  p90 %7.3f ms  max %7.3f ms  (%zu)\n",
                  polls[k].name.c_str(), s.p50, s.p90, s.max, s.count);
    }
    const bench::Spread floor = bench::spread(floor_us);
    std::printf("  floor commit                 median %7.1f us  p90 %7.1f us\n", floor.p50,
                floor.p90);
    const bench::Spread idle = bench::spread(idle_ms);
    const bench::Spread loaded = bench::spread(loaded_ms);
    const bench::Spread polled = bench::spread(tablet_ms);
    std::printf("till add line alone:        %zu lines, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                idle.count, idle.p50, idle.p99, idle.max);
    std::printf("till add line with tablets: %zu lines, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                loaded.count, loaded.p50, loaded.p99, loaded.max);
    std::printf(
        "%d tablets: %zu polls, p50 %.2f ms, p99 %.2f ms, max %.2f ms, failed %ld; till refused "
        "%ld\n",
        kTablets, polled.count, polled.p50, polled.p99, polled.max, tablet_failed.load(), refused);

    for (std::size_t k = 0; k < polls.size(); ++k) {
      bench::print_figure("staff_polls " + polls[k].name + " median", poll_medians[k], "ms",
                          "<= 5");
    }
    bench::print_figure("staff_polls floor commit median", floor.p50, "us");
    bench::print_figure("staff_polls till add_line p99 alone", idle.p99, "ms");
    // A ratio without an idle figure to divide by is no measurement: NaN, shown as missing.
    bench::print_figure(
        "staff_polls till add_line p99 with 20 tablets / alone",
        idle.p99 > 0 ? loaded.p99 / idle.p99 : std::numeric_limits<double>::quiet_NaN(), "x",
        "<= 2");
    bench::print_figure("staff_polls tablets' polls p99", polled.p99, "ms");
    return failed == 0 && tablet_failed.load() == 0 && refused == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "staff_polls_bench: %s\n", error.what());
    return 1;
  }
}
