// The demonstration floor and menu, the default modifier groups, the seeded staff and printers of
// a new file, and the seeds that come back when their table has been emptied.

#include "core/schema.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "core/pin_hash.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using testing::DbTest;

// Collects just the first column, in whatever order the query returns the rows. A caller that
// expects several values therefore needs an ORDER BY, or its comparison rests on an order SQLite
// doesn't promise.
std::vector<std::string> column_texts(db::Connection& conn, std::string_view sql) {
  std::vector<std::string> values;
  conn.for_each_row(sql, [&values](const db::Statement& row) { values.push_back(row.text(0)); });
  return values;
}

TEST_F(DbTest, NewFileHasTheDemonstrationFloor) {
  using Zone = std::tuple<std::string, std::int64_t, std::string>;
  std::vector<Zone> zones;
  conn().for_each_row(
      "SELECT id, name, sort_order FROM zones ORDER BY id", [&](const db::Statement& row) {
        std::string capacities;
        conn().for_each_row(
            "SELECT capacity FROM tables WHERE zone_id = ?1 ORDER BY id",
            [&capacities](const db::Statement& table) {
              // Joins the capacities in id order, with no comma before the first: 4 gives "4",
              // then 2 gives "4,2". One string per zone thus checks the number of tables, their
              // sizes and their order together.
              capacities += (capacities.empty() ? "" : ",") + std::to_string(table.int64(0));
            },
            row.int64(0));
        // The zone's id only binds the inner query. The tuple leaves it out and takes the name and
        // sort order from columns 1 and 2.
        zones.emplace_back(row.text(1), row.int64(2), capacities);
      });
  EXPECT_EQ(zones, (std::vector<Zone>{{"Salon", 1, "4,2,2,4,4,2,6,4"},
                                      {"Bahçe", 2, "4,4,2,2,4"},
                                      {"Teras", 3, "2,4,4"}}));

  // 8, 5 and 3 tables from the lists above. Counting without the zone also catches a table that
  // belongs to none of the three.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables"), 16);
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables WHERE status != 'EMPTY'"), 0);
  // Every zone numbers its tables from 1 again, in insertion order.
  EXPECT_EQ(column_texts(conn(), "SELECT name FROM tables WHERE zone_id = 3 ORDER BY id"),
            (std::vector<std::string>{"Masa 1", "Masa 2", "Masa 3"}));
  // The count is one per zone, so the first table stands at the same place in each of them.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM tables WHERE name = 'Masa 1' AND pos_x = 72"
                               " AND pos_y = 80"),
            3);

  using Place = std::tuple<std::string, std::int64_t, std::int64_t>;
  // These three tables show where a row of the plan wraps. Masa 4 is at x 612, which is 72 + 3 *
  // 180, still on the first row at y 80. Masa 5 goes back to x 72 and down 168 to y 248, and Masa
  // 8 ends that second row at x 612 again.
  std::vector<Place> salon;
  conn().for_each_row(
      "SELECT t.name, t.pos_x, t.pos_y FROM tables t JOIN zones z ON z.id = t.zone_id"
      " WHERE z.name = 'Salon' AND t.name IN ('Masa 4', 'Masa 5', 'Masa 8') ORDER BY t.id",
      [&salon](const db::Statement& row) {
        salon.emplace_back(row.text(0), row.int64(1), row.int64(2));
      });
  EXPECT_EQ(salon,
            (std::vector<Place>{{"Masa 4", 612, 80}, {"Masa 5", 72, 248}, {"Masa 8", 612, 248}}));
}

TEST_F(DbTest, NewFileHasTheDemonstrationMenu) {
  // name, colour, station, sort order, products, their prices summed, those at VAT 20.
  using Category = std::tuple<std::string, std::string, std::string, std::int64_t, std::int64_t,
                              std::int64_t, std::int64_t>;
  std::vector<Category> categories;
  // SUM(p.vat_rate = 20) counts rows, because a comparison in SQLite yields 0 or 1. The inner join
  // drops a category that has no products, so such a category would show up as a missing row in
  // the comparison.
  conn().for_each_row(
      "SELECT c.name, c.color_hex, c.printer_target, c.sort_order, COUNT(p.id),"
      " SUM(p.price_kurus), SUM(p.vat_rate = 20) FROM categories c"
      " JOIN products p ON p.category_id = c.id GROUP BY c.id ORDER BY c.id",
      [&categories](const db::Statement& row) {
        categories.emplace_back(row.text(0), row.text(1), row.text(2), row.int64(3), row.int64(4),
                                row.int64(5), row.int64(6));
      });
  EXPECT_EQ(categories, (std::vector<Category>{
                            {"Sıcak Kahveler", "#C4784A", "BAR", 1, 9, 133500, 0},
                            {"Soğuk Kahveler", "#6BA3C2", "BAR", 2, 6, 107500, 0},
                            {"Tatlılar", "#D4A0B0", "KITCHEN", 3, 6, 108500, 0},
                            {"Atıştırmalık", "#C4A35A", "KITCHEN", 4, 6, 98500, 0},
                            {"Soğuk İçecekler", "#7EB8A8", "BAR", 5, 6, 48000, 2},
                        }));
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM products"), 33);
  // Reaching the full 33 means that no product is inactive and that only the two named ones may
  // have a rate other than 10. The last category above counts two products at 20.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM products WHERE is_active = 1 AND"
                               " (vat_rate = 10 OR name IN ('Su', 'Maden Suyu'))"),
            33);
  EXPECT_EQ(column_texts(conn(), "SELECT name FROM products WHERE category_id = 1 ORDER BY id"),
            (std::vector<std::string>{"Espresso", "Americano", "Latte", "Cappuccino", "Flat White",
                                      "Mocha", "Türk Kahvesi", "Filtre Kahve", "Sıcak Çikolata"}));
}

// The four groups with their modifiers, each as "name price" joined by "; ", and the group
// names linked to each category.
struct ModifierSeed {
  // Name, is_multiple_choice, is_required, then the joined modifiers, in group id order.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::string>> groups;
  // Category name first, then group name, sorted by the ids of both and not by the names.
  std::vector<std::pair<std::string, std::string>> links;
};

// Reports names and leaves the ids out, so groups that were deleted and seeded again compare equal
// even if their rows have new ids. Their relative order still counts, since each query sorts by
// id.
ModifierSeed read_modifier_seed(db::Connection& conn) {
  ModifierSeed seed;
  conn.for_each_row(
      "SELECT id, name, is_multiple_choice, is_required FROM modifier_groups ORDER BY id",
      [&](const db::Statement& group) {
        std::string modifiers;
        conn.for_each_row(
            "SELECT name, price_delta_kurus, is_active FROM modifiers WHERE group_id = ?1"
            " ORDER BY id",
            [&modifiers](const db::Statement& m) {
              // An inactive modifier gets " (pasif)" after its price, so an expected text without
              // that suffix also asserts that the modifier is active. Two active ones read "Yulaf
              // Sütü 3000; Laktozsuz Süt 1500".
              modifiers += (modifiers.empty() ? "" : "; ") + m.text(0) + " " +
                           std::to_string(m.int64(1)) + (m.flag(2) ? "" : " (pasif)");
            },
            group.int64(0));
        seed.groups.emplace_back(group.text(1), group.int64(2), group.int64(3), modifiers);
      });
  conn.for_each_row(
      "SELECT c.name, g.name FROM category_modifier_groups l"
      " JOIN categories c ON c.id = l.category_id"
      " JOIN modifier_groups g ON g.id = l.modifier_group_id ORDER BY c.id, g.id",
      [&seed](const db::Statement& row) { seed.links.emplace_back(row.text(0), row.text(1)); });
  return seed;
}

void expect_default_modifier_groups(db::Connection& conn) {
  const ModifierSeed seed = read_modifier_seed(conn);
  EXPECT_EQ(seed.groups,
            (std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::string>>{
                {"Boyut", 0, 0, "Büyük Boy 2500"},
                {"Süt Tercihi", 0, 0, "Yulaf Sütü 3000; Laktozsuz Süt 1500"},
                {"Ekstralar", 1, 0, "Ekstra Shot 3500"},
                {"Buz / Şeker", 1, 0, "Az Buzlu 0; Şekersiz 0"},
            }));
  // Builds the 2 * 4 = 8 expected pairs with the category in the outer loop, matching the ORDER BY
  // c.id, g.id of the query. Swapping the loops would give the same pairs in an order that fails
  // the comparison.
  std::vector<std::pair<std::string, std::string>> links;
  for (const char* category : {"Sıcak Kahveler", "Soğuk Kahveler"}) {
    for (const char* group : {"Boyut", "Süt Tercihi", "Ekstralar", "Buz / Şeker"}) {
      links.emplace_back(category, group);
    }
  }
  EXPECT_EQ(seed.links, links);
}

TEST_F(DbTest, NewFileHasTheDefaultModifierGroupsOnBothCoffeeCategories) {
  expect_default_modifier_groups(conn());
}

TEST_F(DbTest, NewFileHasTheSeededStaffAndPrinters) {
  // The expected hashes are computed from the configured PINs, not written out, so the test also
  // holds when the environment sets other PINs.
  const db::SeedConfig& pins = db::seed_config();
  using Member = std::tuple<std::string, std::string, std::string, std::int64_t>;
  std::vector<Member> staff;
  conn().for_each_row("SELECT name, role, pin_code, is_active FROM staff ORDER BY id",
                      [&staff](const db::Statement& row) {
                        staff.emplace_back(row.text(0), row.text(1), row.text(2), row.int64(3));
                      });
  // PINs are stored only as their keyed hashes.
  EXPECT_EQ(staff, (std::vector<Member>{
                       {"Yönetici", "ADMIN", staff::pin_hash(conn(), pins.admin_pin), 1},
                       {"Kasiyer Deniz", "CASHIER", staff::pin_hash(conn(), pins.cashier_pin), 1},
                       {"Garson Mert", "WAITER", staff::pin_hash(conn(), pins.waiter_pin), 1}}));

  // Each printer becomes one text of target, host, port and enabled flag. Sorting by target makes
  // the result independent of the order in which the rows were inserted.
  EXPECT_EQ(column_texts(conn(),
                         "SELECT target || ' ' || host || ' ' || port || ' ' || enabled"
                         " FROM printers ORDER BY target"),
            (std::vector<std::string>{"BAR spool 9100 1", "KITCHEN spool 9100 1",
                                      "RECEIPT spool 9100 1"}));
  // SQLite starts a new file at user_version 0, so a 1 here was written while the file was being
  // set up.
  EXPECT_EQ(conn().query_int64("PRAGMA user_version"), 1);
}

TEST_F(DbTest, DeletedModifierGroupsComeBackAtTheNextOpening) {
  // Links go first, then modifiers, then groups, so that no step leaves a row pointing at a
  // deleted parent.
  conn().execute_script(
      "DELETE FROM category_modifier_groups; DELETE FROM modifiers; DELETE FROM modifier_groups;");
  reopen();
  expect_default_modifier_groups(conn());

  // A file that keeps its groups is left alone.
  conn().execute(
      "DELETE FROM category_modifier_groups"
      " WHERE modifier_group_id = (SELECT MIN(id) FROM modifier_groups)");
  reopen();
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM modifier_groups"), 4);
  // Four groups on two categories make 8 links, and removing the first group's links takes 2 away.
  // The remaining 6 show that the missing links are not restored while the groups table still has
  // rows.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM category_modifier_groups"), 6);
}

TEST_F(DbTest, NoModifierGroupsWhenEitherCoffeeCategoryIsMissing) {
  conn().execute_script(
      "DELETE FROM category_modifier_groups; DELETE FROM modifiers; DELETE FROM modifier_groups;");
  // One category is renamed at a time, so each round shows that the other one alone is not enough
  // for the seed.
  for (const char* renamed : {"Sıcak Kahveler", "Soğuk Kahveler"}) {
    SCOPED_TRACE(renamed);
    conn().execute("UPDATE categories SET name = ?1 || ' (eski)' WHERE name = ?1", renamed);
    reopen();
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM modifier_groups"), 0);
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM modifiers"), 0);
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM category_modifier_groups"), 0);
    // Undoes the rename before the next round, which would otherwise run with both categories
    // missing. It comes after the checks and without a reopening, so the group tables are still
    // empty when the next round starts.
    conn().execute("UPDATE categories SET name = ?1 WHERE name = ?1 || ' (eski)'", renamed);
  }
  // With both names back, this opening seeds the groups, so the earlier openings that skipped them
  // did not rule it out for good.
  reopen();
  expect_default_modifier_groups(conn());
}

TEST_F(DbTest, EmptiedStaffAndPrintersComeBackAtTheNextOpening) {
  conn().execute_script("DELETE FROM staff; DELETE FROM printers;");
  reopen();
  EXPECT_EQ(column_texts(conn(), "SELECT name FROM staff ORDER BY id"),
            (std::vector<std::string>{"Yönetici", "Kasiyer Deniz", "Garson Mert"}));
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM printers WHERE host = 'spool'"), 3);

  // One remaining account is enough: nothing is added next to it.
  conn().execute_script("DELETE FROM staff WHERE role != 'WAITER'");
  reopen();
  // Needs no ORDER BY, since a single row is expected.
  EXPECT_EQ(column_texts(conn(), "SELECT name FROM staff"),
            (std::vector<std::string>{"Garson Mert"}));
}

// The configuration is read once per process, so each case runs in a fresh child process.
[[noreturn]] void read_pins_and_exit(const char* admin, const char* cashier, const char* waiter) {
  const std::pair<const char*, const char*> settings[] = {{"ZELVORIN_ADMIN_PIN", admin},
                                                          {"ZELVORIN_CASHIER_PIN", cashier},
                                                          {"ZELVORIN_WAITER_PIN", waiter}};
  for (const auto& [variable, value] : settings) {
    // A null pointer means the variable is absent, while "" sets it to an empty value; the two
    // lead to different results in the cases below. Unsetting is needed because the child process
    // inherits the environment of the test run.
    if (value != nullptr) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  try {
    // Must come after the loop above: the first call in the process fixes the values, and later
    // changes to the environment would have no effect.
    const db::SeedConfig& pins = db::seed_config();
    // Goes to stderr because that is the stream a death test matches against its expected text.
    std::fprintf(stderr, "pins %s %s %s\n", pins.admin_pin.c_str(), pins.cashier_pin.c_str(),
                 pins.waiter_pin.c_str());
    std::exit(0);
  } catch (const db::DbError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(1);
  }
}

TEST(SeedConfigTest, ReadsThePinsFromTheEnvironmentAndRefusesBadOnes) {
  // In this style the child runs the test binary afresh instead of continuing from a fork. A
  // forked child would inherit a configuration that an earlier test in the same process had
  // already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_pins_and_exit(nullptr, nullptr, nullptr), ::testing::ExitedWithCode(0),
              "pins 6071 8096 9052\n");
  // Each variable is taken on its own: the unset cashier keeps its default 8096 beside two given
  // PINs. "0000" keeps its leading zeros, as PINs are texts and not numbers.
  EXPECT_EXIT(read_pins_and_exit("1234", nullptr, "0000"), ::testing::ExitedWithCode(0),
              "pins 1234 8096 0000\n");

  struct Refused {
    const char* admin;
    const char* cashier;
    const char* waiter;
    // The variable that the error message must name.
    const char* named;
  };
  // In order: a letter, five digits, a variable set to nothing, a space among four characters, and
  // two PINs that clash. "1111" given twice is blamed on the cashier, not the admin. In the last
  // case the waiter's 6071 clashes with the admin's default, so defaults take part in the check
  // for duplicates too.
  const Refused cases[] = {
      {"12a4", nullptr, nullptr, "ZELVORIN_ADMIN_PIN"},
      {nullptr, "12345", nullptr, "ZELVORIN_CASHIER_PIN"},
      {nullptr, nullptr, "", "ZELVORIN_WAITER_PIN"},
      {" 123", nullptr, nullptr, "ZELVORIN_ADMIN_PIN"},
      {"1111", "1111", nullptr, "ZELVORIN_CASHIER_PIN"},
      {nullptr, nullptr, "6071", "ZELVORIN_WAITER_PIN"},
  };
  for (const Refused& c : cases) {
    // The expected text is a regular expression searched for in stderr. The newline after the name
    // makes sure that the message ends there.
    EXPECT_EXIT(read_pins_and_exit(c.admin, c.cashier, c.waiter), ::testing::ExitedWithCode(1),
                std::string("varsayılan PIN ayarı geçersiz: ") + c.named + "\n")
        << c.named;
  }
}

}  // namespace
}  // namespace zelvorin
