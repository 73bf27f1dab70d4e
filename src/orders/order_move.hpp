#pragma once
// Moving guests between tables: a transfer re-seats a table's open dine-in order at an empty
// table, and a merge folds the open order of one table into the open order of another, lines,
// payments, discounts, points and waiting kitchen tickets included, and cancels the emptied
// source order.
//
// transfer_table and merge_tables are command bodies: each opens its own immediate transaction
// on the caller's locked connection, commits on success and rolls everything back on any
// failure. recompute_paid works inside whatever transaction its caller holds.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/connection.hpp"
#include "core/records/order_records.hpp"

namespace zelvorin::ops {

inline constexpr std::string_view kTransferToSameTable = "masa kendisine taşınamaz";
inline constexpr std::string_view kMergeIntoSameTable = "masa kendisine birleştirilemez";
inline constexpr std::string_view kTargetTableNotEmpty = "hedef masa boş değil";
inline constexpr std::string_view kTargetTableHasOpenOrder = "hedef masada açık sipariş var";
inline constexpr std::string_view kSourceTableHasNoOpenOrder = "kaynak masada açık sipariş yok";
inline constexpr std::string_view kTargetTableHasNoOpenOrder = "hedef masada açık sipariş yok";
inline constexpr std::string_view kOnlyDineInMerges =
    "yalnızca salon adisyonları birleştirilebilir";
inline constexpr std::string_view kSourceOrderNotCancelled = "kaynak adisyon kapatılamadı";

// Re-seats the open order of `from_table_id` at the EMPTY table `to_table_id` (which must hold no
// open order) and answers the moved order. The source table becomes EMPTY, the target OCCUPIED,
// or BILL_REQUESTED when the source table was; the order's open kitchen tickets are relabelled
// and TABLE_TRANSFERRED is written. The same table twice is refused before any transaction.
db::OrderDetails transfer_table(db::Connection& connection, std::int64_t from_table_id,
                                std::int64_t to_table_id, std::optional<std::int64_t> staff_id);

// Folds the open dine-in order of `source_table_id` into that of `target_table_id` and answers
// the target order. The merged order carries the two order discounts summed as one fixed
// amount (a percent turns into its current amount), the target's customer or else the source's,
// and the points of the orders whose customer is that one. The source order is CANCELLED with
// its money columns zeroed, its table EMPTY; TABLE_MERGE is written. The target order is never
// closed here, even when the moved payments cover it.
db::OrderDetails merge_tables(db::Connection& connection, std::int64_t source_table_id,
                              std::int64_t target_table_id, std::optional<std::int64_t> staff_id);

// Writes the sum of the order's payments (refunds not subtracted) into its paid_kurus and answers
// it: "ödeme tutarı taştı" when the sum overflows, "sipariş açık değil" unless the order is OPEN.
std::int64_t recompute_paid(db::Connection& connection, std::int64_t order_id);

}  // namespace zelvorin::ops
