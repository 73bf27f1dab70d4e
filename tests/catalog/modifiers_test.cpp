// Saving modifiers and modifier groups and listing them, on a fresh database whose seeded groups
// hang on the two coffee categories. Each test makes the groups it looks at.

#include "catalog/modifiers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using modifiers::get_modifier_groups;
using modifiers::upsert_modifier;
using modifiers::upsert_modifier_group;

// Takes a string because a letter such as "ğ" is two bytes in UTF-8 and does not fit a char. Forty
// of them are 80 bytes, which tells a limit on characters from one on bytes. Zero times gives an
// empty string.
std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Calls the three operations directly with the test's connection and a staff id, without going
// through the action table. The helpers save as the cashier, who is allowed to manage modifiers,
// so only tests about rights or audit records need to name someone else. Results are checked twice
// where it matters: in the returned record and in the tables, read through ids() and count().
class ModifiersTest : public testing::WithCafeMembers<testing::DbTest> {
 protected:
  // Tests index categories_[0] and categories_[1], so fewer than two categories must stop the test
  // here; a fatal failure in SetUp keeps the test body from running. The ascending order matters
  // too: expected link lists are written as [0] before [1] and rely on it.
  void SetUp() override {
    WithCafeMembers::SetUp();
    categories_ = ids("SELECT id FROM categories ORDER BY id");
    ASSERT_GE(categories_.size(), 2u);
  }
  // Collects the first column of every row. The parameters are bound in the order given and come
  // after the row callback in the call.
  template <class... Params>
  std::vector<std::int64_t> ids(const char* sql, const Params&... params) {
    std::vector<std::int64_t> out;
    conn().for_each_row(
        sql, [&](const db::Statement& row) { out.push_back(row.int64(0)); }, params...);
    return out;
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  // Sorts by category id itself, so it shows which links exist but not the order in which they
  // were written.
  std::vector<std::int64_t> links_of(std::int64_t group_id) {
    return ids(
        "SELECT category_id FROM category_modifier_groups WHERE modifier_group_id = ?1 "
        "ORDER BY category_id",
        group_id);
  }
  // A group saved by the cashier, unlinked unless categories are given.
  db::ModifierGroupAdmin group(const char* name, bool required = false,
                               std::vector<std::int64_t> categories = {}) {
    // No id means a new group. Passing both required and categories here would be refused, since a
    // new group has no active option yet; tests that need such a group save it first, add an
    // option and then link it.
    return upsert_modifier_group(conn(), std::nullopt, name, false, required, categories, cashier_);
  }
  // Makes a new option without a price difference. The save's rules still apply, so this can be
  // refused as well, which one test below relies on.
  db::ModifierAdmin option(std::int64_t group_id, const char* name, bool active = true) {
    return upsert_modifier(conn(), std::nullopt, group_id, name, 0, active, cashier_);
  }

  // Ids of the categories the fresh database comes with, lowest first.
  std::vector<std::int64_t> categories_;
};

TEST_F(ModifiersTest, NamesAreTrimmedAndLimitedToFortyCharactersForBothSaves) {
  const std::int64_t group_id = group("Boy").id;
  // An empty stored name marks a refusal, which works because an empty name is never accepted.
  // Both saves word their refusals alike, so the case holds only the ending and the test puts
  // "varyant adı" or "grup adı" in front.
  struct Case {
    std::string name;
    std::string stored;  // empty when refused
    std::string refusal_suffix;
  };
  // Trimming covers more than ASCII blanks: the no-break space and the ideographic space go too.
  // It happens before the length check: the third name is 44 characters as given, with two on
  // either side of the forty letters, and passes because 40 remain. With 41 letters nothing can be
  // trimmed, so it is refused. The space inside "Yulaf Sütü" stays.
  const std::vector<Case> cases = {
      {"   \u00A0\t", "", " boş olamaz"},
      {"", "", " boş olamaz"},
      {"  " + repeat("ğ", 40) + " \u3000", repeat("ğ", 40), ""},
      {repeat("ğ", 41), "", " çok uzun"},
      {" Yulaf Sütü ", "Yulaf Sütü", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored.empty()) {
      EXPECT_DB_ERROR(upsert_modifier(conn(), std::nullopt, group_id, c.name, 0, true, cashier_),
                      ErrorKind::InvalidInput, "varyant adı" + c.refusal_suffix);
      EXPECT_DB_ERROR(
          upsert_modifier_group(conn(), std::nullopt, c.name, false, false, {}, cashier_),
          ErrorKind::InvalidInput, "grup adı" + c.refusal_suffix);
    } else {
      EXPECT_EQ(upsert_modifier(conn(), std::nullopt, group_id, c.name, 0, true, cashier_).name,
                c.stored);
      EXPECT_EQ(
          upsert_modifier_group(conn(), std::nullopt, c.name, false, false, {}, cashier_).name,
          c.stored);
    }
  }
}

TEST_F(ModifiersTest, PriceDeltaMustStayBelowOneBillionKurusEitherWay) {
  const std::int64_t group_id = group("Ekstra").id;
  struct Case {
    std::int64_t delta;
    bool accepted;
  };
  // The limits are the same on both sides of zero: 999999999 passes and 1000000000 does not, with
  // either sign. A negative difference is allowed, so an option can make a product cheaper.
  const std::vector<Case> cases = {
      {-999999999, true}, {999999999, true},   {-250, true},
      {0, true},          {1000000000, false}, {-1000000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    if (c.accepted) {
      // The accepted cases all save "Şurup" into the same group, so option names need not be
      // unique within a group.
      const db::ModifierAdmin saved =
          upsert_modifier(conn(), std::nullopt, group_id, "Şurup", c.delta, true, cashier_);
      EXPECT_EQ(saved.price_delta_kurus, c.delta);
      // Reads the row as well, so the largest values are known to be stored whole.
      EXPECT_EQ(
          conn().query_int64("SELECT price_delta_kurus FROM modifiers WHERE id = ?1", saved.id),
          c.delta);
    } else {
      EXPECT_DB_ERROR(
          upsert_modifier(conn(), std::nullopt, group_id, "Şurup", c.delta, true, cashier_),
          ErrorKind::InvalidInput, "varyant fiyatı sınırın dışında");
    }
  }
}

TEST_F(ModifiersTest, WaitersAndCallersWithoutPinAreRefusedByAllThreeOperations) {
  const std::int64_t group_id = group("Boy").id;
  // Wrapped as functions of the caller so that the same three checks run on each operation. A
  // missing staff id stands for somebody who has not entered a PIN, and that gets its own error,
  // apart from lacking the right.
  const std::vector<std::function<void(std::optional<std::int64_t>)>> operations = {
      [&](std::optional<std::int64_t> who) {
        upsert_modifier(conn(), std::nullopt, group_id, "Büyük", 0, true, who);
      },
      [&](std::optional<std::int64_t> who) {
        upsert_modifier_group(conn(), std::nullopt, "Yeni", false, false, {}, who);
      },
      [&](std::optional<std::int64_t> who) { get_modifier_groups(conn(), who); },
  };
  // Counted after the group above was made, so that one is not mistaken for something the loop
  // wrote.
  const std::int64_t modifiers_before = count("SELECT COUNT(*) FROM modifiers");
  const std::int64_t groups_before = count("SELECT COUNT(*) FROM modifier_groups");
  for (const auto& operation : operations) {
    EXPECT_DB_ERROR(operation(waiter_), ErrorKind::Denied, "yönetim için yetkin yok");
    EXPECT_DB_ERROR(operation(std::nullopt), ErrorKind::Pin, "önce PIN ile giriş yap");
    // The same arguments succeed for the admin, which proves that the two refusals came from the
    // caller and not from the data.
    EXPECT_NO_THROW(operation(admin_));
  }
  // Only the two admin calls wrote anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifiers"), modifiers_before + 1);
  // One more row in each table: the two refused callers left nothing behind, and the listing does
  // not write.
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), groups_before + 1);
}

TEST_F(ModifiersTest, AModifierStaysInItsGroupAndAMissingGroupIsReportedFirst) {
  const std::int64_t sizes = group("Boy").id;
  const std::int64_t milks = group("Süt").id;
  const db::ModifierAdmin large = option(sizes, "Büyük");

  // Both groups exist and the option is found, so the refusal is about the change of group alone.
  EXPECT_DB_ERROR(upsert_modifier(conn(), large.id, milks, "Büyük", 0, true, cashier_),
                  ErrorKind::RuleRefused, "varyant başka gruba taşınamaz");
  // Both ids are missing and the group is the one reported. The next call has a real group, and
  // only then is the missing option named.
  EXPECT_DB_ERROR(upsert_modifier(conn(), 999999, 999999, "Büyük", 0, true, cashier_),
                  ErrorKind::NotFound, "varyant grubu bulunamadı");
  EXPECT_DB_ERROR(upsert_modifier(conn(), 999999, sizes, "Büyük", 0, true, cashier_),
                  ErrorKind::NotFound, "varyant bulunamadı");
  EXPECT_DB_ERROR(upsert_modifier(conn(), std::nullopt, 999999, "Büyük", 0, true, cashier_),
                  ErrorKind::NotFound, "varyant grubu bulunamadı");

  // An update overwrites name, price difference and active flag together while the id and group
  // stay. Switching the only option off is allowed here because the group is neither required nor
  // linked.
  const db::ModifierAdmin renamed =
      upsert_modifier(conn(), large.id, sizes, " Çok Büyük ", 150, false, cashier_);
  EXPECT_EQ(renamed.id, large.id);
  EXPECT_EQ(renamed.group_id, sizes);
  EXPECT_EQ(renamed.name, "Çok Büyük");
  EXPECT_EQ(renamed.price_delta_kurus, 150);
  EXPECT_FALSE(renamed.is_active);
  // Neither the refusals nor the save may leave a transaction open, or later work on this
  // connection would end up inside it.
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(ModifiersTest, TheLastActiveOptionOfARequiredLinkedGroupCannotBeSwitchedOff) {
  struct Case {
    bool required;
    bool linked;
    bool refused;
  };
  // All four combinations: only a group that is both required and linked needs to keep an active
  // option. Lacking either one, its last option may go.
  const std::vector<Case> cases = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "required " << c.required << " linked " << c.linked);
    // Starts neither required nor linked, because the option has to exist before the group can
    // take on both.
    const std::int64_t group_id = group("Boy").id;
    const db::ModifierAdmin only = option(group_id, "Orta");
    // Linked only now: a required group can be linked once it has an active option.
    upsert_modifier_group(
        conn(), group_id, "Boy", false, c.required,
        c.linked ? std::vector<std::int64_t>{categories_[0]} : std::vector<std::int64_t>{},
        cashier_);
    // Counted after the group was saved, since that save writes an audit record of its own. From
    // here on an unchanged count means that the refused save recorded nothing.
    const std::int64_t audits_before = count("SELECT COUNT(*) FROM audit_logs");
    if (c.refused) {
      EXPECT_DB_ERROR(upsert_modifier(conn(), only.id, group_id, "Orta", 0, false, cashier_),
                      ErrorKind::RuleRefused, "zorunlu grubun son satıştaki seçeneği kapatılamaz");
      // The flag is read from the table: the option must still be on after the refusal.
      EXPECT_EQ(conn().query_int64("SELECT is_active FROM modifiers WHERE id = ?1", only.id), 1);
      EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits_before);
      // A second, active option makes the first one free to switch off.
      option(group_id, "Büyük");
      // The same call that was refused a moment ago now passes, because "Büyük" remains active.
      EXPECT_FALSE(
          upsert_modifier(conn(), only.id, group_id, "Orta", 0, false, cashier_).is_active);
    } else {
      EXPECT_FALSE(
          upsert_modifier(conn(), only.id, group_id, "Orta", 0, false, cashier_).is_active);
    }
  }
}

TEST_F(ModifiersTest, AnInactiveOptionCannotBeAddedToARequiredLinkedGroupWithoutActiveOnes) {
  // The option comes first and the link second; the other way round the group save would be
  // refused.
  const std::int64_t group_id = group("Boy").id;
  const db::ModifierAdmin first = option(group_id, "Orta");
  upsert_modifier_group(conn(), group_id, "Boy", false, true, {categories_[0]}, cashier_);
  // Left without an active option by an older version of the program, outside these saves.
  conn().execute("UPDATE modifiers SET is_active = 0 WHERE id = ?1", first.id);
  const std::int64_t modifiers_before = count("SELECT COUNT(*) FROM modifiers");
  // Here no option is being switched off, yet the refusal is the same: after the save the group
  // would still have no active option. The rule is therefore about the state that the save leaves
  // behind, not about the change itself.
  EXPECT_DB_ERROR(option(group_id, "Küçük", false), ErrorKind::RuleRefused,
                  "zorunlu grubun son satıştaki seçeneği kapatılamaz");
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifiers"), modifiers_before);
  // An active option is accepted, so a group in this state can be brought back in order through
  // the normal save.
  EXPECT_TRUE(option(group_id, "Büyük", true).is_active);
}

TEST_F(ModifiersTest, CategoryIdsAreCheckedInTheGivenOrderAndStoredSorted) {
  // The lowest and the highest id, so passing them as high, low is surely out of order.
  const std::int64_t low = categories_[0];
  const std::int64_t high = categories_.back();
  struct Case {
    std::vector<std::int64_t> given;
    ErrorKind kind;
    std::string refusal;
  };
  // The first fault in reading order decides the message. In {low, low, 0} the repeat is met at
  // the second place, before the invalid 0; in {0, low, low} the 0 comes first. An id must be
  // positive to be valid at all, so 0 and -4 are invalid input, while 999999 is well formed but
  // not found.
  const std::vector<Case> refused = {
      {{high, high}, ErrorKind::InvalidInput, "aynı kategori iki kez seçildi"},
      {{low, 0}, ErrorKind::InvalidInput, "kategori geçersiz"},
      {{-4}, ErrorKind::InvalidInput, "kategori geçersiz"},
      {{low, low, 0}, ErrorKind::InvalidInput, "aynı kategori iki kez seçildi"},
      {{0, low, low}, ErrorKind::InvalidInput, "kategori geçersiz"},
      {{low, 999999}, ErrorKind::NotFound, "kategori bulunamadı"},
  };
  const std::int64_t groups_before = count("SELECT COUNT(*) FROM modifier_groups");
  for (const Case& c : refused) {
    EXPECT_DB_ERROR(
        upsert_modifier_group(conn(), std::nullopt, "Boy", false, false, c.given, cashier_), c.kind,
        c.refusal);
  }
  // No case may leave a group without its links, including the one where the category turned out
  // to be missing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), groups_before);

  const db::ModifierGroupAdmin saved =
      upsert_modifier_group(conn(), std::nullopt, "Boy", true, false, {high, low}, cashier_);
  // The returned list proves the sorting, since nothing reorders it after the save. The next line
  // only proves that both links were stored, because links_of() sorts by itself.
  EXPECT_EQ(saved.category_ids, (std::vector<std::int64_t>{low, high}));
  EXPECT_EQ(links_of(saved.id), (std::vector<std::int64_t>{low, high}));
  EXPECT_TRUE(saved.is_multiple_choice);
  EXPECT_TRUE(saved.modifiers.empty());
}

TEST_F(ModifiersTest, SavingAGroupReplacesAllItsLinks) {
  // Taken before the group exists, so it counts the seeded links alone and must be reached again
  // once this group has none.
  const std::int64_t other_links = count("SELECT COUNT(*) FROM category_modifier_groups");
  const std::int64_t group_id = group("Boy", false, {categories_[0], categories_[1]}).id;
  // The list given is the whole new state: the category left out loses its link, and an empty list
  // in the next save removes the last one.
  const db::ModifierGroupAdmin moved =
      upsert_modifier_group(conn(), group_id, "Boy", false, false, {categories_[1]}, cashier_);
  EXPECT_EQ(moved.category_ids, (std::vector<std::int64_t>{categories_[1]}));
  const db::ModifierGroupAdmin unlinked =
      upsert_modifier_group(conn(), group_id, "Boy", false, false, {}, cashier_);
  EXPECT_TRUE(unlinked.category_ids.empty());
  EXPECT_TRUE(links_of(group_id).empty());
  // Another group's links are not touched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM category_modifier_groups"), other_links);
  // An unknown id is an error; the save does not create a group under it.
  EXPECT_DB_ERROR(upsert_modifier_group(conn(), 999999, "Boy", false, false, {}, cashier_),
                  ErrorKind::NotFound, "varyant grubu bulunamadı");
}

TEST_F(ModifiersTest, ARequiredGroupIsLinkedOnlyOnceItHasAnActiveOption) {
  const std::vector<std::int64_t> linked = {categories_[0]};
  const std::int64_t groups_before = count("SELECT COUNT(*) FROM modifier_groups");
  // Creating a group as required and linked in one step cannot succeed, as its options can only be
  // added once it has an id. The count below checks that no group row is left from the attempt.
  EXPECT_DB_ERROR(upsert_modifier_group(conn(), std::nullopt, "Boy", false, true, linked, cashier_),
                  ErrorKind::RuleRefused,
                  "zorunlu grubun bağlı kategoride satışta seçeneği olmalı");
  EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), groups_before);

  // Required without a link is fine, which is how such a group is built up: save it, add an active
  // option, then link it.
  const std::int64_t group_id = group("Boy", true).id;
  // An inactive option does not count, so the following save is refused just as if the group were
  // empty.
  option(group_id, "Küçük", false);
  EXPECT_DB_ERROR(upsert_modifier_group(conn(), group_id, "Boy", false, true, linked, cashier_),
                  ErrorKind::RuleRefused,
                  "zorunlu grubun bağlı kategoride satışta seçeneği olmalı");
  // The refused save must not have written its link before failing.
  EXPECT_TRUE(links_of(group_id).empty());
  option(group_id, "Orta");
  const db::ModifierGroupAdmin saved =
      upsert_modifier_group(conn(), group_id, "Boy", false, true, linked, cashier_);
  EXPECT_EQ(saved.category_ids, linked);
  EXPECT_TRUE(saved.is_required);
}

TEST_F(ModifiersTest, BothSavesLeaveOneAuditRecordWithoutApprover) {
  // Required but not linked, so it can be saved before it has an option. The steps matter: the
  // active "Yulaf" added next is what allows the third save to link the group.
  const db::ModifierGroupAdmin saved =
      upsert_modifier_group(conn(), std::nullopt, " Süt ", false, true, {}, admin_);
  const db::ModifierAdmin oat =
      upsert_modifier(conn(), std::nullopt, saved.id, " Yulaf ", -50, true, cashier_);
  // The categories go in as second, first to show below that the audit details list them sorted.
  upsert_modifier_group(conn(), saved.id, "Süt", true, true, {categories_[1], categories_[0]},
                        admin_);

  // Holds what differs between the records. The approver is checked while reading, as it has to be
  // null in each row.
  struct Row {
    std::string action, entity_type;
    std::int64_t entity_id;
    std::string details;
    std::int64_t staff_id;
  };
  std::vector<Row> rows;
  conn().for_each_row(
      "SELECT action, entity_type, entity_id, details, staff_id, approved_by_staff_id\n"
      "FROM audit_logs WHERE action LIKE 'MODIFIER%' ORDER BY id",
      [&](const db::Statement& row) {
        EXPECT_TRUE(row.is_null(5));
        rows.push_back({row.text(0), row.text(1), row.int64(2), row.text(3), row.int64(4)});
      });
  // Stops here on a wrong count, since the loop below indexes rows by the length of expected.
  // Three saves must give exactly three records.
  ASSERT_EQ(rows.size(), 3u);
  const std::string links = std::to_string(categories_[0]) + "," + std::to_string(categories_[1]);
  // Details are compared as text, so the exact form counts: keys in alphabetical order, no spaces,
  // names already trimmed and letters such as "ü" written as they are instead of escaped. Each
  // record names the person who made that save, so the cashier's stands between the admin's two.
  const std::vector<Row> expected = {
      {"MODIFIER_GROUP_SAVED", "modifier_group", saved.id,
       R"({"category_ids":[],"is_multiple_choice":false,"is_required":true,"name":"Süt"})", admin_},
      {"MODIFIER_SAVED", "modifier", oat.id,
       R"({"group_id":)" + std::to_string(saved.id) +
           R"(,"is_active":true,"name":"Yulaf","price_delta_kurus":-50})",
       cashier_},
      {"MODIFIER_GROUP_SAVED", "modifier_group", saved.id,
       R"({"category_ids":[)" + links +
           R"(],"is_multiple_choice":true,"is_required":true,"name":"Süt"})",
       admin_},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].action, expected[i].action);
    EXPECT_EQ(rows[i].entity_type, expected[i].entity_type);
    EXPECT_EQ(rows[i].entity_id, expected[i].entity_id);
    EXPECT_EQ(rows[i].details, expected[i].details);
    EXPECT_EQ(rows[i].staff_id, expected[i].staff_id);
  }
}

TEST_F(ModifiersTest, TheListingShowsEveryGroupWithItsLinksAndInactiveOptions) {
  // The database brings groups of its own, so the test adds to their number instead of expecting a
  // fixed one.
  const std::int64_t seeded = count("SELECT COUNT(*) FROM modifier_groups");
  const std::int64_t sizes = group("Boy").id;
  const db::ModifierAdmin small = option(sizes, "Küçük", false);
  const db::ModifierAdmin large = option(sizes, "Büyük");
  const std::int64_t empty = group("Boş", false, {categories_[0]}).id;

  const std::vector<db::ModifierGroupAdmin> groups = get_modifier_groups(conn(), cashier_);
  // Both new groups are listed although one is unlinked and the other has no options. The check
  // must hold before the groups are picked by position below.
  ASSERT_EQ(groups.size(), static_cast<std::size_t>(seeded + 2));
  // Strictly rising ids mean the list is sorted and no group appears twice, which a group with
  // several links or options could otherwise do.
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_LT(groups[i - 1].id, groups[i].id);
  EXPECT_FALSE(conn().in_transaction());

  // The groups made here have the highest ids, so they come last: "Boy" next to last, then "Boş".
  const db::ModifierGroupAdmin& listed_sizes = groups[groups.size() - 2];
  EXPECT_EQ(listed_sizes.id, sizes);
  EXPECT_TRUE(listed_sizes.category_ids.empty());
  ASSERT_EQ(listed_sizes.modifiers.size(), 2u);
  EXPECT_EQ(listed_sizes.modifiers[0].id, small.id);
  // Management needs to see options that are switched off. The inactive one also keeps its place,
  // first because it was created first.
  EXPECT_FALSE(listed_sizes.modifiers[0].is_active);
  EXPECT_EQ(listed_sizes.modifiers[1].id, large.id);

  const db::ModifierGroupAdmin& listed_empty = groups.back();
  EXPECT_EQ(listed_empty.id, empty);
  EXPECT_EQ(listed_empty.category_ids, (std::vector<std::int64_t>{categories_[0]}));
  EXPECT_TRUE(listed_empty.modifiers.empty());
}

}  // namespace
}  // namespace zelvorin
