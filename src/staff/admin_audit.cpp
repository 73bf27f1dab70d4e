/*
 * Builds the audit list in two phases. Inside one read scope it loads the table labels, the staff
 * names, the newest matching audit rows and then the customer labels those rows need, so all of
 * them come from the same state of the database. After the commit it works in memory only, turning
 * each record into an entry through audit::describe_activity and the lookups. The order labels
 * must come last, because they depend on both the records and the order-to-table map.
 */
#include "staff/admin_audit.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/records/record.hpp"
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
        // The label is the zone's name, the joiner and the table's name. The inner join leaves a
        // table without a matching zone out of the map, and it then counts as unnamed.
        lookups.table_labels[row.int64(0)] =
            row.text(1) + std::string(db::kNameJoiner) + row.text(2);
      });
  connection.for_each_row(
      "SELECT id, table_id FROM orders WHERE table_id IS NOT NULL",
      [&lookups](const db::Statement& row) { lookups.order_tables[row.int64(0)] = row.int64(1); });
  return lookups;
}

// Holds every staff row, with no filter on active members, so records of people who have since
// been deactivated keep their name.
std::unordered_map<std::int64_t, std::string> read_staff_names(db::Connection& connection) {
  std::unordered_map<std::int64_t, std::string> names;
  connection.for_each_row("SELECT id, name FROM staff", [&names](const db::Statement& row) {
    names[row.int64(0)] = row.text(1);
  });
  return names;
}

// Empty both when the record names nobody and when the id has no staff row.
std::optional<std::string> name_of(const std::unordered_map<std::int64_t, std::string>& names,
                                   std::optional<std::int64_t> id) {
  if (!id) return std::nullopt;
  const auto it = names.find(*id);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// One listed audit_logs row, its details read once.
struct ListedRecord {
  std::int64_t id = 0;
  std::string action;
  // Parsed once and used twice: to collect order ids and to describe the activity.
  nlohmann::json details;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> staff_id;
  std::optional<std::int64_t> approved_by_staff_id;
};

// The customer labels of the takeaway orders among the listed records' orders, in one query
// whatever the number of records: the ids go in as one JSON array parameter.
void read_order_labels(db::Connection& connection, const std::vector<ListedRecord>& records,
                       audit::TableLookups& lookups) {
  std::unordered_set<std::int64_t> seen;
  nlohmann::json ids = nlohmann::json::array();
  for (const ListedRecord& record : records) {
    const std::optional<std::int64_t> order_id = audit::order_of_details(record.details);
    // Needs order_tables to be filled already: an order found there is named by its table and
    // needs no customer label.
    if (!order_id || lookups.order_tables.contains(*order_id)) continue;
    // Several records often concern one order. With records for orders 5, 7 and 7, where 5 has a
    // table, only [7] is sent.
    if (seen.insert(*order_id).second) ids.push_back(*order_id);
  }
  if (ids.empty()) return;
  connection.for_each_row(
      "SELECT o.id, o.customer_label FROM orders AS o\n"
      "WHERE o.table_id IS NULL AND o.customer_label IS NOT NULL\n"
      "  AND o.id IN (SELECT value FROM json_each(?1))",
      [&lookups](const db::Statement& row) { lookups.order_labels[row.int64(0)] = row.text(1); },
      db::json_text(ids));
}

}  // namespace

std::vector<db::AuditEntry> get_audit_logs(db::Connection& connection, std::int64_t limit) {
  if (limit < 1) throw db::invalid_input_error(admin::kLimitTooSmall);
  // A request for 500 is answered with at most 200 and no error.
  if (limit > kMaxAuditEntries) limit = kMaxAuditEntries;

  db::ReadScope scope(connection);
  audit::TableLookups lookups = read_table_lookups(connection);
  const auto staff_names = read_staff_names(connection);

  std::vector<ListedRecord> records;
  // The codes here need a matching rule in audit.cpp, since a code without one is described as a
  // closed order. Sorting by id gives a definite order where created_at cannot: it holds whole
  // seconds, so several rows may share a value.
  connection.for_each_row(
      "SELECT id, action, details, created_at, staff_id, approved_by_staff_id, entity_id\n"
      "FROM audit_logs\n"
      "WHERE action IN ('ITEM_VOIDED', 'TABLE_TRANSFERRED', 'TABLE_MERGE', 'PAYMENT_ADDED',\n"
      "  'ORDER_CLOSED', 'ORDER_CANCELLED', 'DISCOUNT_APPLIED', 'ITEM_COMPED', 'CASH_OPENED',\n"
      "  'CASH_CLOSED', 'CASH_IN', 'CASH_OUT', 'PAYMENT_CORRECTED', 'PAYMENT_REFUNDED',\n"
      "  'BACKUP_RESTORED')\n"
      "ORDER BY id DESC\n"
      "LIMIT ?1",
      [&records](const db::Statement& row) {
        ListedRecord record;
        record.id = row.int64(0);
        record.action = row.text(1);
        // The entity id is passed along because a discount's details do not name its order;
        // read_details fills it in. Details that cannot be parsed become an empty object, so the
        // row stays in the list.
        record.details = audit::read_details(record.action, row.int64(6), row.text(2));
        record.created_at = row.int64(3);
        record.staff_id = row.opt_int64(4);
        record.approved_by_staff_id = row.opt_int64(5);
        records.push_back(std::move(record));
      },
      limit);
  read_order_labels(connection, records, lookups);
  // Ends the read before the texts are built, as nothing below touches the connection.
  scope.commit();

  std::vector<db::AuditEntry> entries;
  entries.reserve(records.size());
  for (const ListedRecord& record : records) {
    audit::Activity activity = audit::describe_activity(record.action, record.details, lookups);
    db::AuditEntry entry;
    entry.id = record.id;
    entry.action = record.action;
    entry.created_at = record.created_at;
    // The texts are moved out of activity, which is made anew for each record; the record and the
    // lookups stay unchanged.
    entry.table_label = std::move(activity.table_label);
    entry.product_name = std::move(activity.product_name);
    entry.reason = std::move(activity.reason);
    entry.amount_kurus = activity.amount_kurus;
    entry.detail = std::move(activity.detail);
    entry.staff_name = name_of(staff_names, record.staff_id);
    entry.approved_by_name = name_of(staff_names, record.approved_by_staff_id);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace zelvorin::admin
