#pragma once
// Small UTF-8 text rules shared by every area: trimming Unicode white space and counting
// characters (Unicode scalar values, not bytes) for the length limits of names and notes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvorin::db {

// Joins the parts of a name: zone and table, place and course, set menu and its options, product
// and portion.
inline constexpr std::string_view kNameJoiner = " \u00b7 ";

// The text without Unicode white space (ICU's u_isUWhiteSpace) at either end. An ill-formed byte
// is never white space.
std::string_view trim_unicode_space(std::string_view text);

// The number of Unicode scalar values; an ill-formed sequence counts as one.
std::size_t count_characters(std::string_view text);

// The text up to its first `max_chars` characters, counted as count_characters counts them, so a
// cut never splits a character's bytes.
std::string_view first_characters(std::string_view text, std::size_t max_chars);

// True when the text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// True when every byte is an ASCII digit (also for the empty text).
bool all_ascii_digits(std::string_view text);

// The ASCII digits of the text in their order; everything else a scanner or a hand sends drops.
std::string digits_of(std::string_view text);

// An amount of kuruş as the program writes money in texts and files: lira, a comma and two
// digits ("12,05", "-0,50"); the most negative amount too.
std::string money_text(std::int64_t kurus);

}  // namespace zelvorin::db
