// The base64 reader of the product photos on any text. It refuses exactly the texts with a
// character outside the alphabet and "="; what it takes gives as many bytes as its characters
// hold whole; it agrees with libsodium's strict reader wherever that one takes the text; and the
// bytes of any input, written by libsodium, read back as those bytes.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/menu_images.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace zelvorin;

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) zelvorin::fuzzing::broken("libsodium does not start");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string letters;
  bool foreign = false;
  for (const char c : text) {
    if (in_alphabet(c))
      letters.push_back(c);
    else if (c != '=')
      foreign = true;
  }

  const std::optional<std::string> decoded = menu::decode_base64(text);
  if (decoded.has_value() == foreign)
    fuzzing::broken("refused a text of the alphabet or took another");
  if (decoded) {
    if (decoded->size() != letters.size() * 6 / 8) fuzzing::broken("a wrong number of bytes");
    std::string strict(letters.size(), '\0');
    std::size_t strict_size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(strict.data()), strict.size(),
                          letters.data(), letters.size(), nullptr, &strict_size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0) {
      strict.resize(strict_size);
      if (strict != *decoded) fuzzing::broken("disagrees with libsodium");
    }
  }

  // Any bytes, written in standard base64 with padding, read back as those bytes.
  std::string written(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(written.data(), written.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  written.resize(std::char_traits<char>::length(written.c_str()));
  const std::optional<std::string> back = menu::decode_base64(written);
  if (!back || *back != text) fuzzing::broken("written bytes do not read back");
  return 0;
}
