#pragma once
// Small UTF-8 text rules shared by every area: trimming Unicode white space and counting
// characters (Unicode scalar values, not bytes) for the length limits of names and notes.

#include <cstddef>
#include <string_view>

namespace zelvorin::db {

// The text without Unicode white space (ICU's u_isUWhiteSpace) at either end. An ill-formed byte
// is never white space.
std::string_view trim_unicode_space(std::string_view text);

// The number of Unicode scalar values; an ill-formed sequence counts as one.
std::size_t count_characters(std::string_view text);

}  // namespace zelvorin::db
