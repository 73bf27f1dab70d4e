#include "catalog/menu_images.hpp"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "core/error.hpp"
#include "core/payload.hpp"
#include "core/records/floor_records.hpp"
#include "core/text.hpp"
#include "staff/rights.hpp"
#include "staff/staff.hpp"

namespace zelvorin::menu {
namespace {

constexpr std::string_view kImageInvalid = "fotoğraf JPEG olmalı ve 300 KB'ı geçmemeli";
constexpr std::string_view kImageUnreadable = "fotoğraf okunamadı";

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != '=') digits.push_back(c);
  }
  // libsodium takes a byte above 127 as if it were a digit of the alphabet, so every character is
  // checked here before it decodes anything.
  if (digits.find_first_not_of(kAlphabet) != std::string::npos) return std::nullopt;
  // libsodium decodes the text, but refuses what the photos' reader accepts: a lone last
  // character and unused bits that are not zero. Both are made canonical first.
  switch (digits.size() % 4) {
    case 1:
      digits.pop_back();
      break;
    case 2:
    case 3: {
      const std::size_t value = kAlphabet.find(digits.back());
      // Two characters hold one byte and four spare bits, three hold two bytes and two.
      const std::size_t used_bits = digits.size() % 4 == 2 ? 0x30 : 0x3c;
      digits.back() = kAlphabet[value & used_bits];
      break;
    }
    default:
      break;
  }
  std::vector<unsigned char> bytes(digits.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), digits.data(), digits.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

nlohmann::json save_image(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, rights::kActionDenied);
  const std::string image(db::trim_unicode_space(modules::read_str(ctx, "image")));
  if (!image.empty()) {
    if (image.size() < kImagePrefix.size() || image.size() > kMaxImageBytes ||
        !image.starts_with(kImagePrefix)) {
      throw db::invalid_input_error(kImageInvalid);
    }
    // The bytes are only tested; what is stored is the text as given.
    if (!decode_base64(std::string_view(image).substr(kImagePrefix.size()))) {
      throw db::invalid_input_error(kImageUnreadable);
    }
  }
  const std::int64_t product_id = modules::arg_required_int(ctx, "product_id");
  if (connection.execute("UPDATE products SET image = ?1 WHERE id = ?2", image, product_id) == 0) {
    throw db::not_found_error(db::kProductNotFound);
  }
  return nullptr;
}

}  // namespace zelvorin::menu
