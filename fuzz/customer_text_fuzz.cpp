// The text rules of the customers on any bytes: the phone number, the gift-card code, the folding
// for name search and the birthday's month and day. None may crash on any input (ill-formed UTF-8
// included); a phone number and a gift-card code are their one form (normalising again changes
// nothing) made only of what the rules keep.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "customers/customer_text.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace zelvorin;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || is_digit(c); }
bool is_ascii_alnum(char c) { return is_upper_or_digit(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::size_t digits = 0;
  std::size_t alnum = 0;
  for (const char c : text) {
    if (is_digit(c)) ++digits;
    if (is_ascii_alnum(c)) ++alnum;
  }

  const std::string phone = customers::normalize_phone(text);
  for (const char c : phone) {
    if (!is_digit(c)) fuzzing::broken("a phone number with something other than digits");
  }
  // At most the country code or the trunk zero goes.
  if (phone.size() != digits && phone.size() + 1 != digits && phone.size() + 2 != digits) {
    fuzzing::broken("a phone number that lost more than its prefix");
  }
  if (customers::normalize_phone(phone) != phone) fuzzing::broken("a phone number of two forms");

  const std::string code = customers::normalize_gift_code(text);
  for (const char c : code) {
    if (!is_upper_or_digit(c)) fuzzing::broken("a gift-card code with another character");
  }
  if (code.size() != alnum) fuzzing::broken("a gift-card code that lost a letter or digit");
  if (customers::normalize_gift_code(code) != code)
    fuzzing::broken("a gift-card code of two forms");

  (void)customers::fold_search_text(text);
  if (customers::valid_birth_date(text) && (text.size() < 5 || text[2] != '-')) {
    fuzzing::broken("a birthday that is not two parts of two characters");
  }
  return 0;
}
