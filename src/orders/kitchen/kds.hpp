#pragma once
// The kitchen display and the queue board. The five actions of the kds module let the stations
// work on screens: the open tickets of a station with their lines, lines marked ready one by one
// (the last one finishes the ticket), the finished tickets waiting to be carried out and their
// pick-up, and the recall of a ticket finished too early. Every role may use them. They run
// inside the module runner's transaction and never open their own; the two lists, which every
// screen polls, only read and run in its read transaction on a reader.
//
// The queue board is the public screen of takeaway call numbers being prepared and ready. It is
// no module action: the LAN server's public route calls queue_board with its own handle and the
// key from the path, and the board locks that handle itself.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::kds {

// How far back, in seconds from now, each list looks.
inline constexpr std::int64_t kReadyListWindow = 7200;
inline constexpr std::int64_t kQueueReadyWindow = 1200;
inline constexpr std::int64_t kQueueOrderAge = 21600;

// Action `kitchen_item_ready`, payload `id`: toggles a line of an OPEN ticket between ready and
// not ready, and finishes the ticket when no OPEN line is left unready. {ticket_closed}.
nlohmann::json kitchen_item_ready(db::Connection& connection, const modules::ActionContext& ctx);
// Action `ready_list`: finished tickets of the last two hours that nobody picked up, oldest
// finish first; a waiter sees those of his own orders and of orders nobody took.
nlohmann::json ready_list(db::Connection& connection, const modules::ActionContext& ctx);
// Action `pick_ready`, payload `ticket_id`: stamps the pick-up of a DONE ticket; null, also when
// nothing changed.
nlohmann::json pick_ready(db::Connection& connection, const modules::ActionContext& ctx);
// Action `kitchen_board`, payload `target` (empty for all, else BAR or KITCHEN): the OPEN
// tickets, oldest first, each with its lines under `items` (VOID ones included).
nlohmann::json kitchen_board(db::Connection& connection, const modules::ActionContext& ctx);
// Action `kitchen_recall`, payload `ticket_id`: reopens a DONE ticket with every line not ready;
// "fiş açık veya bulunamadı" when there is no DONE ticket of that id. null.
nlohmann::json kitchen_recall(db::Connection& connection, const modules::ActionContext& ctx);

// Finishes an OPEN ticket at `now` and writes TICKET_DONE ("{}") with the acting member, stamped
// with the same time. Answers false, writing nothing, when the ticket was not OPEN.
bool close_ticket(db::Connection& connection, std::int64_t ticket_id, std::int64_t now,
                  std::optional<std::int64_t> staff_id);

// The two lists of the queue board.
enum class BoardList {
  // All tickets done, at least one finished in the last 20 minutes and not picked up.
  Ready,
  // At least one ticket OPEN.
  Preparing,
};

// The call numbers of the takeaway orders of the last six hours on one list, ascending.
std::vector<std::int64_t> list_call_numbers(db::Connection& connection, std::int64_t now,
                                            BoardList list);

// The queue board behind its key: {business_name (null when unset), preparing, ready}. Locks the
// handle for its reads ("veritabanı kilidi bozuk" when broken); an empty key, an unset queue_key
// or any other key fails with "ekran bulunamadı". Keys are compared in constant time.
nlohmann::json queue_board(db::Database& database, std::string_view key);

// Adds kitchen_item_ready, ready_list, pick_ready, kitchen_board and kitchen_recall.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::kds
