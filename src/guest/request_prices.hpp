#pragma once
// What the staff side's list of guest requests shows of an order request beyond its stored ids:
// each item's name, the names of the modifiers chosen and the line's amount, and the request's
// total, worked out when the list is read from the stored ids and the catalogue as it now stands.
// The stored request is never changed. Runs on the caller's locked connection, inside the
// caller's transaction, and only reads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/connection.hpp"

namespace zelvorin::qr {

// Prices stored items as the order core prices the lines that accepting them puts on the
// table's order: the portion's own price, else the product's price for a table's order, plus the
// chosen modifiers' price changes, times the quantity. Campaigns, which apply to the whole order,
// are left out. What the catalogue no longer holds is shown as far as it is known: a modifier
// that is gone is left out of the options and the price; an item whose product or portion is
// gone keeps the name stored with the request and counts 0, as does a line the order core would
// refuse to write (accepting the request then fails with that refusal's own text).
//
// One pricer serves one listing: each product, portion and modifier is read once, however many
// requests name it.
class RequestPricer {
 public:
  explicit RequestPricer(db::Connection& connection) : connection_(connection) {}

  // Sets `item_details` of the request object (one {"line_total", "name", "options",
  // "quantity"} object per stored item, in their order) and `total` (the sum of the line
  // totals), from its stored items as a JSON value; anything but an array holds none.
  void add_item_details(const nlohmann::json& items, nlohmann::json& request);

 private:
  // A catalogue row as far as a line's name and price need it.
  struct Priced {
    std::string name;
    std::int64_t price_kurus = 0;
  };
  const std::optional<Priced>& product(std::int64_t product_id);
  const std::optional<Priced>& portion(std::int64_t portion_id, std::int64_t product_id);
  const std::optional<Priced>& modifier(std::int64_t modifier_id);

  db::Connection& connection_;
  std::unordered_map<std::int64_t, std::optional<Priced>> products_;
  // By portion and product: a portion counts only for the product it belongs to.
  struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept {
      return std::hash<std::int64_t>()(key.first) * 31 + std::hash<std::int64_t>()(key.second);
    }
  };
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::optional<Priced>, PairHash>
      portions_;
  std::unordered_map<std::int64_t, std::optional<Priced>> modifiers_;
};

}  // namespace zelvorin::qr
