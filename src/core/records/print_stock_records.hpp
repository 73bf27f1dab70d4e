#pragma once
// The records of printing, product and ingredient stock, recipes, the closed-order history, the
// modifier administration and the backups, and StoredPaymentDetails: the one part of a payment's
// stored audit details that the payment code reads back. They carry no logic beyond that reader;
// their builders fill every field, and record.hpp writes them in either JSON form. Built and
// written on the requesting thread and not shared.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/record.hpp"

namespace zelvorin::db {

// One network printer's settings; target is "BAR", "KITCHEN" or "RECEIPT".
struct Printer {
  std::string target;
  std::string host;
  std::int64_t port = 0;
  bool enabled = false;
};

// One row of print_jobs. kind is "KITCHEN", "RECEIPT", "TEST" or "Z"; status "PRINTED", "FAILED"
// or "SKIPPED"; error holds the failure or skip reason recorded with the job.
struct PrintJob {
  std::int64_t id = 0;
  std::string kind;
  std::string target;
  std::optional<std::int64_t> order_id;
  std::optional<std::int64_t> ticket_id;
  std::string status;
  std::string preview;
  std::optional<std::string> error;
  std::int64_t created_at = 0;
};

// One stock-tracked item with its minimum level; kind is "PRODUCT" or "INGREDIENT". The stock
// level list fills low and orders the rows (alerts::stock_level_before).
struct StockLevel {
  std::string kind;
  std::int64_t id = 0;
  std::string name;
  std::string unit;
  std::int64_t stock_qty = 0;
  std::int64_t min_qty = 0;
  bool low = false;
};

// One product stock movement; reversed is true when a later move names this one in reverses_id.
struct StockMove {
  std::int64_t id = 0;
  std::int64_t product_id = 0;
  std::string name;
  std::int64_t delta = 0;
  std::string reason;
  std::optional<std::int64_t> staff_id;
  std::optional<std::int64_t> reverses_id;
  std::int64_t created_at = 0;
  bool reversed = false;
};

struct Ingredient {
  std::int64_t id = 0;
  std::string name;
  std::string unit;
  std::int64_t stock_qty = 0;
  bool is_active = false;
};

// One line of a product's recipe: qty of the ingredient used by one unit of the product.
struct RecipeLine {
  std::int64_t ingredient_id = 0;
  std::string name;
  std::string unit;
  std::int64_t qty = 0;
};

// One ingredient stock movement, shaped like StockMove with the ingredient's unit.
struct IngredientMove {
  std::int64_t id = 0;
  std::int64_t ingredient_id = 0;
  std::string name;
  std::string unit;
  std::int64_t delta = 0;
  std::string reason;
  std::optional<std::int64_t> staff_id;
  std::optional<std::int64_t> reverses_id;
  std::int64_t created_at = 0;
  bool reversed = false;
};

// One closed order of a day in the closed-order history.
struct ClosedOrder {
  std::int64_t id = 0;
  std::string label;
  std::int64_t closed_at = 0;
  std::int64_t paid_kurus = 0;
  std::int64_t discount_kurus = 0;
  std::int64_t refunded_kurus = 0;
};

// One modifier as the administration sees it, inactive ones included.
struct ModifierAdmin {
  std::int64_t id = 0;
  std::int64_t group_id = 0;
  std::string name;
  std::int64_t price_delta_kurus = 0;
  bool is_active = false;
};

// One modifier group with its linked categories and all its modifiers.
struct ModifierGroupAdmin {
  std::int64_t id = 0;
  std::string name;
  bool is_multiple_choice = false;
  bool is_required = false;
  std::vector<std::int64_t> category_ids;
  std::vector<ModifierAdmin> modifiers;
};

// The state of the backups: the newest file of the main folder, the second folder and why that
// folder does not hold the newest backup.
struct BackupStatus {
  std::optional<std::string> last_path;
  std::optional<std::int64_t> last_at;
  std::optional<std::string> copy_dir;
  std::optional<std::string> copy_error;
};

// One restorable backup file; source is "LOCAL" for the main folder, "COPY" for the second.
struct BackupEntry {
  std::string name;
  std::string source;
  std::int64_t created_at = 0;
  std::int64_t size_bytes = 0;
};

// The order lines a payment paid for, as kept in the details of its PAYMENT_ADDED audit record;
// empty for a payment by amount.
struct StoredPaymentDetails {
  std::vector<std::int64_t> paid_item_ids;
};

// Reads the stored details text of a PAYMENT_ADDED record. The whole text must be one JSON value
// with only white space after it:
//   - an object: `paid_item_ids`, when present, must be an array of integers (null or anything
//     else is refused) and may appear only once; every other key is skipped whatever its value;
//     without the key the list is empty;
//   - an array: its first element, when present, is the list of ids; a second element is
//     refused;
//   - anything else is refused.
// A refusal answers nothing; the payment code turns it into its own message.
std::optional<StoredPaymentDetails> read_stored_payment_details(std::string_view details_text);

}  // namespace zelvorin::db

ZELVORIN_RECORD(zelvorin::db::Printer, ("target", target), ("host", host), ("port", port),
                ("enabled", enabled))
ZELVORIN_RECORD(zelvorin::db::PrintJob, ("id", id), ("kind", kind), ("target", target),
                ("order_id", order_id), ("ticket_id", ticket_id), ("status", status),
                ("preview", preview), ("error", error), ("created_at", created_at))
ZELVORIN_RECORD(zelvorin::db::StockLevel, ("kind", kind), ("id", id), ("name", name),
                ("unit", unit), ("stock_qty", stock_qty), ("min_qty", min_qty), ("low", low))
// What a move of either stock book holds beside its item, in the order both records list it.
#define ZELVORIN_STOCK_MOVE_FIELDS                                                            \
  ("delta", delta), ("reason", reason), ("staff_id", staff_id), ("reverses_id", reverses_id), \
      ("created_at", created_at), ("reversed", reversed)
ZELVORIN_RECORD(zelvorin::db::StockMove, ("id", id), ("product_id", product_id), ("name", name),
                ZELVORIN_STOCK_MOVE_FIELDS)
ZELVORIN_RECORD(zelvorin::db::Ingredient, ("id", id), ("name", name), ("unit", unit),
                ("stock_qty", stock_qty), ("is_active", is_active))
ZELVORIN_RECORD(zelvorin::db::RecipeLine, ("ingredient_id", ingredient_id), ("name", name),
                ("unit", unit), ("qty", qty))
ZELVORIN_RECORD(zelvorin::db::IngredientMove, ("id", id), ("ingredient_id", ingredient_id),
                ("name", name), ("unit", unit), ZELVORIN_STOCK_MOVE_FIELDS)
ZELVORIN_RECORD(zelvorin::db::ClosedOrder, ("id", id), ("label", label), ("closed_at", closed_at),
                ("paid_kurus", paid_kurus), ("discount_kurus", discount_kurus),
                ("refunded_kurus", refunded_kurus))
ZELVORIN_RECORD(zelvorin::db::ModifierAdmin, ("id", id), ("group_id", group_id), ("name", name),
                ("price_delta_kurus", price_delta_kurus), ("is_active", is_active))
ZELVORIN_RECORD(zelvorin::db::ModifierGroupAdmin, ("id", id), ("name", name),
                ("is_multiple_choice", is_multiple_choice), ("is_required", is_required),
                ("category_ids", category_ids), ("modifiers", modifiers))
ZELVORIN_RECORD(zelvorin::db::BackupStatus, ("last_path", last_path), ("last_at", last_at),
                ("copy_dir", copy_dir), ("copy_error", copy_error))
ZELVORIN_RECORD(zelvorin::db::BackupEntry, ("name", name), ("source", source),
                ("created_at", created_at), ("size_bytes", size_bytes))
ZELVORIN_RECORD(zelvorin::db::StoredPaymentDetails, ("paid_item_ids", paid_item_ids))
