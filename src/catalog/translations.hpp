#pragma once
// Translations of the catalogue for the guest pages: names (and product descriptions) in the four
// languages besides the stored Turkish, kept per kind of object, its id and the language. Staff
// list and save them through the two actions below; the public menu (menu_export.hpp) puts them
// in place of the stored texts.
//
// Both actions run inside the module runner's transaction. A save writes row by row as it
// validates, so a refusal relies on the runner's rollback to take back the rows before it.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::menu {

// The languages a translation may be in, in the order the public menu lists them.
inline constexpr std::array<std::string_view, 4> kLanguages = {"en", "de", "ru", "ar"};

// The kinds of translated objects, as stored in translations.kind.
inline constexpr std::string_view kKindCategory = "CATEGORY";
inline constexpr std::string_view kKindProduct = "PRODUCT";
inline constexpr std::string_view kKindGroup = "GROUP";
inline constexpr std::string_view kKindModifier = "MODIFIER";
inline constexpr std::string_view kKindPortion = "PORTION";

// Action `translations`: for the payload's `lang`, one row per category, active product,
// modifier group, active modifier and portion, in that order: {description, kind, name, ref_id,
// source, source_description}. Fails with "lang geçersiz" for any other language.
nlohmann::json translations(db::Connection& connection, const modules::ActionContext& ctx);

// Action `save_translations` (not for waiters): stores or, when both texts are empty, deletes
// each row of `rows` for the payload's `lang`, and answers {ok: true}.
nlohmann::json save_translations(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::menu
