#include "guest/qr.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "catalog/menu_export.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "staff/staff.hpp"

namespace zelvorin::qr {
namespace {

constexpr std::string_view kQrDenied = "bu işlem için yetkin yok";

// Every table without a token gets one, in the order of the ids, then all tokens are listed with
// their table and zone. Runs inside the caller's transaction, so the new tokens of one listing
// are stored together or not at all.
nlohmann::json list_with_missing_tokens(db::Connection& connection) {
  std::vector<std::int64_t> missing;
  connection.for_each_row(
      "SELECT t.id FROM tables AS t\n"
      "WHERE NOT EXISTS (SELECT 1 FROM qr_tables AS q WHERE q.table_id = t.id)\n"
      "ORDER BY t.id",
      [&](const db::Statement& row) { missing.push_back(row.int64(0)); });
  for (const std::int64_t table_id : missing) {
    connection.execute("INSERT INTO qr_tables (table_id, token) VALUES (?1, ?2)", table_id,
                       modules::new_random_key());
  }
  return modules::json_or_error(
      modules::query_json_no_params(connection,
                                    "SELECT q.table_id, q.token, t.name, z.name AS zone_name\n"
                                    "FROM qr_tables AS q\n"
                                    "INNER JOIN tables AS t ON t.id = q.table_id\n"
                                    "INNER JOIN zones AS z ON z.id = t.zone_id\n"
                                    "ORDER BY t.zone_id, t.id"));
}

}  // namespace

TokenTable resolve_token(db::Connection& connection, std::string_view token) {
  if (!settings::get_flag(connection, settings::kQrMenu)) throw db::refused_error(kQrMenuClosed);
  auto row = connection.prepare(
      "SELECT t.id, t.name FROM qr_tables AS q INNER JOIN tables AS t ON t.id = q.table_id\n"
      "WHERE q.token = ?1");
  row.bind_all(token);
  if (!row.step()) throw db::not_found_error(kQrCodeInvalid);
  return TokenTable{row.int64(0), row.text(1)};
}

nlohmann::json guest_menu(db::Database& database, std::string_view token, std::string_view lang) {
  return database.with_reader([&](db::Connection& connection) {
    const TokenTable table = resolve_token(connection, token);
    nlohmann::json menu = menu::export_menu(connection, lang, menu::Takeaway::No);
    menu["business_name"] = settings::get_value(connection, settings::kBusinessName);
    menu["table_name"] = table.table_name;
    menu["ordering"] = settings::get_flag(connection, settings::kQrOrdering);
    menu["feedback"] = settings::get_flag(connection, settings::kFeedback);
    return menu;
  });
}

nlohmann::json qr_tables(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kQrDenied);
  return list_with_missing_tokens(connection);
}

nlohmann::json renew_qr(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kQrDenied);
  const std::string token = modules::new_random_key();
  const std::int64_t table_id = modules::arg_required_int(ctx, "table_id");
  // A table without a token row is not an error: the listing below gives it a fresh one.
  connection.execute("UPDATE qr_tables SET token = ?1 WHERE table_id = ?2", token, table_id);
  return list_with_missing_tokens(connection);
}

}  // namespace zelvorin::qr
