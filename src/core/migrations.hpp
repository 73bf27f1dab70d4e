#pragma once
// The migration chain that every opening runs after the core script. Each step looks at the file
// itself, never at a version number: a column is added only when missing, a table is rebuilt only
// when its stored definition lacks what the current one needs. So the chain is safe to repeat and
// brings a file of any age to the same tables with the same column order as a new file.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::db {

// True when the table has a column of exactly that name. The table name is always one of our own
// fixed names, never outside input.
bool column_exists(Connection& connection, std::string_view table, std::string_view column);

void migrate_orders_takeaway(Connection& connection);
void migrate_staff(Connection& connection);
void migrate_discount_comp(Connection& connection);
void migrate_core_tables(Connection& connection);
void migrate_print_job_kinds(Connection& connection);
// The indexes of the period reads of the reports; needs the module tables.
void migrate_report_indexes(Connection& connection);
// The covering indexes of the period read of sold lines; after the report indexes.
void migrate_sales_read_indexes(Connection& connection);
// The indexes of the insight screens' range reads.
void migrate_insight_indexes(Connection& connection);
// The index of the guests' open requests.
void migrate_guest_indexes(Connection& connection);
// The indexes of the staff devices' polls: the ready list, the floor's open orders and the last
// order of a calling customer.
void migrate_poll_indexes(Connection& connection);

// Runs a table rebuild as one "BEGIN IMMEDIATE" transaction with foreign-key enforcement
// switched off around it: a table that others refer to can only be dropped and replaced that way.
// Enforcement is switched back on whether the rebuild worked or not; the rebuild's failure wins
// over a failure to switch it back. Called outside any transaction, by the migration steps only.
void rebuild_with_foreign_keys_off(Connection& connection, const std::function<void()>& rebuild);

// A rebuilt table must not hand out again the ids of rows deleted before the rebuild (audit records
// still name them): gives the new table `next` the AUTOINCREMENT counter of `table` when that is
// higher. Call between copying the rows and dropping the old table.
void carry_autoincrement_counter(Connection& connection, std::string_view table,
                                 std::string_view next);

std::int64_t count_staff(Connection& connection);
std::int64_t count_printers(Connection& connection);

// The whole chain in its order, ending with the feature-module step.
void run_migrations(Connection& connection);

}  // namespace zelvorin::db

namespace zelvorin::schema {

// The feature-module tables, the columns added to older tables, and the widened payment-method
// CHECK of payments and refunds.
void migrate_modules(db::Connection& connection);

}  // namespace zelvorin::schema
