/*
 * Walks UTF-8 with ICU's decoding macros to trim, count, cut and validate text, and handles digits
 * and money amounts with plain ASCII. Counting and cutting advance by the same macro, so their
 * results agree. The functions share no state; a returned view points into the caller's bytes,
 * which must outlive it.
 */
#include "core/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace zelvorin::db {
namespace {

// Decodes the code point at `offset` forwards, or the one ending at `offset` backwards; `next` is
// where decoding stopped. An ill-formed byte decodes as a negative value, which is no space.
bool is_space_at(std::string_view text, std::int32_t offset, bool backwards, std::int32_t& next) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  std::int32_t i = offset;
  if (backwards) {
    // Reads before i, so offset must be above 0 here and below length going forwards; the trimming
    // loops check begin < end first.
    U8_PREV(bytes, 0, i, c);
  } else {
    U8_NEXT(bytes, i, length, c);
  }
  next = i;
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::int32_t begin = 0;
  auto end = static_cast<std::int32_t>(text.size());
  std::int32_t next = 0;
  while (begin < end && is_space_at(text, begin, false, next)) begin = next;
  while (end > begin && is_space_at(text, end, true, next)) end = next;
  // For all-space text begin has reached end, so the view is empty.
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::size_t count_characters(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t count = 0;
  for (std::int32_t i = 0; i < length; ++count) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
  }
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t max_chars) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t end = 0;
  // With "aşk" and a maximum of 2, end goes 0, 1, 3, because ş takes two bytes.
  for (std::size_t count = 0; end < length && count < max_chars; ++count) {
    UChar32 c = 0;
    U8_NEXT(bytes, end, length, c);
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

bool is_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // Zero is a valid code point, so an embedded NUL byte passes.
    if (c < 0) return false;
  }
  return true;
}

std::string digits_of(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

std::string money_text(std::int64_t kurus) {
  const bool negative = kurus < 0;
  // Negated as unsigned, because the lowest int64 has no positive counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(kurus) : static_cast<std::uint64_t>(kurus);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += ',';
  const std::uint64_t rest = magnitude % 100;
  // 1205 leaves a rest of 5, which needs the zero to give "12,05" instead of "12,5".
  if (rest < 10) text += '0';
  text += std::to_string(rest);
  return text;
}

bool all_ascii_digits(std::string_view text) {
  // An empty text skips the loop, so a caller that needs a digit must check for emptiness itself.
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace zelvorin::db
