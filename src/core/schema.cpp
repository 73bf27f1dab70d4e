/*
 * Builds the base tables of the database file and fills a new one with a starting floor, menu and
 * modifier groups. The seeds walk lists held in function-local statics and insert each parent
 * before its children, taking the parent's id from the connection right after its insert. The
 * modifier groups are attached by looking two categories up by name, so they need the menu to be
 * in place first. The account PINs take a separate path: they come from the environment, are
 * checked together and then stay fixed for the life of the process.
 */
#include "core/schema.hpp"

#include <array>
#include <cstdlib>
#include <optional>

#include "core/error.hpp"
#include "core/pin_hash.hpp"

namespace zelvorin::db {
namespace {

// The two coffee categories of the demonstration menu; the default modifier groups hang on them.
constexpr std::string_view kHotCoffees = "Sıcak Kahveler";
// The menu seed stores this text and seed_modifier_groups later searches for it. After a change of
// spelling, the lookup no longer finds the category in a file seeded with the old text.
constexpr std::string_view kColdCoffees = "Soğuk Kahveler";

// The name of the environment variable is appended to this text, but not the rejected PIN, so the
// error message does not expose it.
constexpr std::string_view kInvalidPinSetting = "varsayılan PIN ayarı geçersiz: ";

// Every statement only creates what is missing. The two partial indexes on orders.order_type are
// not here: a file from before takeaway orders has no such column yet, so the takeaway step
// creates them once the column is known to exist.
constexpr std::string_view kCoreScriptFloorAndMenu = R"sql(
CREATE TABLE IF NOT EXISTS zones (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tables (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  zone_id INTEGER NOT NULL REFERENCES zones(id),
  name TEXT NOT NULL,
  capacity INTEGER NOT NULL CHECK (capacity > 0),
  status TEXT NOT NULL CHECK (status IN ('EMPTY', 'OCCUPIED', 'BILL_REQUESTED')),
  pos_x INTEGER NOT NULL,
  pos_y INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  color_hex TEXT NOT NULL,
  printer_target TEXT NOT NULL CHECK (printer_target IN ('BAR', 'KITCHEN', 'NONE')),
  sort_order INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  name TEXT NOT NULL,
  price_kurus INTEGER NOT NULL CHECK (price_kurus >= 0),
  vat_rate INTEGER NOT NULL CHECK (vat_rate >= 0 AND vat_rate <= 100),
  is_active INTEGER NOT NULL CHECK (is_active IN (0, 1))
);
)sql";

// IF NOT EXISTS leaves an existing table exactly as it is, so a column added here reaches new
// files only; older files need a migration step for it. The unique index at the end covers only
// rows whose status is 'OPEN': a second open cash session is refused, while closed ones may be as
// many as they like.
constexpr std::string_view kCoreScriptOrdersToCash = R"sql(
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  table_id INTEGER REFERENCES tables(id),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED', 'CANCELLED')),
  total_kurus INTEGER NOT NULL CHECK (total_kurus >= 0),
  paid_kurus INTEGER NOT NULL CHECK (paid_kurus >= 0),
  created_at INTEGER NOT NULL,
  closed_at INTEGER,
  order_type TEXT NOT NULL DEFAULT 'DINE_IN'
    CHECK (order_type IN ('DINE_IN', 'TAKEAWAY')),
  customer_label TEXT,
  staff_id INTEGER REFERENCES staff(id),
  discount_kurus INTEGER NOT NULL DEFAULT 0 CHECK (discount_kurus >= 0)
);
CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_price_kurus INTEGER NOT NULL CHECK (unit_price_kurus >= 0),
  note TEXT,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'SENT_TO_KITCHEN', 'VOID')),
  created_at INTEGER NOT NULL,
  is_comp INTEGER NOT NULL DEFAULT 0 CHECK (is_comp IN (0, 1))
);
CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD', 'MEAL_CARD')),
  created_at INTEGER NOT NULL,
  staff_id INTEGER REFERENCES staff(id)
);
CREATE TABLE IF NOT EXISTS audit_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  action TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  details TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  staff_id INTEGER REFERENCES staff(id),
  approved_by_staff_id INTEGER REFERENCES staff(id)
);
CREATE TABLE IF NOT EXISTS modifier_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  is_multiple_choice INTEGER NOT NULL CHECK (is_multiple_choice IN (0, 1)),
  is_required INTEGER NOT NULL CHECK (is_required IN (0, 1))
);
CREATE TABLE IF NOT EXISTS modifiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL REFERENCES modifier_groups(id),
  name TEXT NOT NULL,
  price_delta_kurus INTEGER NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1))
);
CREATE TABLE IF NOT EXISTS category_modifier_groups (
  category_id INTEGER NOT NULL REFERENCES categories(id),
  modifier_group_id INTEGER NOT NULL REFERENCES modifier_groups(id),
  PRIMARY KEY (category_id, modifier_group_id)
);
CREATE TABLE IF NOT EXISTS order_item_modifiers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  modifier_id INTEGER NOT NULL REFERENCES modifiers(id),
  modifier_name TEXT NOT NULL,
  price_delta_kurus INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_tables_zone ON tables(zone_id);
CREATE INDEX IF NOT EXISTS idx_modifiers_group ON modifiers(group_id);
CREATE INDEX IF NOT EXISTS idx_order_item_modifiers_item ON order_item_modifiers(order_item_id);
CREATE INDEX IF NOT EXISTS idx_products_category ON products(category_id);
CREATE INDEX IF NOT EXISTS idx_orders_table_status ON orders(table_id, status);
CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);
CREATE INDEX IF NOT EXISTS idx_payments_order ON payments(order_id);
CREATE INDEX IF NOT EXISTS idx_audit_entity ON audit_logs(entity_type, entity_id);
CREATE TABLE IF NOT EXISTS kitchen_tickets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES orders(id),
  printer_target TEXT NOT NULL CHECK (printer_target IN ('BAR', 'KITCHEN')),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'DONE')),
  place_label TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  done_at INTEGER
);
CREATE TABLE IF NOT EXISTS kitchen_ticket_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ticket_id INTEGER NOT NULL REFERENCES kitchen_tickets(id),
  order_item_id INTEGER NOT NULL REFERENCES order_items(id),
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  note TEXT,
  modifiers_text TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'VOID'))
);
CREATE INDEX IF NOT EXISTS idx_kitchen_tickets_status ON kitchen_tickets(status, printer_target);
CREATE INDEX IF NOT EXISTS idx_kitchen_ticket_items_ticket ON kitchen_ticket_items(ticket_id);
CREATE INDEX IF NOT EXISTS idx_kitchen_ticket_items_order_item
  ON kitchen_ticket_items(order_item_id);
CREATE TABLE IF NOT EXISTS cash_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED')),
  opened_at INTEGER NOT NULL,
  closed_at INTEGER,
  opening_float_kurus INTEGER NOT NULL CHECK (opening_float_kurus >= 0),
  counted_cash_kurus INTEGER,
  expected_cash_kurus INTEGER,
  difference_kurus INTEGER,
  opened_by_staff_id INTEGER,
  closed_by_staff_id INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_cash_one_open
  ON cash_sessions(status) WHERE status = 'OPEN';
)sql";

// The capacities hold one entry per table, and an entry's position decides that table's name and
// its place on the floor plan, so reordering them moves tables around.
struct ZoneSeed {
  std::string_view name;
  std::int64_t sort_order;
  std::vector<std::int64_t> capacities;
};

// The rate has a default and stands last, so a product can be written with just its name and
// price.
struct ProductSeed {
  std::string_view name;
  // In kuruş, a hundredth of a lira: 11000 is 110.00 lira.
  std::int64_t price_kurus;
  std::int64_t vat_rate = 10;
};

// The printer target must be one that the CHECK on categories accepts ('BAR', 'KITCHEN' or
// 'NONE'), or the insert fails and the seeding stops there.
struct CategorySeed {
  std::string_view name;
  std::string_view color_hex;
  std::string_view printer_target;
  std::int64_t sort_order;
  std::vector<ProductSeed> products;
};

// The modifier pairs have the very type that insert_modifier_group takes, so the list is passed on
// without conversion.
struct ModifierGroupSeed {
  std::string_view name;
  bool multiple_choice;
  std::vector<std::pair<std::string, std::int64_t>> modifiers;
};

// Built at the first call and kept until the program ends, so the returned reference and the views
// into string literals stay valid.
const std::vector<ZoneSeed>& demo_zones() {
  static const std::vector<ZoneSeed> zones = {
      {"Salon", 1, {4, 2, 2, 4, 4, 2, 6, 4}},
      {"Bahçe", 2, {4, 4, 2, 2, 4}},
      {"Teras", 3, {2, 4, 4}},
  };
  return zones;
}

// A third number in a product overrides the default VAT rate: the two waters carry 20, the other
// products 10.
const std::vector<CategorySeed>& demo_categories() {
  static const std::vector<CategorySeed> categories = {
      {kHotCoffees,
       "#C4784A",
       "BAR",
       1,
       {{"Espresso", 11000},
        {"Americano", 13000},
        {"Latte", 17000},
        {"Cappuccino", 16500},
        {"Flat White", 17500},
        {"Mocha", 18500},
        {"Türk Kahvesi", 10000},
        {"Filtre Kahve", 14000},
        {"Sıcak Çikolata", 16000}}},
      {kColdCoffees,
       "#6BA3C2",
       "BAR",
       2,
       {{"Ice Latte", 18500},
        {"Ice Americano", 15000},
        {"Ice Mocha", 19500},
        {"Frappe", 19000},
        {"Cold Brew", 17500},
        {"Affogato", 18000}}},
      {"Tatlılar",
       "#D4A0B0",
       "KITCHEN",
       3,
       {{"San Sebastian", 24000},
        {"Cheesecake", 21000},
        {"Brownie", 16000},
        {"Magnolia", 19000},
        {"Cookie", 8500},
        {"Sıcak Sufle", 20000}}},
      {"Atıştırmalık",
       "#C4A35A",
       "KITCHEN",
       4,
       {{"Kruvasan", 12000},
        {"Kaşarlı Tost", 15000},
        {"Avokadolu Tost", 21000},
        {"Tavuklu Sandviç", 22000},
        {"Kurabiye", 9000},
        {"Granola Kase", 19500}}},
      {"Soğuk İçecekler",
       "#7EB8A8",
       "BAR",
       5,
       {{"Su", 3000, 20},
        {"Maden Suyu", 5000, 20},
        {"Limonata", 11000},
        {"Taze Portakal Suyu", 14000},
        {"Ice Tea", 9000},
        {"Ayran", 6000}}},
  };
  return categories;
}

// The flag tells whether several modifiers of the group may be chosen together. A delta of 0 marks
// a wish that costs nothing extra.
const std::vector<ModifierGroupSeed>& default_modifier_groups() {
  static const std::vector<ModifierGroupSeed> groups = {
      {"Boyut", false, {{"Büyük Boy", 2500}}},
      {"Süt Tercihi", false, {{"Yulaf Sütü", 3000}, {"Laktozsuz Süt", 1500}}},
      {"Ekstralar", true, {{"Ekstra Shot", 3500}}},
      {"Buz / Şeker", true, {{"Az Buzlu", 0}, {"Şekersiz", 0}}},
  };
  return groups;
}

// The size is counted in bytes and each byte is compared with the ASCII range, so the locale plays
// no part. Two Arabic-Indic digits also take four bytes in UTF-8, but fail in the loop.
bool is_four_ascii_digits(std::string_view value) {
  if (value.size() != 4) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The settings are handled in table order, and of two equal PINs the later one is reported.
// Fallbacks are checked like configured values: if only the cashier's variable is set, and to the
// waiter's default, the error names the waiter's variable although nobody set it.
SeedConfig read_seed_config() {
  struct Setting {
    const char* variable;
    std::string_view fallback;
    // Pointing at the field to fill lets one loop serve all the accounts and also read back the
    // PINs stored before.
    std::string SeedConfig::*member;
  };
  static constexpr std::array<Setting, 3> kSettings = {{
      {"ZELVORIN_ADMIN_PIN", SeedConfig::kDemoAdminPin, &SeedConfig::admin_pin},
      {"ZELVORIN_CASHIER_PIN", SeedConfig::kDemoCashierPin, &SeedConfig::cashier_pin},
      {"ZELVORIN_WAITER_PIN", SeedConfig::kDemoWaiterPin, &SeedConfig::waiter_pin},
  }};

  SeedConfig config;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    const char* configured = std::getenv(setting.variable);
    // Only an absent variable takes the fallback. One that is set to an empty text is used as it
    // stands and then fails the digit check.
    std::string pin = configured != nullptr ? configured : std::string(setting.fallback);
    if (!is_four_ascii_digits(pin)) {
      throw pin_error(std::string(kInvalidPinSetting) + setting.variable);
    }
    // Two accounts with one PIN could not both be seeded (pin_code is unique), and a login
    // could not tell them apart.
    for (std::size_t j = 0; j < i; ++j) {
      if (config.*kSettings[j].member == pin) {
        throw pin_error(std::string(kInvalidPinSetting) + setting.variable);
      }
    }
    // Stored only after the comparison, which looks at indexes below i and therefore only at
    // fields already filled.
    config.*setting.member = std::move(pin);
  }
  return config;
}

}  // namespace

// Each script comes after the tables it refers to: orders, payments and audit_logs name staff, and
// stock_moves names products. SQLite would accept such a forward reference in CREATE TABLE, but
// CREATE INDEX fails when its table does not exist, so within a script an index must follow its
// table.
void run_core_schema(Connection& connection) {
  connection.execute_script(kCoreScriptFloorAndMenu);
  connection.execute_script(kStaffTableSql);
  connection.execute_script(kCoreScriptOrdersToCash);
  connection.execute_script(kPrintingAndStockTablesSql);
  connection.execute_script(staff::kPinKeyTableSql);
}

// Nothing here checks for existing rows, and names are not unique in these tables, so a second
// call would add the whole floor and menu again. The caller has to decide whether the file still
// needs them.
void seed_demo_data(Connection& connection) {
  for (const ZoneSeed& zone : demo_zones()) {
    connection.execute("INSERT INTO zones (name, sort_order) VALUES (?1, ?2)", zone.name,
                       zone.sort_order);
    // Must be read before the loop, because each table inserted there changes the connection's
    // last row id.
    const std::int64_t zone_id = connection.last_insert_rowid();
    for (std::size_t j = 0; j < zone.capacities.size(); ++j) {
      const auto position = static_cast<std::int64_t>(j);
      // Tables are laid out four to a row, 180 apart across and 168 down, starting at (72, 80).
      // For j = 5 the name is "Masa 6", the column 5 % 4 = 1 and the row 5 / 4 = 1, which gives
      // (252, 248). The numbering restarts in each zone, so a table name is unique only together
      // with its zone.
      connection.execute(
          "INSERT INTO tables (zone_id, name, capacity, status, pos_x, pos_y)\n"
          "VALUES (?1, ?2, ?3, 'EMPTY', ?4, ?5)",
          zone_id, "Masa " + std::to_string(j + 1), zone.capacities[j], 72 + 180 * (position % 4),
          80 + 168 * (position / 4));
    }
  }

  for (const CategorySeed& category : demo_categories()) {
    connection.execute(
        "INSERT INTO categories (name, color_hex, printer_target, sort_order)\n"
        "VALUES (?1, ?2, ?3, ?4)",
        category.name, category.color_hex, category.printer_target, category.sort_order);
    // Kept for the products below, whose own inserts replace the last row id.
    const std::int64_t category_id = connection.last_insert_rowid();
    for (const ProductSeed& product : category.products) {
      connection.execute(
          "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active)\n"
          "VALUES (?1, ?2, ?3, ?4, 1)",
          category_id, product.name, product.price_kurus, product.vat_rate);
    }
  }
}

// Groups made here are never required, and their modifiers start active through the column's
// default. An empty list is accepted and leaves a group without modifiers. The inserts are
// separate statements, so a failure halfway leaves the earlier rows for the caller's transaction
// to undo.
std::int64_t insert_modifier_group(
    Connection& connection, std::string_view name, bool multiple_choice,
    const std::vector<std::pair<std::string, std::int64_t>>& modifiers) {
  connection.execute(
      "INSERT INTO modifier_groups (name, is_multiple_choice, is_required)\n"
      "VALUES (?1, ?2, ?3)",
      name, multiple_choice, false);
  // Saved now because, once modifiers are inserted, the last row id belongs to one of them and
  // could not be returned as the group's id.
  const std::int64_t group_id = connection.last_insert_rowid();
  for (const auto& [modifier_name, price_delta_kurus] : modifiers) {
    connection.execute(
        "INSERT INTO modifiers (group_id, name, price_delta_kurus) VALUES (?1, ?2, ?3)", group_id,
        modifier_name, price_delta_kurus);
  }
  return group_id;
}

void seed_modifier_groups(Connection& connection) {
  // Without this test a repeated call would add the same groups again under new ids. Only the
  // groups are counted, so a file that has lost all of them gets the defaults back.
  if (connection.query_int64("SELECT COUNT(*) FROM modifier_groups") != 0) return;

  // A menu that was edited may have lost a coffee category; the groups are then left to the
  // owner, since a failing lookup here would make every opening of the file fail.
  constexpr std::string_view kCategoryByName = "SELECT id FROM categories WHERE name = ?1";
  // The comparison is exact, so a category renamed even in the case of one letter counts as
  // missing.
  const std::optional<std::int64_t> hot =
      connection.query_optional_int64(kCategoryByName, kHotCoffees);
  const std::optional<std::int64_t> cold =
      connection.query_optional_int64(kCategoryByName, kColdCoffees);
  // Both lookups come before the first insert. If one category is missing, the groups table stays
  // empty and a later call can still seed it.
  if (!hot || !cold) return;

  std::vector<std::int64_t> group_ids;
  for (const ModifierGroupSeed& group : default_modifier_groups()) {
    group_ids.push_back(
        insert_modifier_group(connection, group.name, group.multiple_choice, group.modifiers));
  }
  // Every group is linked to both categories: four groups and two categories make eight rows. The
  // pair is the table's primary key, so a repeated link would be refused.
  for (std::int64_t category_id : {*hot, *cold}) {
    for (std::int64_t group_id : group_ids) {
      connection.execute(
          "INSERT INTO category_modifier_groups (category_id, modifier_group_id)\n"
          "VALUES (?1, ?2)",
          category_id, group_id);
    }
  }
}

// COUNT(*) yields a row even for an empty table, so zero comes back as an ordinary value and needs
// no optional.
std::int64_t count_zones(Connection& connection) {
  return connection.query_int64("SELECT COUNT(*) FROM zones");
}

std::int64_t count_categories(Connection& connection) {
  return connection.query_int64("SELECT COUNT(*) FROM categories");
}

// The first call reads the environment, and later changes to it have no effect. If that call
// throws, the static stays uninitialised and the next call tries again.
const SeedConfig& seed_config() {
  static const SeedConfig config = read_seed_config();
  return config;
}

}  // namespace zelvorin::db
