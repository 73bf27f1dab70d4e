/*
 * Labels a closed order from the most specific name present, falling back step by step to the
 * order id.
 */
#include "money/closed_order_label.hpp"

#include "core/text.hpp"

namespace zelvorin::db {

std::string closed_order_label(std::optional<std::string_view> zone_name,
                               std::optional<std::string_view> table_name,
                               std::optional<std::int64_t> table_id, std::int64_t order_id) {
  // Presence alone counts: an empty table name still wins over the table id.
  if (zone_name && table_name) {
    return std::string(*zone_name) + std::string(kNameJoiner) + std::string(*table_name);
  }
  if (table_name) return std::string(*table_name);
  if (table_id) return "Masa " + std::to_string(*table_id);
  return "Adisyon " + std::to_string(order_id);
}

}  // namespace zelvorin::db
