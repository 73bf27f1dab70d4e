// The cut of a text at a number of characters, which the cash moves of supplier payments use to
// name a supplier without splitting a character's bytes.

#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvorin {
namespace {

TEST(FirstCharactersTest, CutsByCharactersNeverInsideOne) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Toptancı", 50, "Toptancı"},                              // shorter than the limit: whole
      {"Şişe Şirketi", 4, "Şişe"},                               // two-byte letters count once each
      {"Çay", 0, ""},                                            // nothing kept
      {"", 5, ""},                                               // an empty text stays empty
      {std::string("a\xE2\x82\xAC") + "b", 2, "a\xE2\x82\xAC"},  // a three-byte euro sign
      {"\xF0\x9F\x8D\xB5x", 1, "\xF0\x9F\x8D\xB5"},              // a four-byte one too
      {"\xFF\xFEz", 2, "\xFF\xFE"},  // each ill-formed byte counts as one, as counted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(db::first_characters(c.text, c.max_chars)), c.expected)
        << c.text << " / " << c.max_chars;
    EXPECT_LE(db::count_characters(db::first_characters(c.text, c.max_chars)), c.max_chars);
  }
}

}  // namespace
}  // namespace zelvorin
