// The QR tokens of the tables and the guest menu behind them: the listing that makes missing
// tokens in one go, the renewal that kills the old token at once, the gate every guest call
// passes (the menu switch before the token), and the menu with the table's name and the two
// announced switches.

#include "guest/qr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalog/menu.hpp"
#include "catalog/menu_export.hpp"
#include "core/settings.hpp"
#include "guest/qr_actions.hpp"
#include "qr_fixture.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// tokens() and token_of() go through the staff listing, which stores a token for each table that
// lacks one. Calling either is therefore a write as well as a read, so a test that expects no
// tokens must count rows before it calls them.
class QrTest : public testing::QrMenuTest {
 protected:
  json tokens() { return run("qr_tables", json::object(), cashier_); }
  // Runs the whole listing as the cashier and picks the row out by table id, so asking for one
  // table's token also makes the tokens of the others.
  std::string token_of(std::int64_t table_id) {
    for (const json& row : tokens()) {
      if (row["table_id"] == table_id) return row["token"].get<std::string>();
    }
    // A fatal assertion cannot be used here, since googletest allows those only in functions that
    // return void. The failure is recorded and the test goes on with an empty token.
    ADD_FAILURE() << "no token for table " << table_id;
    return {};
  }
  // Counts the stored tokens straight from the table, without the listing, so the count itself
  // adds none.
  std::int64_t token_rows() { return conn().query_int64("SELECT COUNT(*) FROM qr_tables"); }
};

TEST_F(QrTest, FirstListingGivesEveryTableItsOwnTokenAndLaterListingsKeepThem) {
  const std::int64_t tables = conn().query_int64("SELECT COUNT(*) FROM tables");
  // The listing below proves nothing unless the seeded tables start without tokens.
  ASSERT_EQ(token_rows(), 0);
  // A table added to the first zone after the seed is listed with its zone, before the second.
  const std::int64_t late = cafe().add_table(cafe().hall, "Bar Masası");

  const json first = tokens();
  // The seeded tables were counted before the late one was added, hence the one more.
  ASSERT_EQ(static_cast<std::int64_t>(first.size()), tables + 1);
  EXPECT_EQ(token_rows(), tables + 1);
  const std::regex hex32("[0-9a-f]{32}");
  std::set<std::string> seen;
  // Despite its name this holds the id of the last zone seen: the zones are expected in the order
  // of their ids. Starting at 0 lets the first row through.
  std::int64_t last_zone_order = 0;
  std::vector<std::int64_t> salon_ids;
  for (const json& row : first) {
    const std::string token = row["token"].get<std::string>();
    EXPECT_TRUE(std::regex_match(token, hex32)) << token;
    EXPECT_TRUE(seen.insert(token).second) << "token given twice";
    const std::int64_t table_id = row["table_id"].get<std::int64_t>();
    EXPECT_EQ(row["name"], conn().query_text("SELECT name FROM tables WHERE id = ?1", table_id));
    const std::int64_t zone_id =
        conn().query_int64("SELECT zone_id FROM tables WHERE id = ?1", table_id);
    EXPECT_EQ(row["zone_name"], conn().query_text("SELECT name FROM zones WHERE id = ?1", zone_id));
    // Neighbouring rows may share a zone, so equal ids pass and only a step back to a lower zone
    // fails.
    EXPECT_GE(zone_id, last_zone_order) << "zones out of order";
    last_zone_order = zone_id;
    if (zone_id == cafe().hall) salon_ids.push_back(table_id);
  }
  // Within the hall the tables come by rising id, and the table added last must close the group
  // rather than trail the whole list.
  EXPECT_TRUE(std::is_sorted(salon_ids.begin(), salon_ids.end()));
  EXPECT_EQ(salon_ids.back(), late);

  // Comparing the whole answer checks the order and the names along with the tokens, so a second
  // listing may neither renew nor reorder them.
  EXPECT_EQ(tokens(), first);
}

TEST_F(QrTest, RenewedTokenStopsWorkingAtOnceAndTheNewOneOpensTheMenu) {
  const testing::TableId table = cafe().seeded_table(4);
  const std::string old_token = token_of(table);
  // Read before the renewal, so that the check further down can show that renewing one table
  // leaves another table's token alone.
  const std::string other_before = token_of(cafe().seeded_table(0));
  EXPECT_EQ(qr::resolve_token(conn(), old_token).table_id, table);

  const json renewed = run("renew_qr", {{"table_id", table}}, admin_);
  // The renewal answers with the full listing, already holding the new token, and a listing run
  // after it finds the same.
  EXPECT_EQ(renewed, tokens());
  const std::string new_token = token_of(table);
  EXPECT_NE(new_token, old_token);
  EXPECT_EQ(token_of(cafe().seeded_table(0)), other_before);

  EXPECT_DB_ERROR(qr::guest_menu(database(), old_token, ""), ErrorKind::NotFound,
                  "QR kod geçersiz");
  const json menu = qr::guest_menu(database(), new_token, "");
  EXPECT_EQ(menu["table_name"], conn().query_text("SELECT name FROM tables WHERE id = ?1", table));
  const qr::TokenTable resolved = qr::resolve_token(conn(), new_token);
  EXPECT_EQ(resolved.table_id, table);
  EXPECT_EQ(resolved.table_name, menu["table_name"]);
}

TEST_F(QrTest, RenewalOfAnUnknownOrTokenlessTableIsNoError) {
  // Before any listing no table has a token: the renewal makes them all through the listing.
  const json after = run("renew_qr", {{"table_id", cafe().seeded_table(1)}}, cashier_);
  EXPECT_EQ(static_cast<std::int64_t>(after.size()), token_rows());
  EXPECT_GT(token_rows(), 0);
  // An id that belongs to no table changes nothing: the answer equals the earlier listing token
  // for token.
  EXPECT_EQ(run("renew_qr", {{"table_id", 999999}}, cashier_), after);
}

TEST_F(QrTest, RefusalsOfTheStaffActionsStoreNoToken) {
  struct Case {
    std::string action;
    json payload;
    std::int64_t staff;
    ErrorKind kind;
    std::string error;
  };
  // The waiter's renewal carries a well-formed payload, so only the missing right can refuse it.
  // For the cashier a table_id sent as text or as 1.5 counts as missing; neither is turned into a
  // number.
  const std::vector<Case> cases = {
      {"qr_tables", json::object(), waiter_, ErrorKind::Denied, "bu işlem için yetkin yok"},
      {"renew_qr", {{"table_id", 1}}, waiter_, ErrorKind::Denied, "bu işlem için yetkin yok"},
      {"renew_qr", json::object(), cashier_, ErrorKind::InvalidInput, "table_id gerekli"},
      {"renew_qr", {{"table_id", "1"}}, cashier_, ErrorKind::InvalidInput, "table_id gerekli"},
      {"renew_qr", {{"table_id", 1.5}}, cashier_, ErrorKind::InvalidInput, "table_id gerekli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.payload.dump());
    EXPECT_DB_ERROR(run(c.action, c.payload, c.staff), c.kind, c.error);
    // Counted after each case, before tokens() is called for the first time in this test, as that
    // call would fill the table.
    EXPECT_EQ(token_rows(), 0);
  }
  // A renewal refused after tokens exist leaves them as they were.
  const json before = tokens();
  EXPECT_DB_ERROR(run("renew_qr", json::object(), cashier_), ErrorKind::InvalidInput,
                  "table_id gerekli");
  EXPECT_EQ(tokens(), before);
}

TEST_F(QrTest, ClosedMenuAnswersAlikeForEveryTokenBeforeTheTokenIsLookedAt) {
  const std::string good = token_of(cafe().seeded_table(0));
  for (const std::string value : {"", "0", "true", "1 ", " 1", "11", "yes"}) {
    SCOPED_TRACE("qr_menu=\"" + value + "\"");
    settings::set_value(conn(), settings::kQrMenu, value);
    // A valid, an unknown and an empty token must get the same refusal, so the answer of a closed
    // menu tells nothing about whether a token exists.
    for (const std::string& token : {good, std::string("nope"), std::string()}) {
      EXPECT_DB_ERROR(qr::resolve_token(conn(), token), ErrorKind::RuleRefused, "QR menü kapalı");
      EXPECT_DB_ERROR(qr::guest_menu(database(), token, "en"), ErrorKind::RuleRefused,
                      "QR menü kapalı");
    }
  }
  conn().execute("DELETE FROM app_settings WHERE key = 'mod_qr_menu'");
  EXPECT_DB_ERROR(qr::resolve_token(conn(), good), ErrorKind::RuleRefused, "QR menü kapalı");
  // Closing the menu does not void the tokens: the one read at the start works again as soon as
  // the switch is back at 1.
  settings::set_value(conn(), settings::kQrMenu, "1");
  EXPECT_EQ(qr::resolve_token(conn(), good).table_id, cafe().seeded_table(0));
}

TEST_F(QrTest, TokenMustMatchByteForByte) {
  const std::string good = token_of(cafe().seeded_table(2));
  std::string upper = good;
  // std::toupper is undefined for negative values other than EOF, so the character goes through
  // unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each variant is off by a little: letter case, a space on either side, one character short, one
  // too many. The leading percent sign would find the token if the lookup compared with LIKE.
  for (const std::string& token :
       {upper, good + " ", " " + good, good.substr(0, 31), good + "0", std::string("%") + good}) {
    SCOPED_TRACE(token);
    EXPECT_DB_ERROR(qr::resolve_token(conn(), token), ErrorKind::NotFound, "QR kod geçersiz");
  }
  // A deleted table takes its token with it.
  const testing::TableId extra = cafe().add_table(cafe().hall, "Geçici");
  const std::string extra_token = token_of(extra);
  // The statement names only the tables row, so the count of zero below shows that the row in
  // qr_tables went with it.
  conn().execute("DELETE FROM tables WHERE id = ?1", extra);
  EXPECT_DB_ERROR(qr::resolve_token(conn(), extra_token), ErrorKind::NotFound, "QR kod geçersiz");
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM qr_tables WHERE token = ?1", extra_token), 0);
}

TEST_F(QrTest, MenuAnnouncesOrderingAndFeedbackOnlyAtExactlyOne) {
  const std::string token = token_of(cafe().seeded_table(0));
  struct Case {
    std::string ordering;
    std::string feedback;
    bool ordering_on;
    bool feedback_on;
  };
  // The mixed pairs show that neither switch depends on the other. Values close to the right one,
  // such as 10 or a 1 with a space beside it, count as off.
  const std::vector<Case> cases = {
      {"1", "1", true, true},     {"1", "", true, false},       {"", "1", false, true},
      {"10", "1 ", false, false}, {" 1", "true", false, false}, {"0", "1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordering + "/" + c.feedback);
    settings::set_value(conn(), settings::kQrOrdering, c.ordering);
    settings::set_value(conn(), settings::kFeedback, c.feedback);
    const json menu = qr::guest_menu(database(), token, "");
    EXPECT_EQ(menu["ordering"], c.ordering_on);
    EXPECT_EQ(menu["feedback"], c.feedback_on);
  }
}

TEST_F(QrTest, MenuCarriesBusinessNameTablePricesAndTheLanguageAsked) {
  const std::string token = token_of(cafe().seeded_table(0));
  const testing::CategoryId category = cafe().category("Tatlılar", db::PrinterTarget::Kitchen);
  const testing::ProductId cake = cafe().product(category, "Cheesecake", 15000);
  // A takeaway price exists but the table menu keeps the product's own price.
  run("save_product_extras", {{"product_id", cake}, {"channel_prices", {{"TAKEAWAY", 17000}}}},
      admin_);

  json menu = qr::guest_menu(database(), token, "");
  EXPECT_EQ(menu["business_name"], "");
  settings::set_value(conn(), settings::kBusinessName, "Deniz Kafe");
  run("save_translations",
      {{"lang", "de"},
       {"rows",
        {{{"kind", "PRODUCT"}, {"ref_id", cake}, {"name", "Käsekuchen"}, {"description", ""}}}}},
      cashier_);

  const auto product_in = [&](const json& m) {
    for (const json& c : m["categories"]) {
      if (c["id"] != category) continue;
      for (const json& p : c["products"]) {
        if (p["id"] == cake) return p;
      }
    }
    // A product that is not found comes back as JSON null. Looking up a key in that temporary
    // gives null again, so the comparisons below fail cleanly instead of throwing.
    return json();
  };
  const json turkish = qr::guest_menu(database(), token, "");
  const json german = qr::guest_menu(database(), token, "de");
  // No translation is stored for this language, so the product keeps its own name and the call is
  // not refused.
  const json unknown = qr::guest_menu(database(), token, "fr");
  EXPECT_EQ(turkish["business_name"], "Deniz Kafe");
  EXPECT_EQ(product_in(turkish)["name"], "Cheesecake");
  EXPECT_EQ(product_in(turkish)["price_kurus"], 15000);
  EXPECT_EQ(product_in(german)["name"], "Käsekuchen");
  EXPECT_EQ(product_in(german)["price_kurus"], 15000);
  EXPECT_EQ(product_in(unknown)["name"], "Cheesecake");
  EXPECT_EQ(german["languages"], json({"de"}));
  // The menu part is the export's, unchanged.
  json exported = menu::export_menu(conn(), "de", menu::Takeaway::No);
  EXPECT_EQ(german["categories"], exported["categories"]);
  EXPECT_EQ(german["languages"], exported["languages"]);
  // Reading the menu writes nothing.
  EXPECT_EQ(token_rows(), conn().query_int64("SELECT COUNT(*) FROM tables"));
}

}  // namespace
}  // namespace zelvorin
