/*
 * Copies a branch's catalogue into one shared JSON file and merges such a file into another
 * branch's database. Publishing nests portions and channel prices in products and products in
 * categories; importing walks the same nesting and matches categories and products by name. Each
 * action checks the member under the database lock and touches the folder only with the lock
 * released; the catalogue is read or changed under a second lock. A parsed file may have any
 * shape, so the import reads it through small helpers that turn missing or mistyped lists into
 * empty ones.
 */
#include "catalog/menu_share.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/menu.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "core/shared_files.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::menu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kChooseFolder = "önce Ayarlar'dan ortak şube klasörünü seç";
constexpr std::string_view kWriteFailed = "menü dosyası yazılamadı";
constexpr std::string_view kUnreadable = "ortak menü okunamadı";
constexpr std::string_view kCorrupt = "ortak menü bozuk";

constexpr std::int64_t kMinStockPct = 1;
constexpr std::int64_t kMaxStockPct = 1000;
constexpr std::int64_t kMaxVatRate = 100;
constexpr std::int64_t kImportedStockPct = 1;

// ---- Reading the shared file ----

// The whole file, or "ortak menü okunamadı"; a file above the size limit counts as damaged. A
// name that is no regular file (a pipe, a device) is refused before anything is read from it.
std::string read_menu_text(const fs::path& file) {
  std::string text;
  switch (shared_files::read_regular_file(file, kMaxMenuFileBytes, text)) {
    case shared_files::ReadResult::Ok:
      return text;
    case shared_files::ReadResult::TooLarge:
      throw db::file_error(kCorrupt);
    case shared_files::ReadResult::Unreadable:
      break;
  }
  throw db::file_error(kUnreadable);
}

// The document, or "ortak menü bozuk" for a text that is not JSON or nests deeper than the limit.
json parse_menu_text(const std::string& text) {
  std::optional<json> document = shared_files::parse_limited_json(text, kMaxMenuFileNesting);
  if (!document) throw db::file_error(kCorrupt);
  // Without the move, returning *document would copy the whole catalogue.
  return std::move(*document);
}

// The member of a document that may be of any shape, or nothing.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(std::string(key));
  // Points into value and is valid only as long as value is. A member that is present but null
  // gives a pointer to that null, not nullptr.
  return it == value.end() ? nullptr : &*it;
}

json member_or_null(const json& value, std::string_view key) {
  const json* found = member(value, key);
  return found != nullptr ? *found : json(nullptr);
}

// A missing member and one that is no array both count as an empty list, so the import loops pass
// over them without an error. The reference points into value or to the static below, so value
// must not be a temporary.
const json& list_member(const json& value, std::string_view key) {
  static const json kEmpty = json::array();
  const json* found = member(value, key);
  return found != nullptr && found->is_array() ? *found : kEmpty;
}

// ---- Writing the shared file ----

// One publish at a time in this program, whichever handle and thread it comes from.
std::mutex publish_mutex;

// The times a write is tried again when another program's publish took the temporary file away
// between its two renames.
constexpr int kWriteAttempts = 5;

// Through the temporary file, so that a reader never sees half a file; nothing planted in the
// shared folder under either name is followed. Other branches publish into the same folder, so
// the temporary file is first written under a name of this write alone
// (shared_files::write_through_shared_temp).
void write_menu_file(const fs::path& folder, std::string_view text) {
  // Held through all tries, so a second publish waits until the first has succeeded or given up.
  const std::lock_guard serialised(publish_mutex);
  for (int attempt = 1;; ++attempt) {
    const int failure = shared_files::write_through_shared_temp(folder / kMenuTempFileName,
                                                                folder / kMenuFileName, text);
    if (failure == 0) return;
    // Only ENOENT earns another try, and the fifth failure of that kind is final; any other error,
    // such as a full disk, is reported at once.
    if (failure != ENOENT || attempt == kWriteAttempts) throw db::file_error(kWriteFailed);
  }
}

// Runs one query for the categories, one per category for its products and two per product for
// portions and channel prices, so the caller has to hold them together in one read transaction.
// Inactive products are included with their flag. The ids written are this branch's own, and the
// import does not use them.
json build_menu_document(db::Connection& connection) {
  std::vector<modules::JsonRow> categories = modules::query_json_no_params(
      connection,
      "SELECT id, name, color_hex, printer_target, sort_order FROM categories\n"
      "ORDER BY sort_order, id");
  for (modules::JsonRow& category : categories) {
    std::vector<modules::JsonRow> products = modules::query_json(
        connection,
        "SELECT id, name, price_kurus, vat_rate, is_active, description, allergens, calories,\n"
        "barcode, scale_code, is_weighed\n"
        "FROM products WHERE category_id = ?1 ORDER BY id",
        {category["id"].get<std::int64_t>()});
    for (modules::JsonRow& product : products) {
      const std::int64_t product_id = product["id"].get<std::int64_t>();
      // The rows carry no sort_order; their place in the list stands for it, and import_portions
      // numbers them from 0 in that order.
      product["portions"] = modules::json_or_error(modules::query_json(
          connection,
          "SELECT name, price_kurus, stock_pct FROM portions WHERE product_id = ?1\n"
          "ORDER BY sort_order, id",
          {product_id}));
      product["channel_prices"] = modules::json_or_error(modules::query_json(
          connection,
          "SELECT channel, price_kurus FROM channel_prices WHERE product_id = ?1\n"
          "ORDER BY channel",
          {product_id}));
    }
    category["products"] = modules::json_or_error(std::move(products));
  }
  return json{{"branch", settings::get_value(connection, settings::kBranchName)},
              {"categories", modules::json_or_error(std::move(categories))},
              {"published_at", db::now_unix_seconds()}};
}

// ---- Importing ----

// A flag of the file as the products table keeps it: true and the integer 1 are 1, false and
// any other integer 0, anything else the default. Order lines count only 1 as set, so no other
// value may be stored.
std::int64_t stored_flag(const json& element, std::string_view key, std::int64_t otherwise) {
  const json* value = member(element, key);
  if (value == nullptr) return otherwise;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (const std::optional<std::int64_t> number = db::json_int64(*value)) {
    return *number == 1 ? 1 : 0;
  }
  return otherwise;
}

// A name of spaces alone becomes empty here, and import_document skips entries with an empty name.
// Trimming also lets " Çay " match a stored "Çay".
std::string trimmed_text(const json& element, std::string_view key) {
  return std::string(db::trim_unicode_space(modules::read_str(element, key)));
}

// An existing category keeps its colour, printer target and sort order whatever the file says. A
// name that comes twice in the file leads to the same row, so the products of both entries are
// joined there.
std::int64_t import_category(db::Connection& connection, const json& element,
                             const std::string& name) {
  if (const std::optional<std::int64_t> found =
          connection.query_optional_int64("SELECT id FROM categories WHERE name = ?1", name)) {
    return *found;
  }
  const std::string target = modules::read_str(element, "printer_target");
  // Compared exactly, so "kitchen" or an unknown target is stored as NONE. The view refers to
  // literals, not to target.
  const std::string_view printer_target =
      target == "KITCHEN" ? "KITCHEN" : (target == "BAR" ? "BAR" : "NONE");
  connection.execute(
      "INSERT INTO categories (name, color_hex, printer_target, sort_order)\n"
      "VALUES (?1, ?2, ?3, ?4)",
      name, modules::read_str(element, "color_hex"), printer_target,
      modules::read_int(element, "sort_order"));
  return connection.last_insert_rowid();
}

// A code of the file is taken only while no other product holds it; otherwise, and for an
// empty one, the product keeps what it has.
void import_codes(db::Connection& connection, const json& element, std::int64_t product_id) {
  const std::string barcode = modules::read_str(element, "barcode");
  if (!barcode.empty() &&
      connection.query_int64("SELECT COUNT(*) FROM products WHERE barcode = ?1 AND id != ?2",
                             barcode, product_id) == 0) {
    connection.execute("UPDATE products SET barcode = ?1 WHERE id = ?2", barcode, product_id);
  }
  const std::string scale_code = modules::read_str(element, "scale_code");
  if (!scale_code.empty() &&
      connection.query_int64("SELECT COUNT(*) FROM products WHERE scale_code = ?1 AND id != ?2",
                             scale_code, product_id) == 0) {
    connection.execute("UPDATE products SET scale_code = ?1 WHERE id = ?2", scale_code, product_id);
  }
}

// Replaces the whole set instead of matching portions by name: the old rows are deleted first, and
// a product whose entry has no portions list ends up with none.
void import_portions(db::Connection& connection, const json& element, std::int64_t product_id) {
  connection.execute("DELETE FROM portions WHERE product_id = ?1", product_id);
  std::int64_t position = 0;
  for (const json& portion : list_member(element, "portions")) {
    // A negative price becomes 0 and the portion stays, whereas import_document skips a product
    // whose own price is negative.
    const std::int64_t price = std::max<std::int64_t>(modules::read_int(portion, "price_kurus"), 0);
    const json* pct = member(portion, "stock_pct");
    const std::optional<std::int64_t> given = pct != nullptr ? db::json_int64(*pct) : std::nullopt;
    // A given value is kept within 1 to 1000: 0 becomes 1 and 5000 becomes 1000.
    const std::int64_t stock_pct =
        given ? std::clamp(*given, kMinStockPct, kMaxStockPct) : kImportedStockPct;
    connection.execute(
        "INSERT INTO portions (product_id, name, price_kurus, stock_pct, sort_order)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        product_id, modules::read_str(portion, "name"), price, stock_pct, position++);
  }
}

void import_channel_prices(db::Connection& connection, const json& element,
                           std::int64_t product_id) {
  // As with portions, the file's list replaces the old one, so a channel it leaves out loses its
  // price here.
  connection.execute("DELETE FROM channel_prices WHERE product_id = ?1", product_id);
  for (const json& entry : list_member(element, "channel_prices")) {
    const json* channel = member(entry, "channel");
    if (channel == nullptr || !channel->is_string()) continue;
    const std::string& name = channel->get_ref<const std::string&>();
    if (std::find(kPriceChannels.begin(), kPriceChannels.end(), name) == kPriceChannels.end()) {
      continue;
    }
    const std::int64_t price = std::max<std::int64_t>(modules::read_int(entry, "price_kurus"), 0);
    connection.execute(
        "INSERT INTO channel_prices (product_id, channel, price_kurus) VALUES (?1, ?2, ?3)",
        product_id, name, price);
  }
}

// updated counts matched entries, changed or not, so a product listed twice in its category counts
// as updated the second time. hidden counts only products that were still active when the hiding
// began.
struct ImportCounts {
  std::int64_t added = 0;
  std::int64_t updated = 0;
  std::int64_t hidden = 0;
};

// Merges the document in file order. It starts no transaction, so the caller must hold one open,
// or a failure halfway would leave part of the menu imported. An unusable entry is skipped without
// an error and shows up in no count.
json import_document(db::Connection& connection, const json& document, bool hide_missing,
                     std::optional<std::int64_t> staff_id) {
  ImportCounts counts;
  std::unordered_set<std::int64_t> imported;
  for (const json& category : list_member(document, "categories")) {
    const std::string category_name = trimmed_text(category, "name");
    if (category_name.empty()) continue;
    const std::int64_t category_id = import_category(connection, category, category_name);

    for (const json& element : list_member(category, "products")) {
      const std::string name = trimmed_text(element, "name");
      const std::int64_t price = modules::read_int(element, "price_kurus");
      const std::int64_t vat_rate = modules::read_int(element, "vat_rate");
      // A skipped product leaves its existing row as it is, yet is missing from imported, so
      // hide_missing can hide it. The VAT rate may be 0 to 100, both included.
      if (name.empty() || price < 0 || vat_rate < 0 || vat_rate > kMaxVatRate) continue;
      const std::int64_t is_active = stored_flag(element, "is_active", 1);

      std::int64_t product_id = 0;
      // The name counts only within its category: a product that the other branch moved to another
      // category is not found there and is added as a new one.
      if (const std::optional<std::int64_t> found = connection.query_optional_int64(
              "SELECT id FROM products WHERE name = ?1 AND category_id = ?2", name, category_id)) {
        product_id = *found;
        connection.execute(
            "UPDATE products SET price_kurus = ?1, vat_rate = ?2, is_active = ?3 WHERE id = ?4",
            price, vat_rate, is_active, product_id);
        ++counts.updated;
      } else {
        connection.execute(
            "INSERT INTO products (category_id, name, price_kurus, vat_rate, is_active)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            category_id, name, price, vat_rate, is_active);
        product_id = connection.last_insert_rowid();
        ++counts.added;
      }
      imported.insert(product_id);

      const json* calories = member(element, "calories");
      connection.execute(
          "UPDATE products SET description = ?1, allergens = ?2, calories = ?3, is_weighed = ?4\n"
          "WHERE id = ?5",
          modules::read_str(element, "description"), modules::read_str(element, "allergens"),
          calories != nullptr ? db::json_int64(*calories) : std::nullopt,
          stored_flag(element, "is_weighed", 0), product_id);
      // These three need the product's id, so they come after the insert or update.
      import_codes(connection, element, product_id);
      import_portions(connection, element, product_id);
      import_channel_prices(connection, element, product_id);
    }
  }

  // A file without a single usable product hides nothing; otherwise an empty or mistyped list
  // would switch off the whole catalogue.
  if (hide_missing && !imported.empty()) {
    // Ids are gathered first and changed afterwards, because updating is_active while the select
    // on it is still running could affect which rows it returns.
    std::vector<std::int64_t> to_hide;
    connection.for_each_row("SELECT id FROM products WHERE is_active = 1",
                            [&](const db::Statement& row) {
                              const std::int64_t id = row.int64(0);
                              if (!imported.contains(id)) to_hide.push_back(id);
                            });
    for (std::int64_t id : to_hide) {
      connection.execute("UPDATE products SET is_active = 0 WHERE id = ?1", id);
      ++counts.hidden;
    }
  }

  const json details = {{"added", counts.added},
                        {"from", member_or_null(document, "branch")},
                        {"hidden", counts.hidden},
                        {"updated", counts.updated}};
  // Written in the same transaction as the import, so the two are kept or undone together. details
  // also holds the publishing branch as the file gives it, in whatever shape.
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      audit::kMenuImported, audit::kEntityMenu, 0, db::json_text(details), db::now_unix_seconds(),
      staff_id);
  return json{{"added", counts.added}, {"hidden", counts.hidden}, {"updated", counts.updated}};
}

// The setting branch_folder, read after the admin check in one short lock.
std::string admin_branch_folder(db::Database& database, const modules::ActionContext& ctx) {
  // The lock is gone when this returns, so the caller may use the folder for as long as it takes.
  return database.with_lock([&ctx](db::Connection& connection) {
    staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
    return settings::get_value(connection, settings::kBranchFolder);
  });
}

}  // namespace

json publish_menu(db::Database& database, const modules::ActionContext& ctx) {
  const fs::path folder(admin_branch_folder(database, ctx));
  // With the error_code form a folder that is missing or cannot be reached gives false instead of
  // an exception, and the answer is the same as for no folder set.
  std::error_code ignored;
  if (folder.empty() || !fs::is_directory(folder, ignored)) {
    throw db::refused_error(kChooseFolder);
  }
  // One read transaction, so that the file shows one moment of the catalogue.
  const json document = database.with_lock([](db::Connection& connection) {
    db::ReadScope scope(connection);
    json built = build_menu_document(connection);
    scope.commit();
    return built;
  });
  const fs::path path = folder / kMenuFileName;
  write_menu_file(folder, db::json_text(document));
  return json{{"branch", document.at("branch")}, {"path", path.string()}};
}

json menu_source(db::Database& database, const modules::ActionContext& ctx) {
  const std::string folder = database.with_lock([&ctx](db::Connection& connection) {
    // Any member may ask, not only an admin, but someone must be logged in.
    if (!ctx.staff_id) throw db::pin_error(staff::kLoginFirst);
    staff::resolve_actor(connection, ctx.staff_id);
    return settings::get_value(connection, settings::kBranchFolder);
  });
  if (folder.empty()) return nullptr;
  const fs::path file = fs::path(folder) / kMenuFileName;
  std::error_code ignored;
  // No file yet is a normal answer. One that is there but cannot be read or is damaged raises an
  // error from the next line.
  if (!fs::is_regular_file(file, ignored)) return nullptr;
  const json document = parse_menu_text(read_menu_text(file));
  return json{{"branch", member_or_null(document, "branch")},
              {"published_at", member_or_null(document, "published_at")}};
}

json import_menu(db::Database& database, const modules::ActionContext& ctx) {
  const std::string folder = admin_branch_folder(database, ctx);
  if (folder.empty()) throw db::file_error(kUnreadable);
  // Read and parsed in full before the write transaction begins, so a damaged file changes nothing
  // in the tables.
  const json document = parse_menu_text(read_menu_text(fs::path(folder) / kMenuFileName));
  const bool hide_missing = modules::arg_flag(ctx, "hide_missing");
  return database.with_lock([&](db::Connection& connection) {
    db::WriteScope scope(connection);
    // The member is checked again: reading the file may have taken long enough for him to be
    // deactivated or demoted.
    staff::require_admin(connection, ctx.staff_id, settings::kAdminOnly);
    json result = import_document(connection, document, hide_missing, ctx.staff_id);
    // Reached only when the whole import went through; an exception on the way skips it.
    scope.commit();
    return result;
  });
}

}  // namespace zelvorin::menu
