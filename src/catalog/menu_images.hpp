#pragma once
// Product photos: one JPEG per product, kept in the products table as a data URL (the prefix
// "data:image/jpeg;base64," and the JPEG in standard base64), and the base64 reader that both the
// save action and the LAN photo route decode it with.
//
// save_image runs inside the module runner's transaction; decode_base64 is a pure function that
// any thread may call.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"

namespace zelvorin::menu {

// Every stored photo begins with this prefix of 23 characters.
inline constexpr std::string_view kImagePrefix = "data:image/jpeg;base64,";
// The longest stored photo text: room for about 300 KB of JPEG.
inline constexpr std::size_t kMaxImageBytes = 400000;

// Standard base64 (RFC 4648 alphabet, "+" and "/") as the photos are written: every "=" is
// dropped wherever it stands, any other character outside the alphabet (a blank, a line break,
// "-", "_") refuses the whole text, and a last group of fewer than four characters gives the
// bytes it completely holds (two characters one byte, three two bytes, one none), its unused
// bits ignored. The bytes in a string, or nothing for a refused text.
std::optional<std::string> decode_base64(std::string_view text);

// Action `save_image` (not for waiters): stores the trimmed `image` text as the product's photo,
// or removes it for an empty text. The image is checked (prefix and size, then decoding) before
// `product_id` is read. Answers null.
nlohmann::json save_image(db::Connection& connection, const modules::ActionContext& ctx);

}  // namespace zelvorin::menu
