#include "staff/admin_audit.hpp"

#include <string>
#include <unordered_map>

#include "core/error.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/audit.hpp"

namespace zelvorin::admin {

namespace {

// Every lookup is read whole, once per call, so no record costs a query of its own.
audit::TableLookups read_table_lookups(db::Connection& connection) {
  audit::TableLookups lookups;
  connection.for_each_row(
      "SELECT t.id, z.name, t.name FROM tables AS t JOIN zones AS z ON z.id = t.zone_id",
      [&lookups](const db::Statement& row) {
        lookups.table_labels[row.int64(0)] =
            row.text(1) + std::string(db::kNameJoiner) + row.text(2);
      });
  connection.for_each_row(
      "SELECT id, table_id FROM orders WHERE table_id IS NOT NULL",
      [&lookups](const db::Statement& row) { lookups.order_tables[row.int64(0)] = row.int64(1); });
  return lookups;
}

std::unordered_map<std::int64_t, std::string> read_staff_names(db::Connection& connection) {
  std::unordered_map<std::int64_t, std::string> names;
  connection.for_each_row("SELECT id, name FROM staff", [&names](const db::Statement& row) {
    names[row.int64(0)] = row.text(1);
  });
  return names;
}

std::optional<std::string> name_of(const std::unordered_map<std::int64_t, std::string>& names,
                                   std::optional<std::int64_t> id) {
  if (!id) return std::nullopt;
  const auto it = names.find(*id);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::vector<db::AuditEntry> get_audit_logs(db::Connection& connection, std::int64_t limit) {
  if (limit < 1) throw db::invalid_input_error(admin::kLimitTooSmall);
  if (limit > kMaxAuditEntries) limit = kMaxAuditEntries;

  db::ReadScope scope(connection);
  const audit::TableLookups lookups = read_table_lookups(connection);
  const auto staff_names = read_staff_names(connection);

  std::vector<db::AuditEntry> entries;
  connection.for_each_row(
      "SELECT id, action, details, created_at, staff_id, approved_by_staff_id, entity_id\n"
      "FROM audit_logs\n"
      "WHERE action IN ('ITEM_VOIDED', 'TABLE_TRANSFERRED', 'TABLE_MERGE', 'PAYMENT_ADDED',\n"
      "  'ORDER_CLOSED', 'ORDER_CANCELLED', 'DISCOUNT_APPLIED', 'ITEM_COMPED', 'CASH_OPENED',\n"
      "  'CASH_CLOSED', 'CASH_IN', 'CASH_OUT', 'PAYMENT_CORRECTED', 'PAYMENT_REFUNDED',\n"
      "  'BACKUP_RESTORED')\n"
      "ORDER BY id DESC\n"
      "LIMIT ?1",
      [&](const db::Statement& row) {
        const std::string action = row.text(1);
        audit::Activity activity =
            audit::describe_activity(action, row.int64(6), row.text(2), lookups);
        db::AuditEntry entry;
        entry.id = row.int64(0);
        entry.action = action;
        entry.created_at = row.int64(3);
        entry.table_label = std::move(activity.table_label);
        entry.product_name = std::move(activity.product_name);
        entry.reason = std::move(activity.reason);
        entry.amount_kurus = activity.amount_kurus;
        entry.detail = std::move(activity.detail);
        entry.staff_name = name_of(staff_names, row.opt_int64(4));
        entry.approved_by_name = name_of(staff_names, row.opt_int64(5));
        entries.push_back(std::move(entry));
      },
      limit);
  scope.commit();
  return entries;
}

}  // namespace zelvorin::admin
