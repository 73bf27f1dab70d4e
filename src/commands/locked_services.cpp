#include "commands/locked_services.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "catalog/menu_images.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "settings/settings_actions.hpp"

namespace zelvorin::commands {
namespace {

// The one answer for every photo that cannot be served, whatever the reason.
constexpr std::string_view kNoImage = "fotoğraf yok";

}  // namespace

nlohmann::json get_customer_display(db::Database& database, std::string_view key) {
  return database.with_lock([key](db::Connection& connection) {
    return settings::get_customer_display(connection, key);
  });
}

std::string get_product_image(db::Database& database, std::int64_t product_id) {
  // A guest's menu page asks for every photo at once: they are read on the handle's readers.
  const std::optional<std::string> stored =
      database.with_reader([product_id](db::Connection& connection) -> std::optional<std::string> {
        auto stmt = connection.prepare(
            "SELECT image FROM products WHERE id = ?1 AND is_active = 1 AND image != ''");
        stmt.bind_all(product_id);
        if (!stmt.step()) return std::nullopt;
        return stmt.opt_text(0);
      });
  const std::size_t prefix = menu::kImagePrefix.size();
  // The base64 part must begin a character: the 24th byte may not continue a UTF-8 sequence.
  if (!stored || stored->size() < prefix ||
      (stored->size() > prefix && (static_cast<unsigned char>((*stored)[prefix]) & 0xc0) == 0x80)) {
    throw db::not_found_error(kNoImage);
  }
  std::optional<std::string> bytes = menu::decode_base64(std::string_view(*stored).substr(prefix));
  if (!bytes) throw db::not_found_error(kNoImage);
  return std::move(*bytes);
}

}  // namespace zelvorin::commands
