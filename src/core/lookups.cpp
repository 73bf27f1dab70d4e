/*
 * Answers questions about stored records with one fixed SELECT each, on the caller's connection.
 * The counts return a plain number, because COUNT(*) yields a row even when nothing matches; the
 * other lookups return an optional that is empty without a match.
 */
#include "core/lookups.hpp"

namespace zelvorin::restore {
std::int64_t count_active_admins(db::Connection& connection) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM staff WHERE role = 'ADMIN' AND is_active = 1");
}
}  // namespace zelvorin::restore

namespace zelvorin::delivery {
std::optional<std::int64_t> find_order_by_external_no(db::Connection& connection,
                                                      std::string_view channel,
                                                      std::string_view external_no) {
  return connection.query_optional_int64(
      "SELECT order_id FROM deliveries WHERE channel = ?1 AND external_no = ?2", channel,
      external_no);
}

std::optional<std::int64_t> match_modifier(db::Connection& connection, std::int64_t product_id,
                                           std::string_view modifier_name) {
  // LIMIT 1 keeps a single id when several linked groups hold the name.
  return connection.query_optional_int64(
      "SELECT m.id FROM modifiers AS m\n"
      "INNER JOIN category_modifier_groups AS link\n"
      "ON link.modifier_group_id = m.group_id\n"
      "INNER JOIN products AS p ON p.category_id = link.category_id\n"
      "WHERE p.id = ?1 AND m.name = ?2 LIMIT 1",
      product_id, modifier_name);
}

std::optional<std::int64_t> match_product(db::Connection& connection,
                                          std::string_view external_code, std::string_view name) {
  // The comparison in ORDER BY is 1 for a code match, so DESC puts it first: for code K7 and name
  // Latte, product 9 with code K7 wins over product 4 named Latte.
  return connection.query_optional_int64(
      "SELECT id FROM products\n"
      "WHERE is_active = 1 AND ((?1 != '' AND external_code = ?1) OR name = ?2)\n"
      "ORDER BY external_code = ?1 DESC, id LIMIT 1",
      external_code, name);
}
}  // namespace zelvorin::delivery

namespace zelvorin::recipe {
std::optional<std::int64_t> ingredient_stock(db::Connection& connection,
                                             std::int64_t ingredient_id) {
  // A stock of 0 is still a value, so callers must test for presence, not for a non-zero number.
  return connection.query_optional_int64("SELECT stock_qty FROM ingredients WHERE id = ?1",
                                         ingredient_id);
}
}  // namespace zelvorin::recipe

namespace zelvorin::stockplan {
std::int64_t transfer_already_received(db::Connection& connection, std::string_view transfer_id) {
  // An outgoing transfer with the same id is not counted.
  return connection.query_int64("SELECT COUNT(*) FROM transfers WHERE id = ?1 AND direction = 'IN'",
                                transfer_id);
}
}  // namespace zelvorin::stockplan
