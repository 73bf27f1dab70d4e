// The text rules of the customers module: the phone forms that must meet in one number, the
// search folding of the Turkish i's, the month-day birthday and the gift-card code form.

#include "customers/customer_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelvorin {
namespace {

TEST(NormalizePhone, FormsOfOneNumberMeetAndOthersStayAsTyped) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"0 (532) 123 45 67", "5321234567"},
      {"+90 532 123 45 67", "5321234567"},
      {"5321234567", "5321234567"},
      {"90-532-123-4567", "5321234567"},
      // Too short for the trunk rule: the leading 0 stays.
      {"0123456", "0123456"},
      // 13 digits beginning with 90 are no country code.
      {"9053212345678", "9053212345678"},
      // 12 digits that do not begin with 90, and 11 that do not begin with 0, stay.
      {"805321234567", "805321234567"},
      {"15321234567", "15321234567"},
      // 12 digits "900..." lose the country code only; the trunk rule is not tried after it.
      {"900532123456", "0532123456"},
      // Letters and other scripts' digits are dropped.
      {"tel: 0532-123-4567 ", "5321234567"},
      {"\u0660\u0661\u0662 0532 123 45 67", "5321234567"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(customers::normalize_phone(c.typed), c.stored);
  }
}

TEST(FoldSearchText, TheIsMeetAndOtherLettersLowerByUnicode) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      // Winter in capitals, capitalised and in lower case: dotted and dotless i meet.
      {"KIŞ", "kiş"},
      {"Kış", "kiş"},
      {"kış", "kiş"},
      {"İSTANBUL", "istanbul"},
      {"ıi", "ii"},
      // ş, ç, ğ, ö, ü fold to their own lower case, never to ASCII.
      {"ŞÇĞÖÜ", "şçğöü"},
      {"şeker", "şeker"},
      // Letters of other scripts, and characters without a lower case.
      {"ΣΟΦΊΑ", "σοφία"},
      {"Ärger 42-!", "ärger 42-!"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(customers::fold_search_text(c.text), c.folded);
  }
  // An ill-formed byte is kept as it is.
  EXPECT_EQ(customers::fold_search_text(std::string("A\xff", 2)), std::string("a\xff", 2));
  // A name written with s for ş is not the same name.
  EXPECT_EQ(customers::fold_search_text("KIS").find(customers::fold_search_text("kış")),
            std::string::npos);
}

TEST(ValidBirthDate, MonthAndDayAsTwoCharactersEach) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"04-23", true}, {"02-31", true},  {"12-01", true},   {"01-31", true},   {"+4-+3", true},
      {"4-23", false}, {"13-01", false}, {"00-10", false},  {"04-00", false},  {"04-32", false},
      {"04-2", false}, {"0423", false},  {"04-23-", false}, {"-04-23", false}, {"a4-23", false},
      {"04-+", false}, {"+-23", false},  {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(customers::valid_birth_date(c.text), c.valid);
  }
}

TEST(NormalizeGiftCode, KeepsAsciiLettersAndDigitsInCapitals) {
  struct Case {
    const char* typed;
    const char* code;
  };
  const Case cases[] = {
      {"abcd-efgh 2345", "ABCDEFGH2345"},
      {"ABCD2345", "ABCD2345"},
      {"(.)", ""},
      // Non-ASCII letters are dropped, never changed into ASCII.
      {"ışİğ9", "9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(customers::normalize_gift_code(c.typed), c.code);
  }
}

}  // namespace
}  // namespace zelvorin
