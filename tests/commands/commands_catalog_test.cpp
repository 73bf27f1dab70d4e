// The PIN lock, staff, audit, catalogue, floor-plan and modifier commands driven through the
// desktop and LAN dispatchers: who may call them, what they answer, and where the LAN readers
// refuse an argument relative to the rights check.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "commands/command_table.hpp"
#include "staff/staff.hpp"
#include "support/command_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// The seeded members, in the order the first start creates them.
constexpr std::int64_t kAdmin = 1;
constexpr std::int64_t kCashier = 2;
constexpr std::int64_t kWaiter = 3;

// The fixture supplies ready argument sets and row counts, so that a test can send the same call
// as different people and then see whether anything was written.
class CatalogCommandsTest : public testing::CommandTest {
 protected:
  std::int64_t first_id(const char* sql) { return conn().query_int64(sql); }
  // The same query as `first_id`; the two names only tell the reader whether a row's id or a
  // number of rows is meant.
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }

  // A full, valid argument set of each command that checks rights in its body.
  std::vector<std::pair<std::string, json>> checked_calls() {
    // The lowest ids are looked up so that each set refers to rows that exist. With valid
    // arguments, a refusal can only come from the rights check.
    const std::int64_t category = first_id("SELECT MIN(id) FROM categories");
    const std::int64_t zone = first_id("SELECT MIN(id) FROM zones");
    const std::int64_t table = first_id("SELECT MIN(id) FROM tables");
    return {
        {"upsert_staff",
         {{"name", "Yeni"}, {"role", "CASHIER"}, {"pin_code", "8642"}, {"is_active", true}}},
        {"get_staff_list", json::object()},
        {"get_audit_logs", {{"limit", 10}}},
        {"get_catalog", json::object()},
        {"upsert_product",
         {{"category_id", category},
          {"name", "Yeni Ürün"},
          {"price_kurus", 1500},
          {"vat_rate", 10},
          {"is_active", true}}},
        {"upsert_category",
         {{"name", "Yeni Kategori"},
          {"color_hex", "#123456"},
          {"printer_target", "BAR"},
          {"sort_order", 9}}},
        {"add_table", {{"zone_id", zone}, {"name", "Yeni Masa"}, {"capacity", 4}}},
        {"delete_table", {{"table_id", table}}},
    };
  }
  // One sum over the four tables that these commands write. An insert and a deletion cancel out in
  // it, so a caller has to work out the net change it expects.
  std::int64_t rows_written() {
    return count(
        "SELECT (SELECT COUNT(*) FROM staff) + (SELECT COUNT(*) FROM products) + "
        "(SELECT COUNT(*) FROM categories) + (SELECT COUNT(*) FROM tables)");
  }
};

TEST_F(CatalogCommandsTest, BodyChecksRefuseEachCallerWithTheCommandsOwnText) {
  // This member is added before `before` is read and so is already part of that count. An inactive
  // administrator shows that the role alone is not enough.
  const std::int64_t inactive_admin =
      cafe().add_member("Eski", db::StaffRole::Admin, "4321", false).id;
  const std::int64_t before = rows_written();
  const auto admin_text = std::string(staff::kStaffRecordsAdminOnly);
  for (const auto& [command, args] : checked_calls()) {
    SCOPED_TRACE(command);
    const bool admin_only = command == "upsert_staff" || command == "get_staff_list";
    // Three texts are possible: staff records are for the administrator only, the audit log goes
    // by the report right, and the rest go by the management right.
    const std::string denial = admin_only                    ? admin_text
                               : command == "get_audit_logs" ? "raporlar için yetkin yok"
                                                             : "yönetim için yetkin yok";
    struct Case {
      std::optional<std::int64_t> staff_id;
      std::string text;
    };
    // Naming nobody and naming a waiter get the same denial, while an inactive or unknown member
    // gets a text of its own that does not depend on the command.
    const std::vector<Case> cases = {
        {std::nullopt, denial},
        {kWaiter, denial},
        {inactive_admin, "personel pasif"},
        {9999, "personel bulunamadı"},
    };
    for (const Case& c : cases) {
      json with_actor = args;
      if (c.staff_id) with_actor["staff_id"] = *c.staff_id;
      EXPECT_EQ(call(command, with_actor).text, c.text);
      const commands::LanReply over_lan = lan(command, with_actor);
      EXPECT_FALSE(over_lan.ok);
      EXPECT_EQ(over_lan.error, c.text);
    }
    json as_cashier = args;
    as_cashier["staff_id"] = kCashier;
    // The permitted call is made on the desktop only. Repeating it over the LAN would write a
    // second set of rows and spoil the count at the end.
    const commands::CommandReply cashier = call(command, as_cashier);
    if (admin_only) {
      EXPECT_FALSE(cashier.ok);
      EXPECT_EQ(cashier.text, admin_text);
    } else {
      EXPECT_TRUE(cashier.ok) << cashier.text;
    }
  }
  // Only the cashier's three saves (product, category, table) and one deletion changed anything.
  EXPECT_EQ(rows_written(), before + 3 - 1);
}

TEST_F(CatalogCommandsTest, AnswersAreTheOperationsResults) {
  // A new member's PIN, given with surrounding spaces, logs that member in.
  const json member = ok("upsert_staff", {{"name", "Ayşe"},
                                          {"role", "WAITER"},
                                          {"pin_code", "5353"},
                                          {"is_active", true},
                                          {"staff_id", kAdmin}});
  EXPECT_EQ(member["name"], "Ayşe");
  const json login = ok("verify_pin", {{"pin_code", " 5353 "}});
  // Comparing ids shows that the PIN found this very member, not merely someone with the same
  // role.
  EXPECT_EQ(login["id"], member["id"]);
  EXPECT_EQ(login["role"], "WAITER");
  EXPECT_EQ(call("verify_pin", {{"pin_code", "535"}}).text, "PIN 4 haneli sayı olmalı");
  // The three seeded members and the one just added.
  EXPECT_EQ(ok("get_staff_list", {{"staff_id", kAdmin}}).size(), 4u);

  EXPECT_TRUE(ok("get_audit_logs", {{"limit", 5}, {"staff_id", kCashier}}).is_array());
  EXPECT_EQ(call("get_audit_logs", {{"limit", 0}, {"staff_id", kCashier}}).text,
            "kayıt limiti en az 1 olmalı");

  const std::int64_t category = first_id("SELECT MIN(id) FROM categories");
  const std::int64_t products = count(
      "SELECT COUNT(*) FROM products WHERE category_id = "
      "(SELECT MIN(id) FROM categories)");
  // The category must have products to begin with. Otherwise the empty list answered by the
  // category save further down would show nothing.
  ASSERT_GT(products, 0);
  const json product = ok("upsert_product", {{"category_id", category},
                                             {"name", "Pasif Ürün"},
                                             {"price_kurus", 700},
                                             {"vat_rate", 10},
                                             {"is_active", false},
                                             {"staff_id", kCashier}});
  EXPECT_EQ(product["is_active"], false);
  // The catalogue lists the inactive product too.
  const json catalog = ok("get_catalog", {{"staff_id", kCashier}});
  ASSERT_TRUE(catalog.is_array());
  // The category with the lowest id comes first in the catalogue, so this is the one counted
  // above: its products plus the inactive one.
  EXPECT_EQ(catalog[0]["products"].size(), static_cast<std::size_t>(products + 1));
  // Saving a category that has products answers it with an empty product list.
  const json saved = ok("upsert_category", {{"id", category},
                                            {"name", "Yeniden"},
                                            {"color_hex", "#abcdef"},
                                            {"printer_target", "KITCHEN"},
                                            {"sort_order", 1},
                                            {"staff_id", kAdmin}});
  EXPECT_EQ(saved["name"], "Yeniden");
  // The answer leaves the products out even though the category still has them, so a caller must
  // not take this list for the stored state.
  EXPECT_EQ(saved["products"], json::array());

  const json table_id = ok("add_table", {{"zone_id", first_id("SELECT MIN(id) FROM zones")},
                                         {"name", "Bahçe 9"},
                                         {"capacity", 2},
                                         {"staff_id", kCashier}});
  // The answer is the bare id, not an object, and it is passed straight on to `delete_table`.
  ASSERT_TRUE(table_id.is_number_integer()) << table_id.dump();
  // A command without a result succeeds with the JSON text null.
  EXPECT_EQ(call("delete_table", {{"table_id", table_id}, {"staff_id", kCashier}}).text, "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE name = 'Bahçe 9'"), 0);
}

TEST_F(CatalogCommandsTest, ModifierCommandsLeaveTheRightToTheirOperation) {
  const std::int64_t category = first_id("SELECT MIN(id) FROM categories");
  const json group = ok("upsert_modifier_group", {{"name", "Süt"},
                                                  {"is_multiple_choice", false},
                                                  {"is_required", false},
                                                  {"category_ids", {category}},
                                                  {"staff_id", kCashier}});
  EXPECT_EQ(group["category_ids"], json::array({category}));
  const std::int64_t group_id = group["id"];
  // One active and one inactive modifier in the same group, so the two listings below have
  // something to differ on.
  for (bool active : {true, false}) {
    ok("upsert_modifier", {{"group_id", group_id},
                           {"name", active ? "Yulaf" : "Badem"},
                           {"price_delta_kurus", 500},
                           {"is_active", active},
                           {"staff_id", kCashier}});
  }
  // The management list shows the inactive modifier; order taking, open to all, does not.
  const json groups = ok("get_modifier_groups", {{"staff_id", kCashier}});
  // Searched by id, because the list may hold other groups and its order is not part of this test.
  const auto listed = std::find_if(groups.begin(), groups.end(),
                                   [&](const json& g) { return g["id"] == group_id; });
  // This has to stop the test: the iterator is dereferenced next, which is invalid at the end of
  // the list.
  ASSERT_NE(listed, groups.end());
  EXPECT_EQ((*listed)["modifiers"].size(), 2u);
  // No staff id is sent, so this call also shows that the listing for order taking asks for no
  // right.
  const json offered = ok("get_modifiers_for_category", {{"category_id", category}});
  const auto shown = std::find_if(offered.begin(), offered.end(),
                                  [&](const json& g) { return g["id"] == group_id; });
  ASSERT_NE(shown, offered.end());
  ASSERT_EQ((*shown)["modifiers"].size(), 1u);
  EXPECT_EQ((*shown)["modifiers"][0]["name"], "Yulaf");

  // The text from the LAN becomes the expected value for the desktop, so both paths are held to
  // the same wording of the operation's refusal.
  const std::string operation_text = lan("get_modifier_groups", {{"staff_id", kWaiter}}).error;
  EXPECT_EQ(operation_text, "yönetim için yetkin yok");
  EXPECT_EQ(call("get_modifier_groups", {{"staff_id", kWaiter}}).text, operation_text);
  EXPECT_FALSE(call("get_modifier_groups", json::object()).ok);
}

TEST_F(CatalogCommandsTest, LanReadersAndTheCheckRefuseInTheirOrder) {
  const std::int64_t category = first_id("SELECT MIN(id) FROM categories");
  const std::int64_t product = first_id("SELECT MIN(id) FROM products");
  // A complete set for a new product, used by the loop near the end that varies only the `id`.
  const json product_args = {{"category_id", category}, {"name", "Lan Ürün"},
                             {"price_kurus", 900},      {"vat_rate", 10},
                             {"is_active", true},       {"staff_id", kCashier}};
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  // `upsert_category` with nothing but a waiter's id is refused for rights, whereas
  // `upsert_modifier` from a waiter first misses its `name`. Values are strict: 1 is not a boolean
  // and "cashier" is not a role. A missing printer target is reported as invalid, not as required,
  // and the bad `category_ids` list is reported although `name` is missing too.
  const std::vector<Case> cases = {
      // The check comes before every other argument; the modifier save reads them all first.
      {"upsert_category", {{"staff_id", kWaiter}}, "yönetim için yetkin yok"},
      {"upsert_staff",
       {{"staff_id", kCashier}, {"role", "bogus"}},
       std::string(staff::kStaffRecordsAdminOnly)},
      {"upsert_modifier",
       {{"staff_id", kWaiter}, {"group_id", 1}, {"price_delta_kurus", 0}, {"is_active", true}},
       "name gerekli"},
      {"upsert_product",
       {{"category_id", category},
        {"name", "x"},
        {"price_kurus", 9.5},
        {"vat_rate", 10},
        {"is_active", true},
        {"staff_id", kCashier}},
       "price_kurus gerekli"},
      {"upsert_product",
       {{"category_id", category},
        {"name", "x"},
        {"price_kurus", 900},
        {"vat_rate", 10},
        {"is_active", 1},
        {"staff_id", kCashier}},
       "is_active gerekli"},
      {"upsert_staff",
       {{"staff_id", kAdmin},
        {"name", "x"},
        {"role", "cashier"},
        {"pin_code", "8642"},
        {"is_active", true}},
       "rol geçersiz"},
      {"upsert_category",
       {{"staff_id", kAdmin}, {"name", "x"}, {"color_hex", "#000000"}, {"sort_order", 1}},
       "yazıcı hedefi geçersiz"},
      {"upsert_modifier_group",
       {{"staff_id", kAdmin}, {"category_ids", {"x"}}},
       "category_ids geçersiz"},
      {"get_audit_logs", {{"staff_id", kCashier}, {"limit", "10"}}, "limit gerekli"},
  };
  const std::int64_t products = count("SELECT COUNT(*) FROM products");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const commands::LanReply reply = lan(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.text);
  }
  // Two of the cases are product saves by a cashier, who has the right, so this shows that a
  // refused argument stops the save before it writes.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);

  // An id that is a text or has a fraction counts as absent: a new product, the old one untouched.
  for (const json& id : {json(std::to_string(product)), json(static_cast<double>(product) + 0.5)}) {
    // The `id` is the text of a real product's id in the first pass and that id plus one half in
    // the second. Neither is rounded or parsed.
    json args = product_args;
    args["id"] = id;
    const commands::LanReply saved = lan("upsert_product", args);
    ASSERT_TRUE(saved.ok) << saved.error;
    // A client that sends an id in the wrong type gets a new product instead of an error or an
    // update of the old one.
    EXPECT_NE(saved.value["id"], product);
  }
  // One new product for each of the two passes, even with the same name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products + 2);

  // Without category_ids the LAN saves an unlinked group; the desktop requires the list.
  const json group_args = {{"name", "Şurup"},
                           {"is_multiple_choice", true},
                           {"is_required", false},
                           {"staff_id", kAdmin}};
  const commands::LanReply group = lan("upsert_modifier_group", group_args);
  ASSERT_TRUE(group.ok) << group.error;
  EXPECT_EQ(group.value["category_ids"], json::array());
  // The same arguments on both paths: the LAN reads the missing list as empty, while the desktop
  // decoder refuses the call before its body runs.
  EXPECT_EQ(call("upsert_modifier_group", group_args).text,
            "`upsert_modifier_group` komutunun `category_ids` argümanı eksik");
}

// The five catalogue and floor commands as the management screens call them: a waiter and a call
// that names nobody change nothing, a cashier and an administrator go through.
TEST_F(CatalogCommandsTest, CatalogueCommandsRefuseAWaiterAndLetCashierAndAdminThrough) {
  const std::int64_t salon = first_id("SELECT id FROM zones WHERE name = 'Salon'");
  using Args = std::function<json()>;
  // Each entry holds a function instead of a fixed value, so every call can get arguments of its
  // own. That matters for `delete_table`, whose target is gone after one success.
  const std::vector<std::pair<const char*, Args>> commands = {
      {"get_catalog", [] { return json::object(); }},
      {"upsert_category",
       [] {
         return json{{"name", "Yeni"},
                     {"color_hex", "#123456"},
                     {"printer_target", "BAR"},
                     {"sort_order", 1}};
       }},
      {"upsert_product",
       [] {
         return json{{"category_id", 1},
                     {"name", "Yeni"},
                     {"price_kurus", 100},
                     {"vat_rate", 10},
                     {"is_active", true}};
       }},
      {"add_table",
       [&] {
         return json{{"zone_id", salon}, {"name", "Yeni"}, {"capacity", 2}};
       }},
      // Each call deletes a table of its own, made for it.
      {"delete_table",
       [&] {
         // The table is made by calling the operation directly, not by `add_table` as a command,
         // so no staff right is involved. Its separate name keeps it out of the counts of "Yeni"
         // below.
         return json{{"table_id", admin::add_table(conn(), salon, "Silinecek", 2)}};
       }},
  };
  for (const auto& [name, args_of] : commands) {
    SCOPED_TRACE(name);
    const std::int64_t categories = count("SELECT COUNT(*) FROM categories");
    const std::int64_t products = count("SELECT COUNT(*) FROM products");
    const std::int64_t tables = count("SELECT COUNT(*) FROM tables WHERE name = 'Yeni'");
    // The empty optional stands for a call without a `staff_id` key at all.
    for (const std::optional<std::int64_t> refused :
         {std::optional<std::int64_t>(kWaiter), std::optional<std::int64_t>()}) {
      json args = args_of();
      if (refused) args["staff_id"] = *refused;
      EXPECT_EQ(call(name, args).text, "yönetim için yetkin yok");
      // Built afresh for the LAN call, which is why `delete_table` leaves two tables behind for
      // each refused caller.
      args = args_of();
      if (refused) args["staff_id"] = *refused;
      EXPECT_EQ(lan(name, args).error, "yönetim için yetkin yok");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), categories);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);
    // Only tables named "Yeni" are compared; the total would have grown by the tables made for the
    // `delete_table` calls.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE name = 'Yeni'"), tables);
    // Runs after the counts were compared, since these calls are meant to write.
    for (const std::int64_t allowed : {kCashier, kAdmin}) {
      json args = args_of();
      args["staff_id"] = allowed;
      const commands::CommandReply reply = call(name, args);
      EXPECT_TRUE(reply.ok) << allowed << ": " << reply.text;
    }
  }
  // One from the cashier and one from the administrator, both by `add_table`: two tables of one
  // zone may share a name. Of the tables named "Silinecek" six were made, and these two callers
  // deleted one each, which leaves the four checked below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE name = 'Yeni'"), 2);
  // The four refused calls of delete_table, two on the desktop and two over the LAN, left their
  // tables behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE name = 'Silinecek'"), 4);
}

}  // namespace
}  // namespace zelvorin
