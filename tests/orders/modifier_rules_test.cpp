// The modifier rules of an order line and the group list of a category, on a fresh database with a
// category of its own: a required single-choice size group, an optional multiple-choice extras
// group with one inactive option, a required group whose only option is inactive, and a group
// offered only by another category.

#include "orders/modifier_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Fills a fresh database through SQL inserts and then calls validate_line_modifiers and
// get_modifiers_for_category on it, comparing results, refusal kinds and refusal texts. SetUp
// works from the outside in, because a group needs its category ids for the link rows and an
// option needs its group id. The ids land in the fixture's fields, which the tests use both as
// input and as expected values. The order of the inserts matters too: the list test expects groups
// and options in the order in which SetUp created them.
class ModifierRulesTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    category_ = category("Deneme");
    other_category_ = category("Başka");
    size_ = group("Boy", false, true, {category_});
    small_ = modifier(size_, "Küçük", 0);
    large_ = modifier(size_, "Büyük", 500);
    extras_ = group("Ekstra", true, false, {category_});
    shot_ = modifier(extras_, "Shot", 300);
    syrup_ = modifier(extras_, "Şurup", 200);
    cream_ = modifier(extras_, "Krema", 150, false);
    dead_required_ = group("Kapalı", false, true, {category_});
    modifier(dead_required_, "Kapalı seçenek", 0, false);
    foreign_group_ = group("Yabancı", false, false, {other_category_});
    foreign_ = modifier(foreign_group_, "Yabancı seçenek", 0);
    // This option breaks two rules at once, being foreign and inactive, so the text of its refusal
    // shows which rule is looked at first.
    foreign_inactive_ = modifier(foreign_group_, "Yabancı kapalı", 0, false);
  }

  std::int64_t category(const char* name) { return cafe().category(name, db::PrinterTarget::None); }
  // Writes the group row and then one link row for each category given. With an empty category
  // list the group would exist but no category would offer it.
  std::int64_t group(const char* name, bool multiple, bool required,
                     const std::vector<std::int64_t>& categories) {
    conn().execute(
        "INSERT INTO modifier_groups (name, is_multiple_choice, is_required) VALUES (?1, ?2, ?3)",
        name, multiple, required);
    // Read before the link rows are written, since a later insert on the same connection can
    // change last_insert_rowid.
    const std::int64_t id = conn().last_insert_rowid();
    for (const std::int64_t category_id : categories) {
      conn().execute(
          "INSERT INTO category_modifier_groups (category_id, modifier_group_id) VALUES (?1, ?2)",
          category_id, id);
    }
    return id;
  }
  std::int64_t modifier(std::int64_t group_id, const char* name, std::int64_t delta,
                        bool active = true) {
    conn().execute(
        "INSERT INTO modifiers (group_id, name, price_delta_kurus, is_active) "
        "VALUES (?1, ?2, ?3, ?4)",
        group_id, name, delta, active);
    return conn().last_insert_rowid();
  }

  std::int64_t category_ = 0, other_category_ = 0;
  std::int64_t size_ = 0, small_ = 0, large_ = 0;
  std::int64_t extras_ = 0, shot_ = 0, syrup_ = 0, cream_ = 0;
  std::int64_t dead_required_ = 0;
  std::int64_t foreign_group_ = 0, foreign_ = 0, foreign_inactive_ = 0;
};

TEST_F(ModifierRulesTest, RefusalsComeInTheOrderOfTheRules) {
  // An id that no insert of the fixture reaches.
  const std::int64_t missing = 999999;
  struct Case {
    const char* what;
    std::vector<std::int64_t> ids;
    ErrorKind kind;
    const char* message;
  };
  // Together the cases fix the sequence: duplicates first, then each id in the order given, and
  // the required groups last. For example, {foreign_inactive_} also lacks a size, yet the refusal
  // is about the category link.
  const std::vector<Case> cases = {
      {"nothing chosen, size required", {}, ErrorKind::RuleRefused, "zorunlu varyant seçilmedi"},
      {"only extras, size required", {shot_}, ErrorKind::RuleRefused, "zorunlu varyant seçilmedi"},
      {"same id twice",
       {small_, shot_, small_},
       ErrorKind::InvalidInput,
       "aynı varyant iki kez seçildi"},
      {"an unknown id twice is still twice",
       {missing, missing},
       ErrorKind::InvalidInput,
       "aynı varyant iki kez seçildi"},
      {"unknown id", {small_, missing}, ErrorKind::NotFound, "varyant bulunamadı"},
      {"group of another category",
       {small_, foreign_},
       ErrorKind::RuleRefused,
       "varyant bu kategoriye ait değil"},
      {"inactive and foreign: the link is checked first",
       {foreign_inactive_},
       ErrorKind::RuleRefused,
       "varyant bu kategoriye ait değil"},
      {"inactive option", {small_, cream_}, ErrorKind::RuleRefused, "varyant satışta değil"},
      {"ids checked in the order given",
       {cream_, missing},
       ErrorKind::RuleRefused,
       "varyant satışta değil"},
      {"two of a single-choice group",
       {small_, large_},
       ErrorKind::RuleRefused,
       "bu gruptan tek seçim yapılabilir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DB_ERROR(ops::validate_line_modifiers(conn(), category_, c.ids), c.kind, c.message);
  }
}

TEST_F(ModifierRulesTest, AcceptedModifiersKeepTheOrderGivenWithNameAndPrice) {
  // By id the order would be large, shot, syrup, so a result sorted by id or by group fails here.
  // No option of the required group with the inactive choice is picked, and the line is still
  // accepted.
  const auto chosen = ops::validate_line_modifiers(conn(), category_, {syrup_, large_, shot_});
  // ASSERT stops the test before the indexing below could run past the end.
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0].modifier_id, syrup_);
  EXPECT_EQ(chosen[0].name, "Şurup");
  EXPECT_EQ(chosen[0].price_delta_kurus, 200);
  EXPECT_EQ(chosen[1].modifier_id, large_);
  EXPECT_EQ(chosen[1].price_delta_kurus, 500);
  EXPECT_EQ(chosen[2].modifier_id, shot_);
}

TEST_F(ModifierRulesTest, RequiredGroupCountsOnlyWhileItHasAnActiveOption) {
  // The size group's options all go inactive: an empty choice is then valid, while the group whose
  // only option was always inactive never blocked anything.
  conn().execute("UPDATE modifiers SET is_active = 0 WHERE group_id = ?1", size_);
  EXPECT_TRUE(ops::validate_line_modifiers(conn(), category_, {}).empty());
  // A category offering nothing accepts only the empty list.
  EXPECT_TRUE(ops::validate_line_modifiers(conn(), other_category_, {}).empty());
  // The extra shot is active and exists, so the missing link to this category is what refuses it.
  EXPECT_DB_ERROR(ops::validate_line_modifiers(conn(), other_category_, {shot_}),
                  ErrorKind::RuleRefused, "varyant bu kategoriye ait değil");
}

TEST_F(ModifierRulesTest, CategoryListsItsGroupsWithActiveOptionsOnly) {
  const auto groups = ops::get_modifiers_for_category(conn(), category_);
  // Checked right after the call, to show that reading the list leaves no transaction open on the
  // connection.
  EXPECT_FALSE(conn().in_transaction());
  ASSERT_EQ(groups.size(), 2u);  // the group with only an inactive option is left out
  EXPECT_EQ(groups[0].id, size_);
  EXPECT_EQ(groups[0].name, "Boy");
  EXPECT_FALSE(groups[0].is_multiple_choice);
  EXPECT_TRUE(groups[0].is_required);
  ASSERT_EQ(groups[0].modifiers.size(), 2u);
  EXPECT_EQ(groups[0].modifiers[0].id, small_);
  EXPECT_EQ(groups[0].modifiers[1].id, large_);
  EXPECT_EQ(groups[0].modifiers[1].group_id, size_);
  EXPECT_EQ(groups[0].modifiers[1].name, "Büyük");
  EXPECT_EQ(groups[0].modifiers[1].price_delta_kurus, 500);
  EXPECT_EQ(groups[1].id, extras_);
  EXPECT_TRUE(groups[1].is_multiple_choice);
  EXPECT_FALSE(groups[1].is_required);
  ASSERT_EQ(groups[1].modifiers.size(), 2u);  // the inactive cream is not offered
  EXPECT_EQ(groups[1].modifiers[0].id, shot_);
  EXPECT_EQ(groups[1].modifiers[1].id, syrup_);
}

// An existing category without groups answers with an empty list, while an id without a category
// throws NotFound, so a caller can tell the two apart.
TEST_F(ModifierRulesTest, CategoryWithoutGroupsOrUnknown) {
  const std::int64_t bare = category("Boş");
  EXPECT_TRUE(ops::get_modifiers_for_category(conn(), bare).empty());
  EXPECT_DB_ERROR(ops::get_modifiers_for_category(conn(), 999999), ErrorKind::NotFound,
                  "kategori bulunamadı");
  // The same holds after the throw: the refusal must not leave a transaction behind.
  EXPECT_FALSE(conn().in_transaction());
}

}  // namespace
}  // namespace zelvorin
