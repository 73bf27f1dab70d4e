#pragma once
// The text rules of the customers module: the one form of a phone number, the folding that makes
// a name search blind to case and to dotted or dotless i, the month-day form of a birthday and
// the one form of a gift-card code. Pure functions of their argument, safe from any thread; the
// delivery, call and reservation areas reuse the phone rule.

#include <string>
#include <string_view>

namespace zelvorin::customers {

// The ASCII digits of the text in order; exactly 12 of them beginning with "90" lose the country
// code, otherwise exactly 11 beginning with "0" lose the trunk zero. Nothing else changes.
std::string normalize_phone(std::string_view text);

// Character by character: "I", "İ" and "ı" become "i"; every other character becomes the first
// character of its Unicode lower-case mapping (root rules), or stays as it is without one. An
// ill-formed byte is kept as it is.
std::string fold_search_text(std::string_view text);

// Month and day as "MM-DD": exactly two parts split at "-", each of two characters that read as
// an unsigned decimal number (two digits, or "+" and one digit), the month 1 to 12 and the day 1
// to 31. The day is not checked against the month.
bool valid_birth_date(std::string_view text);

// The ASCII letters and digits of the text in order, letters in upper case; everything else
// (non-ASCII letters included) is dropped.
std::string normalize_gift_code(std::string_view text);

}  // namespace zelvorin::customers
