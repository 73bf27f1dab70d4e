#include "guest/request_prices.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "catalog/menu.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/records/order_records.hpp"
#include "core/text.hpp"
#include "guest/requests.hpp"
#include "orders/orders.hpp"

namespace zelvorin::qr {
namespace {

// Reads one row of name and price, or nothing when the query finds none.
template <class... Args>
std::optional<std::pair<std::string, std::int64_t>> name_and_price(db::Connection& connection,
                                                                   std::string_view sql,
                                                                   const Args&... args) {
  auto row = connection.prepare(sql);
  row.bind_all(args...);
  if (!row.step()) return std::nullopt;
  return std::pair<std::string, std::int64_t>(row.text(0), row.int64(1));
}

// The order the lines of an accepted request go onto is the table's own, a dine-in order.
db::Order table_order_kind() {
  db::Order order;
  order.order_type = db::OrderType::DineIn;
  return order;
}

}  // namespace

const std::optional<RequestPricer::Priced>& RequestPricer::product(std::int64_t product_id) {
  auto [it, inserted] = products_.try_emplace(product_id);
  if (inserted) {
    if (auto row = name_and_price(
            connection_, "SELECT name, price_kurus FROM products WHERE id = ?1", product_id)) {
      const std::int64_t price =
          menu::channel_price(connection_, table_order_kind(), product_id, row->second);
      it->second = Priced{std::move(row->first), price};
    }
  }
  return it->second;
}

const std::optional<RequestPricer::Priced>& RequestPricer::portion(std::int64_t portion_id,
                                                                   std::int64_t product_id) {
  auto [it, inserted] = portions_.try_emplace({portion_id, product_id});
  if (inserted) {
    if (auto row = name_and_price(
            connection_, "SELECT name, price_kurus FROM portions WHERE id = ?1 AND product_id = ?2",
            portion_id, product_id)) {
      it->second = Priced{std::move(row->first), row->second};
    }
  }
  return it->second;
}

const std::optional<RequestPricer::Priced>& RequestPricer::modifier(std::int64_t modifier_id) {
  auto [it, inserted] = modifiers_.try_emplace(modifier_id);
  if (inserted) {
    if (auto row = name_and_price(connection_,
                                  "SELECT name, price_delta_kurus FROM modifiers WHERE id = ?1",
                                  modifier_id)) {
      it->second = Priced{std::move(row->first), row->second};
    }
  }
  return it->second;
}

void RequestPricer::add_item_details(const nlohmann::json& items, nlohmann::json& request) {
  nlohmann::json details = nlohmann::json::array();
  std::int64_t total = 0;
  if (!items.is_array()) {
    request["item_details"] = std::move(details);
    request["total"] = total;
    return;
  }
  for (const nlohmann::json& element : items) {
    const GuestItem item = read_guest_item(element);

    nlohmann::json options = nlohmann::json::array();
    std::int64_t delta_sum = 0;
    bool priceable = true;
    for (const std::int64_t id : item.modifier_ids) {
      const std::optional<Priced>& chosen = modifier(id);
      if (!chosen) continue;
      options.push_back(chosen->name);
      if (__builtin_add_overflow(delta_sum, chosen->price_kurus, &delta_sum)) priceable = false;
    }

    // The name and unit price of the line that accepting the item would write.
    std::optional<std::string> name;
    std::int64_t unit_price = 0;
    if (const std::optional<Priced>& found = product(item.product_id)) {
      if (!item.portion_id) {
        name = found->name;
        unit_price = found->price_kurus;
      } else if (const std::optional<Priced>& part = portion(*item.portion_id, item.product_id)) {
        name = found->name + std::string(db::kNameJoiner) + part->name;
        unit_price = part->price_kurus;
      }
    }

    std::int64_t line_total = 0;
    if (name && priceable) {
      try {
        line_total = ops::written_line_amount(item.quantity, unit_price, delta_sum);
      } catch (const db::DbError&) {
        // A line the order core would refuse to write has no amount to show; accepting the
        // request gives the refusal.
      }
    }

    nlohmann::json detail = nlohmann::json::object();
    detail["line_total"] = line_total;
    detail["name"] = name ? *name : modules::read_str(element, "name");
    detail["options"] = std::move(options);
    detail["quantity"] = item.quantity;
    details.push_back(std::move(detail));
    // Every line total lies within the bound of a written line, so the sum of a request's items
    // cannot leave the range; the check stays for a request that holds far more than any guest
    // could send.
    total = modules::checked_add(total, line_total);
  }
  request["item_details"] = std::move(details);
  request["total"] = total;
}

}  // namespace zelvorin::qr
