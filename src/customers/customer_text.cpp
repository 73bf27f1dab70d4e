// The text rules of the customers module; see customer_text.hpp.

#include "customers/customer_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/text.hpp"

namespace zelvorin::customers {
namespace {

constexpr UChar32 kCapitalI = 0x49;
constexpr UChar32 kCapitalDottedI = 0x130;
constexpr UChar32 kSmallDotlessI = 0x131;

// The first code point of the full lower-case mapping of one code point with the root rules, or
// the code point itself when ICU cannot map it.
UChar32 first_of_lower_mapping(UChar32 c) {
  UChar source[U16_MAX_LENGTH];
  std::int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, c);
  // No full mapping is longer than three code points; this leaves room for all of them.
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
  if (U_FAILURE(status) || length < 1) return c;
  UChar32 first = 0;
  std::int32_t at = 0;
  U16_NEXT(lowered, at, length, first);
  return first;
}

// "+" and one digit, or two digits: the two characters of one part of a birthday, as a number.
bool read_two_characters(std::string_view part, int& value) {
  if (part.size() != 2) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(part[1])) return false;
  if (part[0] == '+') {
    value = part[1] - '0';
    return true;
  }
  if (!digit(part[0])) return false;
  value = (part[0] - '0') * 10 + (part[1] - '0');
  return true;
}

}  // namespace

std::string normalize_phone(std::string_view text) {
  std::string digits = db::digits_of(text);
  if (digits.size() == 12 && digits.starts_with("90")) return digits.substr(2);
  if (digits.size() == 11 && digits.front() == '0') return digits.substr(1);
  return digits;
}

std::string fold_search_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string folded;
  folded.reserve(text.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      folded.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      continue;
    }
    if (c == kCapitalI || c == kCapitalDottedI || c == kSmallDotlessI) {
      folded += 'i';
      continue;
    }
    const UChar32 lower = c < 0x80 ? u_tolower(c) : first_of_lower_mapping(c);
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t written = 0;
    U8_APPEND_UNSAFE(encoded, written, lower);
    folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
  return folded;
}

bool valid_birth_date(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view month_part = text.substr(0, dash);
  const std::string_view day_part = text.substr(dash + 1);
  if (day_part.find('-') != std::string_view::npos) return false;
  int month = 0;
  int day = 0;
  if (!read_two_characters(month_part, month) || !read_two_characters(day_part, day)) return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string normalize_gift_code(std::string_view text) {
  std::string code;
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      code += c;
    } else if (c >= 'a' && c <= 'z') {
      code += static_cast<char>(c - 'a' + 'A');
    }
  }
  return code;
}

}  // namespace zelvorin::customers
