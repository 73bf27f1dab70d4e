#pragma once
// The public menu: what guests see on a table's QR page and at the self-order kiosk. The
// categories that have an active product, each with its active products (their portions, photo
// and sold-out flags) and its modifier groups, in one of the translation languages when one is
// asked for, and the languages for which any translation exists.
//
// Runs on the caller's connection inside the caller's lock; it reads only. The guest pages add
// their own keys next to `categories` and `languages`.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/connection.hpp"

namespace zelvorin::menu {

// Whether the menu is the kiosk's, whose prices are the takeaway channel prices where set.
enum class Takeaway { No, Yes };

// {categories, languages}. `lang` translates only when it is exactly "en", "de", "ru" or "ar";
// a translated text replaces the stored one only when it is not empty. Fails with a database
// error, except that a failing count of a language only leaves that language out.
nlohmann::json export_menu(db::Connection& connection, std::string_view lang, Takeaway takeaway);

}  // namespace zelvorin::menu
