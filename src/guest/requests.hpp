#pragma once
// Guest requests: what a guest asks for from the table's QR page (the waiter, the bill, or an
// order of menu items) and how staff answer it. The guest side never changes an order: an order
// request is checked by a trial run on a throw-away takeaway order that is rolled back, and stored
// as a request; only a member accepting it puts its lines on the table's order.
//
// submit_guest_request locks the handle it is given (the LAN server's own) for its whole run, so
// any thread may call it while not holding that lock. The two actions run inside the module
// runner's transaction on the locked connection.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::qr {

inline constexpr std::string_view kTooManyOpenRequests =
    "önceki isteklerin henüz onaylanmadı, lütfen bekle";
inline constexpr std::string_view kQrOrderingClosed = "QR ile sipariş kapalı";
inline constexpr std::string_view kItemCountOutOfRange = "sipariş 1 ile 30 kalem arasında olmalı";
inline constexpr std::string_view kGuestQuantityOutOfRange = "adet 1 ile 20 arasında olmalı";
inline constexpr std::string_view kRequestAlreadyAnswered = "istek zaten yanıtlanmış";

// How many unanswered requests a table may have; at that many it can post nothing more.
inline constexpr std::int64_t kMaxOpenRequests = 3;
inline constexpr std::size_t kMaxGuestItems = 30;
inline constexpr std::int64_t kMaxGuestQuantity = 20;
inline constexpr std::size_t kGuestNoteChars = 120;

// One element of the items a guest's page posts (a table's order request, the kiosk's basket):
// the product and the quantity as integers (0 when missing or of another type, which the checks
// then refuse), the portion when it is an integer (else the whole product), and the integer
// elements of modifier_ids in their order (none when it is no array).
struct GuestItem {
  std::int64_t product_id = 0;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> portion_id;
  std::vector<std::int64_t> modifier_ids;
};
GuestItem read_guest_item(const nlohmann::json& element);
// The same for an element about to be ordered: refused with kGuestQuantityOutOfRange unless its
// quantity is 1 to kMaxGuestQuantity.
GuestItem read_guest_item_to_order(const nlohmann::json& element);

// The lines of a guest's order (a table's order request, the kiosk's basket) checked as far as a
// read of the catalogue can: for each element in order its quantity (kGuestQuantityOutOfRange),
// then the very checks that adding it to a fresh takeaway order makes before it writes (the
// product, its portion, the modifier rules, the line's amount). Throws the first refusal, which
// is the one the trial or the basket would give, as no refusal of theirs can come earlier.
// Answers false when the line amounts add up past what a read can be sure the trial's arithmetic
// holds; the trial then decides. Reads only: runs on a reader, inside the caller's read.
bool check_guest_lines(db::Connection& connection, const nlohmann::json& elements);

// The steps of submit_guest_request before its insert, run on one of the handle's readers
// (without the writer): throws the first refusal of the body whenever a read is enough to know
// it, and returns when the body must decide (a request that is stored, acknowledged, or whose
// lines only the trial can judge). The LAN route runs it first, so that a guest's refused order
// never takes the writer; the body then checks everything again under it.
void refuse_guest_request_on_reader(db::Database& database, std::string_view token,
                                    const nlohmann::json& body);

// The body a guest's page posts: {kind, note, items}. Checks in this order: the token (see
// resolve_token), the kind, the table's open requests, a repeated waiter or bill call (answered
// but not stored), for an order the ordering switch, the item count, each item's quantity and
// the order-line rules through the trial run, then the note. Stores one OPEN request and answers
// {"ok": true}; every refusal leaves the database as it was.
nlohmann::json submit_guest_request(db::Database& database, std::string_view token,
                                    const nlohmann::json& body);

// Action `qr_requests`: the OPEN requests of every table, oldest first, each with its table's
// name, its items as a JSON array, and beside them `item_details` (one {line_total, name,
// options, quantity} per item) and `total`, priced from the catalogue (see RequestPricer).
nlohmann::json qr_requests(db::Connection& connection, const modules::ActionContext& ctx);

// Action `answer_qr`: accepts (`accept` is JSON true) or rejects the OPEN request `id`. An
// accepted order goes onto the table's order, every line with the guest's note, and to the kitchen
// when the order had no waiting line before; the answer is then the order result with `is_sent`.
// Otherwise null.
nlohmann::json answer_qr(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::qr
