#pragma once
// The records of the floor plan, the catalogue, the staff screens, the PIN login, the audit list
// and the LAN status. They carry no logic: their builders (the floor, catalogue, staff, audit and
// LAN code) fill every field, and record.hpp writes them in either JSON form. Built and written on
// the requesting thread; only the one LanStatus is shared, read-only after start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/records/record.hpp"

namespace zelvorin::db {

// One table with the state of its OPEN order. The five open_ values and opened_at are all set
// together when the table has an OPEN order, and all absent together when it has none.
struct FloorTable {
  std::int64_t id = 0;
  std::int64_t zone_id = 0;
  std::string name;
  std::int64_t capacity = 0;
  TableStatus status = TableStatus::Empty;
  std::int64_t pos_x = 0;
  std::int64_t pos_y = 0;
  std::optional<std::int64_t> open_order_id;
  std::optional<std::int64_t> open_total_kurus;
  std::optional<std::int64_t> open_paid_kurus;
  std::optional<std::int64_t> open_remaining_kurus;
  std::optional<std::int64_t> opened_at;
  std::optional<std::int64_t> open_duration_secs;
};

// One zone of the floor plan with its tables, in table id order.
struct ZoneWithTables {
  std::int64_t id = 0;
  std::string name;
  std::int64_t sort_order = 0;
  std::vector<FloorTable> tables;
};

// The answer to a product id that names no product, wherever products are looked up.
inline constexpr std::string_view kProductNotFound = "ürün bulunamadı";

// One product as the catalogue and the menu show it; its other columns (barcode, costs, photo,
// ...) are read through the menu module's and the stock screens' own rows.
struct Product {
  std::int64_t id = 0;
  std::int64_t category_id = 0;
  std::string name;
  std::int64_t price_kurus = 0;
  std::int64_t vat_rate = 0;
  bool is_active = false;
  bool track_stock = false;
  std::int64_t stock_qty = 0;
};

// One category with its products, selected and ordered by the answering command.
struct Category {
  std::int64_t id = 0;
  std::string name;
  std::string color_hex;
  PrinterTarget printer_target = PrinterTarget::None;
  std::int64_t sort_order = 0;
  std::vector<Product> products;
};

// One active modifier of a group; inactive modifiers never reach this record, so it has no flag.
struct Modifier {
  std::int64_t id = 0;
  std::int64_t group_id = 0;
  std::string name;
  std::int64_t price_delta_kurus = 0;
};

// A group of modifiers offered when ordering a product of a linked category.
struct ModifierGroup {
  std::int64_t id = 0;
  std::string name;
  bool is_multiple_choice = false;
  bool is_required = false;
  std::vector<Modifier> modifiers;
};

// One staff member as the administration sees it. The PIN is a secret and never leaves the
// staff table, so this record has no PIN field at all.
struct Staff {
  std::int64_t id = 0;
  std::string name;
  StaffRole role = StaffRole::Waiter;
  bool is_active = false;
};

// The answer to a PIN login. default_pins is true only for an ADMIN while some active member
// still uses one of the seeded PINs.
struct StaffLogin {
  std::int64_t id = 0;
  std::string name;
  StaffRole role = StaffRole::Waiter;
  bool default_pins = false;
};

// One line of the audit list; action is the stored code as text, not an enumeration.
struct AuditEntry {
  std::int64_t id = 0;
  std::string action;
  std::int64_t created_at = 0;
  std::optional<std::string> table_label;
  std::optional<std::string> product_name;
  std::optional<std::string> reason;
  std::optional<std::int64_t> amount_kurus;
  std::string detail;
  std::optional<std::string> staff_name;
  std::optional<std::string> approved_by_name;
};

// The state of the LAN server as decided at start-up; message says why it is not running.
struct LanStatus {
  bool running = false;
  std::uint16_t port = 0;
  std::vector<std::string> urls;
  std::optional<std::string> message;
};

}  // namespace zelvorin::db

ZELVORIN_RECORD(zelvorin::db::FloorTable, ("id", id), ("zone_id", zone_id), ("name", name),
                ("capacity", capacity), ("status", status), ("pos_x", pos_x), ("pos_y", pos_y),
                ("open_order_id", open_order_id), ("open_total_kurus", open_total_kurus),
                ("open_paid_kurus", open_paid_kurus),
                ("open_remaining_kurus", open_remaining_kurus), ("opened_at", opened_at),
                ("open_duration_secs", open_duration_secs))
ZELVORIN_RECORD(zelvorin::db::ZoneWithTables, ("id", id), ("name", name),
                ("sort_order", sort_order), ("tables", tables))
ZELVORIN_RECORD(zelvorin::db::Product, ("id", id), ("category_id", category_id), ("name", name),
                ("price_kurus", price_kurus), ("vat_rate", vat_rate), ("is_active", is_active),
                ("track_stock", track_stock), ("stock_qty", stock_qty))
ZELVORIN_RECORD(zelvorin::db::Category, ("id", id), ("name", name), ("color_hex", color_hex),
                ("printer_target", printer_target), ("sort_order", sort_order),
                ("products", products))
ZELVORIN_RECORD(zelvorin::db::Modifier, ("id", id), ("group_id", group_id), ("name", name),
                ("price_delta_kurus", price_delta_kurus))
ZELVORIN_RECORD(zelvorin::db::ModifierGroup, ("id", id), ("name", name),
                ("is_multiple_choice", is_multiple_choice), ("is_required", is_required),
                ("modifiers", modifiers))
ZELVORIN_RECORD(zelvorin::db::Staff, ("id", id), ("name", name), ("role", role),
                ("is_active", is_active))
ZELVORIN_RECORD(zelvorin::db::StaffLogin, ("id", id), ("name", name), ("role", role),
                ("default_pins", default_pins))
ZELVORIN_RECORD(zelvorin::db::AuditEntry, ("id", id), ("action", action),
                ("created_at", created_at), ("table_label", table_label),
                ("product_name", product_name), ("reason", reason), ("amount_kurus", amount_kurus),
                ("detail", detail), ("staff_name", staff_name),
                ("approved_by_name", approved_by_name))
ZELVORIN_RECORD(zelvorin::db::LanStatus, ("running", running), ("port", port), ("urls", urls),
                ("message", message))
