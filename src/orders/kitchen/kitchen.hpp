#pragma once
// Kitchen tickets: the unit of work of one station (BAR or KITCHEN), holding the lines of one
// order and one course. This is the one owner of the kitchen_tickets and kitchen_ticket_items
// rows: it creates tickets for a send, keeps the labels of waiting tickets true when their order
// moves or merges, voids ticket lines with their order line, finishes tickets and loads them.
//
// Everything runs on the caller's locked connection. mark_ticket_done and
// get_open_kitchen_tickets open a transaction of their own (they are command bodies); everything
// else works inside the caller's transaction and leaves commit or rollback to it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"
#include "core/enums.hpp"
#include "core/records/order_records.hpp"
#include "core/text.hpp"

namespace zelvorin::kitchen {

// Joins the parts of a name made of several parts: zone and table, place and course, set menu
// and its modifiers.

inline constexpr std::string_view kTicketNotFound = "fiş bulunamadı";
inline constexpr std::string_view kTicketAlreadyClosed = "fiş zaten kapalı";

// One line of a ticket as a send builds it before the ticket is written.
struct NewTicketLine {
  std::string product_name;
  // The line's modifier names, or for a set-menu part the set menu it belongs to.
  std::string modifiers_text;
  std::optional<std::string> note;
  std::int64_t order_item_id = 0;
  std::int64_t quantity = 0;
  db::PrinterTarget station = db::PrinterTarget::Kitchen;
};

// A stored ticket status; any other text fails with "bilinmeyen değer: " + the text.
db::TicketStatus parse_ticket_status(std::string_view stored);

// The name of a course ("Hemen", "Başlangıç", "Ana yemek", "Tatlı"), or nothing outside 0 to 3.
std::optional<std::string_view> course_name(std::int64_t course);

// Where the order goes: the customer label of a takeaway order (untrimmed, when it is not blank)
// or "Gel-Al"; "zone · table" for a dine-in order, or "Masa" when it has no table. Fails with
// "adisyon bulunamadı" for a missing order and "masa bulunamadı" for a missing table or zone.
std::string place_label(db::Connection& connection, std::int64_t order_id);
// The same for an order the caller has loaded in this transaction; only the table is read.
std::string place_label(db::Connection& connection, const db::Order& order);

// The place label with " · " and the course name for courses 1 to 3; unchanged for course 0 and
// any other value. This is the label a ticket stores.
std::string course_label(std::string_view place_label, std::int64_t course);

// Writes an OPEN ticket of the station (BAR or KITCHEN) with one OPEN, not-ready line per entry
// of `lines`, in list order, and answers its id. The caller gives a non-empty list.
std::int64_t create_ticket(db::Connection& connection, std::int64_t order_id,
                           db::PrinterTarget station, std::string_view label, std::int64_t course,
                           std::int64_t created_at, const std::vector<NewTicketLine>& lines);

// Rewrites the labels of the order's OPEN tickets of courses 0 to 3 from its current place (after
// a table transfer). DONE tickets keep the label they were finished with.
void relabel_open_tickets(db::Connection& connection, std::int64_t order_id);

// Moves the source order's OPEN tickets to the target order and relabels them there (after a
// merge). DONE tickets stay with the source order.
void move_open_tickets(db::Connection& connection, std::int64_t source_order_id,
                       std::int64_t target_order_id);

// Finishes an OPEN ticket in a write transaction of its own and writes TICKET_DONE without an
// acting member. "fiş bulunamadı", or "fiş zaten kapalı" when it is DONE already (also when a
// competing client finished it first).
db::KitchenTicket mark_ticket_done(db::Connection& connection, std::int64_t ticket_id);

// The OPEN tickets, oldest first, of one station or, for an absent or blank text, of all, in a
// read transaction of its own. The trimmed text must be BAR or KITCHEN exactly: NONE fails with
// "fiş hedefi BAR veya KITCHEN olmalı", any other text with "bilinmeyen değer: " + the text.
std::vector<db::KitchenTicket> get_open_kitchen_tickets(db::Connection& connection,
                                                        std::optional<std::string_view> station);

// Called after an order line became VOID: its OPEN ticket lines become VOID, and a ticket left
// without an OPEN line is finished (no audit record; the void writes its own).
void void_ticket_lines(db::Connection& connection, std::int64_t order_item_id);

// The ticket with its lines in line id order; "fiş bulunamadı" when missing.
db::KitchenTicket load_ticket(db::Connection& connection, std::int64_t ticket_id);

// Writes the TICKET_DONE record of a ticket finished without an acting member, stamped with a
// fresh clock reading; the details are written as compact JSON with sorted keys.
void log_ticket_done(db::Connection& connection, std::int64_t ticket_id,
                     const nlohmann::json& details);

}  // namespace zelvorin::kitchen
