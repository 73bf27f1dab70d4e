/*
 * Converts UTF-8 text into single printer bytes and frames them as a complete job. job_stream
 * passes the text through printer_encode, which decodes it and asks printer_char for each
 * character's byte, then puts the fixed start and end sequences around the result. Characters
 * without a byte become a question mark, so encoding never rejects a text.
 */
#include "orders/print/print_escpos.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zelvorin::print {
namespace {

// The characters above ASCII that code page 857 holds and our texts use, with their bytes.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 25> kCodePage857{{
    {U'\u00B7', 0xFA}, {U'\u00C4', 0x8E}, {U'\u00C5', 0x8F}, {U'\u00C7', 0x80}, {U'\u00D6', 0x99},
    {U'\u00DC', 0x9A}, {U'\u00E0', 0x85}, {U'\u00E2', 0x83}, {U'\u00E4', 0x84}, {U'\u00E7', 0x87},
    {U'\u00E8', 0x8A}, {U'\u00E9', 0x82}, {U'\u00EA', 0x88}, {U'\u00EB', 0x89}, {U'\u00EE', 0x8C},
    {U'\u00EF', 0x8B}, {U'\u00F6', 0x94}, {U'\u00FC', 0x81}, {U'\u00FF', 0xED}, {U'\u011E', 0xA6},
    {U'\u011F', 0xA7}, {U'\u0130', 0x98}, {U'\u0131', 0x8D}, {U'\u015E', 0x9E}, {U'\u015F', 0x9F},
}};

constexpr std::uint8_t kUnknown = '?';
constexpr std::array<std::uint8_t, 5> kStart{0x1B, 0x40, 0x1B, 0x74, 0x0D};
constexpr std::array<std::uint8_t, 6> kEnd{0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x00};

}  // namespace

std::uint8_t printer_char(char32_t character) {
  // ASCII passes through unchanged, including the line feeds that separate the document's lines.
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  const auto* found = std::find_if(kCodePage857.begin(), kCodePage857.end(),
                                   [&](const auto& entry) { return entry.first == character; });
  return found == kCodePage857.end() ? kUnknown : found->second;
}

std::vector<std::uint8_t> printer_encode(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Enough for any text, since a character takes at least one UTF-8 byte and yields exactly one
  // output byte.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    // U8_NEXT moves i past the whole sequence and sets c negative when it is ill-formed. "Çay" is
    // four bytes, and its first step consumes two of them and emits 0x80, so three bytes come out.
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? kUnknown : printer_char(static_cast<char32_t>(c)));
  }
  return out;
}

std::vector<std::uint8_t> job_stream(std::string_view text) {
  const std::vector<std::uint8_t> encoded = printer_encode(text);
  std::vector<std::uint8_t> out;
  out.reserve(kStart.size() + encoded.size() + kEnd.size());
  out.insert(out.end(), kStart.begin(), kStart.end());
  out.insert(out.end(), encoded.begin(), encoded.end());
  out.insert(out.end(), kEnd.begin(), kEnd.end());
  return out;
}

}  // namespace zelvorin::print
