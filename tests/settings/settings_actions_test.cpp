// The settings store and the settings module's actions, run the way the program runs them: through
// the action table and the module runner's transaction, so that a refusal rolls back everything
// the same action wrote before it.

#include "settings/settings_actions.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/pricing_combos.hpp"
#include "core/actions.hpp"
#include "core/settings.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Drives the settings actions as an admin, cashier or waiter and then reads the store directly, so
// that both the answer and the stored text are checked. Values live in app_settings as text under
// a mod_ prefix, and the typed readers and the JSON answers are derived from that text. Saving a
// feature flag can also create that device's key, which the display functions later demand
// together with the flag. Most groups of cases share one database within a test, so what an
// accepted call stored is still there for the next one.
class SettingsTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  // The module's actions are added to table_ after the base set-up; run can reach save_settings
  // and the others only once they are registered.
  void SetUp() override {
    WithCafeMembers::SetUp();
    settings::register_actions(table_);
  }
  // Saves as the admin, because the other two roles are refused, and hands back the action's
  // answer.
  json save(json payload) { return run("save_settings", std::move(payload), admin_); }
  // Reads the stored text without going through an action, so a flag shows as "1" or "0" and a
  // number as its digits.
  std::string stored(const char* name) { return settings::get_value(conn(), name); }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
};

// A device key is exactly 32 lower-case hexadecimal digits. The type is tested first because
// get<std::string> throws on a JSON value that is not a string.
bool is_device_key(const json& value) {
  if (!value.is_string()) return false;
  const std::string key = value.get<std::string>();
  if (key.size() != 32) return false;
  for (const char c : key) {
    // The cast matters: std::isdigit is undefined for a negative char, which a byte outside ASCII
    // can be.
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// The full answer for somebody who is not an admin. It is compared as a whole, so a setting added
// to the answer must be added here too, with its JSON type: text as "", flags as false, numbers as
// 0.
const json kFreshSettings = {
    {"business_name", ""},    {"business_tax_no", ""},   {"business_tax_office", ""},
    {"business_address", ""}, {"branch_name", ""},       {"branch_folder", ""},
    {"scale_prefix", ""},     {"qr_menu", false},        {"qr_ordering", false},
    {"display", false},       {"kiosk", false},          {"kiosk_send", false},
    {"queue", false},         {"drawer_auto", false},    {"feedback", false},
    {"points_percent", 0},    {"birthday_percent", 0},   {"alert_voids", 0},
    {"alert_comp_kurus", 0},  {"alert_discount_pct", 0},
};

TEST_F(SettingsTest, StoreKeepsModuleSettingsUnderTheirPrefixAndReadsUnsetAsEmpty) {
  EXPECT_EQ(settings::get_value(conn(), "business_name"), "");
  EXPECT_FALSE(settings::get_flag(conn(), "qr_menu"));
  EXPECT_EQ(settings::get_int(conn(), "points_percent"), 0);

  settings::set_value(conn(), "business_name", "Köşe Kafe");
  // The second write to the same name must replace the first, which the reads below confirm.
  settings::set_value(conn(), "business_name", "Köşe Kafe 2");
  // The caller's name gets mod_ put in front of it in the table, and no row exists under the bare
  // name.
  EXPECT_EQ(conn().query_text("SELECT value FROM app_settings WHERE key = ?1", "mod_business_name"),
            "Köşe Kafe 2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_settings WHERE key = 'business_name'"), 0);
  EXPECT_EQ(settings::get_value(conn(), "business_name"), "Köşe Kafe 2");
  // The plain backup key is not a module setting.
  EXPECT_EQ(settings::get_backup_folder_setting(*database_), std::nullopt);
  conn().execute("INSERT INTO app_settings (key, value) VALUES ('backup_folder', '/yedek')");
  // get_value looks for mod_backup_folder, so the row just inserted under the plain key stays
  // invisible to it, while the backup reader finds that row.
  EXPECT_EQ(settings::get_value(conn(), "backup_folder"), "");
  EXPECT_EQ(settings::get_backup_folder_setting(*database_), "/yedek");
}

TEST_F(SettingsTest, FlagsAreOnOnlyForExactlyOneAndNumbersParseStrictly) {
  settings::set_value(conn(), "kiosk", "1");
  EXPECT_TRUE(settings::get_flag(conn(), "kiosk"));
  // The flag is a comparison of text, not of numbers: "01" and " 1" are off although they could be
  // read as one.
  for (const char* text : {"0", "", "true", " 1", "01", "2"}) {
    settings::set_value(conn(), "kiosk", text);
    EXPECT_FALSE(settings::get_flag(conn(), "kiosk")) << text;
  }
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // A number is one optional sign and then digits up to the end of the text. Leading zeros are
  // allowed, while spaces, fractions, exponents and a second sign make the whole text 0. One past
  // the 64-bit maximum also gives 0 and is not clamped to the maximum.
  const std::vector<Case> cases = {
      {"42", 42},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"", 0},
      {" 5", 0},
      {"5 ", 0},
      {"1.5", 0},
      {"1e3", 0},
      {"abc", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", 0},
  };
  for (const Case& c : cases) {
    settings::set_value(conn(), "alert_voids", c.text);
    EXPECT_EQ(settings::get_int(conn(), "alert_voids"), c.value) << '"' << c.text << '"';
  }
}

TEST_F(SettingsTest, AFreshDatabaseAnswersDefaultsAndShowsDeviceKeysOnlyToAnAdmin) {
  // Cashier and waiter get the same object, without even the names of the key fields.
  EXPECT_EQ(run("settings", json::object(), cashier_), kFreshSettings);
  EXPECT_EQ(run("settings", json::object(), waiter_), kFreshSettings);
  json with_keys = kFreshSettings;
  // Before a key is made the admin sees its field as empty text, so the field is present either
  // way.
  for (const char* key : {"platform_key", "display_key", "kiosk_key", "queue_key"}) {
    with_keys[key] = "";
  }
  EXPECT_EQ(run("settings", json::object(), admin_), with_keys);
  // The order chosen for the display is kept in the same store but is not part of the settings
  // answer, even for an admin.
  EXPECT_FALSE(run("settings", json::object(), admin_).contains("display_order"));
}

TEST_F(SettingsTest, OnlyAnAdminChangesSettingsOrRenewsKeys) {
  // Both payloads are valid, so the role alone causes the refusal.
  for (const std::int64_t who : {cashier_, waiter_}) {
    EXPECT_DB_ERROR(run("save_settings", {{"business_name", "X"}}, who), ErrorKind::Denied,
                    "bu ayarı yalnız yönetici değiştirir");
    EXPECT_DB_ERROR(run("renew_key", {{"key", "display_key"}}, who), ErrorKind::Denied,
                    "bu ayarı yalnız yönetici değiştirir");
  }
  // No prefixed row exists afterwards. This also shows that a fresh database stores no module
  // settings and that the defaults come from reading unset names.
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_settings WHERE key LIKE 'mod_%'"), 0);
}

TEST_F(SettingsTest, SaveSettingsAcceptsAndRefusesEachSettingsValues) {
  // A directory that exists during the test; adding "/yok" to it gives the path that does not.
  const std::string existing_folder = dir().string();
  struct Case {
    const char* what;
    json payload;
    std::optional<ErrorKind> kind;  // with the refusal
    std::string refusal;            // empty when accepted
    const char* setting;            // checked when accepted
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"name at its limit",
       {{"business_name", std::string(80, 'a')}},
       std::nullopt,
       "",
       "business_name",
       std::string(80, 'a')},
      {"name trimmed",
       {{"business_name", "  Köşe Kafe \u00A0"}},
       std::nullopt,
       "",
       "business_name",
       "Köşe Kafe"},
      {"name over its limit",
       {{"business_name", std::string(81, 'a')}},
       ErrorKind::InvalidInput,
       "metin en fazla 80 karakter olabilir",
       "",
       ""},
      {"address over its limit",
       {{"business_address", std::string(201, 'x')}},
       ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir",
       "",
       ""},
      {"tax number of five digits",
       {{"business_tax_no", "12345"}},
       ErrorKind::InvalidInput,
       "vergi no 10, TC kimlik no 11 hane olmalı",
       "",
       ""},
      {"tax number of ten digits",
       {{"business_tax_no", "1234567890"}},
       std::nullopt,
       "",
       "business_tax_no",
       "1234567890"},
      {"citizen number of eleven digits",
       {{"business_tax_no", "12345678901"}},
       std::nullopt,
       "",
       "business_tax_no",
       "12345678901"},
      {"eleven characters with a letter",
       {{"business_tax_no", "1234567890a"}},
       ErrorKind::InvalidInput,
       "vergi no 10, TC kimlik no 11 hane olmalı",
       "",
       ""},
      {"points at its limit", {{"points_percent", 50}}, std::nullopt, "", "points_percent", "50"},
      {"points above its limit",
       {{"points_percent", 51}},
       ErrorKind::InvalidInput,
       "points_percent 0 ile 50 arasında olmalı",
       "",
       ""},
      {"points below zero",
       {{"points_percent", -1}},
       ErrorKind::InvalidInput,
       "points_percent 0 ile 50 arasında olmalı",
       "",
       ""},
      {"points as a fraction", {{"points_percent", 2.5}}, std::nullopt, "", "points_percent", "0"},
      {"points as text", {{"points_percent", "7"}}, std::nullopt, "", "points_percent", "0"},
      {"points beyond 64 bits",
       {{"points_percent", std::numeric_limits<std::uint64_t>::max()}},
       std::nullopt,
       "",
       "points_percent",
       "0"},
      {"comp amount above its limit",
       {{"alert_comp_kurus", 100000001}},
       ErrorKind::InvalidInput,
       "alert_comp_kurus 0 ile 100000000 arasında olmalı",
       "",
       ""},
      {"comp amount at its limit",
       {{"alert_comp_kurus", 100000000}},
       std::nullopt,
       "",
       "alert_comp_kurus",
       "100000000"},
      {"discount alert above its limit",
       {{"alert_discount_pct", 101}},
       ErrorKind::InvalidInput,
       "alert_discount_pct 0 ile 100 arasında olmalı",
       "",
       ""},
      {"scale prefix of two digits",
       {{"scale_prefix", "27"}},
       std::nullopt,
       "",
       "scale_prefix",
       "27"},
      {"empty scale prefix", {{"scale_prefix", ""}}, std::nullopt, "", "scale_prefix", ""},
      {"scale prefix of one digit",
       {{"scale_prefix", "2"}},
       ErrorKind::InvalidInput,
       "terazi ön eki iki rakam olmalı, örnek 27",
       "",
       ""},
      {"scale prefix of two letters",
       {{"scale_prefix", "ab"}},
       ErrorKind::InvalidInput,
       "terazi ön eki iki rakam olmalı, örnek 27",
       "",
       ""},
      {"scale prefix too long",
       {{"scale_prefix", "271"}},
       ErrorKind::InvalidInput,
       "metin en fazla 2 karakter olabilir",
       "",
       ""},
      {"branch folder that is missing",
       {{"branch_name", "Merkez"}, {"branch_folder", existing_folder + "/yok"}},
       ErrorKind::File,
       "şube klasörü bulunamadı",
       "",
       ""},
      {"branch folder without a branch name",
       {{"branch_folder", existing_folder}},
       ErrorKind::InvalidInput,
       "şube klasörü için şube adı gerekli",
       "",
       ""},
      {"branch folder with a branch name",
       {{"branch_name", "Merkez"}, {"branch_folder", existing_folder}},
       std::nullopt,
       "",
       "branch_folder",
       existing_folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a named business, so that a refusal is seen to undo the other
    // writes of its own call.
    settings::set_value(conn(), "business_name", "Önceki");
    // A copy, since the case itself is const and the payload may be given a name below.
    json payload = c.payload;
    // The extra name gives each call a second write that a refusal has to undo. Cases about the
    // name keep their own value.
    if (!payload.contains("business_name")) payload["business_name"] = "Yeni";
    // An empty refusal marks an accepted case. Only the other branch may dereference kind, which
    // holds no value for accepted cases.
    if (c.refusal.empty()) {
      const json answer = save(payload);
      EXPECT_EQ(stored(c.setting), c.stored);
      // The answer is the settings object as it now reads.
      EXPECT_EQ(answer, run("settings", json::object(), admin_));
    } else {
      EXPECT_DB_ERROR(save(payload), *c.kind, c.refusal);
      // Had the refused call kept its name write, this would read "Yeni".
      EXPECT_EQ(stored("business_name"), "Önceki");
    }
  }
}

TEST_F(SettingsTest, SavingWritesEveryFlagAndSwitchesOffTheMissingOnes) {
  save({{"feedback", true}, {"qr_menu", true}});
  EXPECT_EQ(stored("feedback"), "1");
  EXPECT_EQ(stored("qr_menu"), "1");
  // A flag left out of the payload is written as "0"; it does not stay unset.
  EXPECT_EQ(stored("kiosk_send"), "0");
  // Only JSON true switches a flag on.
  const json answer = save({{"qr_menu", 1}, {"kiosk_send", "true"}});
  // Saving replaces all flags, it does not merge them: feedback was on and goes off because this
  // payload lacks it. A caller must therefore send every flag that should stay on.
  EXPECT_EQ(stored("feedback"), "0");
  EXPECT_EQ(stored("qr_menu"), "0");
  EXPECT_EQ(stored("kiosk_send"), "0");
  EXPECT_EQ(answer["feedback"], false);
  // The keys are the admin's, so the answer carries them.
  EXPECT_TRUE(answer.contains("queue_key"));
}

TEST_F(SettingsTest, DeviceKeysAreMadeOnFirstSwitchingOnAndChangeOnlyWhenRenewed) {
  // Only the display is switched on, so only its key is made. The platform key has no flag in
  // these saves and stays empty.
  const json first = save({{"display", true}});
  // Stops the test here on failure, since the later comparisons all lean on this first key.
  ASSERT_TRUE(is_device_key(first["display_key"])) << first["display_key"];
  EXPECT_EQ(first["kiosk_key"], "");
  EXPECT_EQ(first["queue_key"], "");
  EXPECT_EQ(first["platform_key"], "");

  // The display is saved as on a second time and must keep its key, while kiosk and queue get
  // theirs now. The two new keys must differ from each other.
  const json again = save({{"display", true}, {"kiosk", true}, {"queue", true}});
  EXPECT_EQ(again["display_key"], first["display_key"]);
  EXPECT_TRUE(is_device_key(again["kiosk_key"]));
  EXPECT_TRUE(is_device_key(again["queue_key"]));
  EXPECT_NE(again["kiosk_key"], again["queue_key"]);

  // The empty payload switches every flag off but leaves the keys, so a device keeps working with
  // its old key once its feature is switched on again.
  const json off = save(json::object());
  EXPECT_EQ(off["display_key"], first["display_key"]);
  EXPECT_EQ(off["display"], false);

  // Renewal replaces the named key and no other; the kiosk key is compared below to show it.
  const json renewed = run("renew_key", {{"key", "display_key"}}, admin_);
  EXPECT_TRUE(is_device_key(renewed["display_key"]));
  EXPECT_NE(renewed["display_key"], first["display_key"]);
  EXPECT_EQ(renewed["kiosk_key"], again["kiosk_key"]);
  // Renewal also makes a key that did not exist before, as the platform key was empty until now.
  EXPECT_TRUE(is_device_key(run("renew_key", {{"key", "platform_key"}}, admin_)["platform_key"]));

  // The name must be one of the key settings, written without the prefix. A flag's name, a
  // prefixed name, a number, a missing field and a payload that is no object all get the same
  // refusal.
  for (const json& payload : {json{{"key", "display"}}, json{{"key", "mod_display_key"}},
                              json{{"key", 1}}, json::object(), json::array()}) {
    EXPECT_DB_ERROR(run("renew_key", payload, admin_), ErrorKind::InvalidInput, "key geçersiz");
  }
}

TEST_F(SettingsTest, ADeviceKeyMatchesOnlyItselfAndNeverWhenEmpty) {
  // No key is stored yet and an unset setting reads as empty, so a plain comparison would let the
  // empty key match. It has to be refused on its own.
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", ""));
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", "x"));
  const std::string key = save({{"kiosk", true}})["kiosk_key"].get<std::string>();
  EXPECT_TRUE(settings::device_key_matches(conn(), "kiosk_key", key));
  std::string other = key;
  // Swaps the last character for a different one in either case: '0' becomes '1', and anything
  // else becomes '0'. The length stays 32.
  other.back() = other.back() == '0' ? '1' : '0';
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", other));
  // Being the start of the real key is not enough with 31 characters, nor is the real key with one
  // more character, 33 in all.
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", key.substr(0, 31)));
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", key + "0"));
  EXPECT_FALSE(settings::device_key_matches(conn(), "kiosk_key", ""));
}

TEST_F(SettingsTest, TheCustomerDisplayAcceptsOnlyItsKeyWhileSwitchedOn) {
  // A display that was never switched on, an empty key, a wrong key and a switched-off display
  // share one refusal, so the caller cannot tell them apart.
  EXPECT_DB_ERROR(settings::require_display_key(conn(), ""), ErrorKind::NotFound,
                  "ekran bulunamadı");
  const std::string key = save({{"display", true}})["display_key"].get<std::string>();
  EXPECT_NO_THROW(settings::require_display_key(conn(), key));
  EXPECT_DB_ERROR(settings::require_display_key(conn(), ""), ErrorKind::NotFound,
                  "ekran bulunamadı");
  EXPECT_DB_ERROR(settings::require_display_key(conn(), std::string(32, '0')), ErrorKind::NotFound,
                  "ekran bulunamadı");
  // Switching off leaves the key stored, so the refusal that follows comes from the flag alone.
  save(json::object());
  EXPECT_DB_ERROR(settings::require_display_key(conn(), key), ErrorKind::NotFound,
                  "ekran bulunamadı");
}

TEST_F(SettingsTest, SetDisplayStoresAnIntegerOrClearsTheDisplay) {
  struct Case {
    json payload;
    std::string stored;
    std::optional<std::int64_t> order;
  };
  // Only a JSON integer chooses an order. A text such as "17", null, a fraction or a missing field
  // is not refused but clears the choice.
  const std::vector<Case> cases = {
      {{{"order_id", 17}}, "17", 17},
      {{{"order_id", "17"}}, "", std::nullopt},
      {{{"order_id", nullptr}}, "", std::nullopt},
      {{{"order_id", 4.5}}, "", std::nullopt},
      {json::object(), "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    // Starting from "99" makes clearing visible: an action that merely ignored a bad value would
    // leave 99 behind.
    settings::set_value(conn(), "display_order", "99");
    // Anyone who may act may choose what the display shows.
    EXPECT_EQ(run("set_display", c.payload, waiter_), nullptr);
    EXPECT_EQ(stored("display_order"), c.stored);
    // The reader turns the empty text into no order, not into order 0.
    EXPECT_EQ(settings::display_order_id(conn()), c.order);
  }
}

TEST_F(SettingsTest, MoveTableChecksRightsPositionAndTableInThatOrder) {
  const std::int64_t table_id = cafe().seeded_table(0);
  struct Case {
    json payload;
    std::int64_t staff;
    ErrorKind kind;
    std::string refusal;
  };
  // Each row passes the checks before the one it is meant to fail: rights, x, y, range, presence
  // of table_id, then the lookup. A y of -1 without any table_id is therefore answered with the
  // position's text.
  const std::vector<Case> refused = {
      {{{"table_id", table_id}, {"x", 10}, {"y", 10}},
       waiter_,
       ErrorKind::Denied,
       "bu işlem için yetkin yok"},
      {{{"table_id", table_id}, {"y", 10}}, cashier_, ErrorKind::InvalidInput, "x gerekli"},
      {{{"table_id", table_id}, {"x", 10}, {"y", "10"}},
       cashier_,
       ErrorKind::InvalidInput,
       "y gerekli"},
      // The position is refused before the table is looked up.
      {{{"table_id", 999999}, {"x", 1001}, {"y", 0}},
       cashier_,
       ErrorKind::InvalidInput,
       "masa konumu geçersiz"},
      {{{"x", 0}, {"y", -1}}, cashier_, ErrorKind::InvalidInput, "masa konumu geçersiz"},
      {{{"x", 0}, {"y", 0}}, cashier_, ErrorKind::InvalidInput, "table_id gerekli"},
      {{{"table_id", 999999}, {"x", 0}, {"y", 0}},
       cashier_,
       ErrorKind::NotFound,
       "masa bulunamadı"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(run("move_table", c.payload, c.staff), c.kind, c.refusal);
  }
  // The accepted move uses both ends of the range, 1000 and 0, and a cashier may make it.
  EXPECT_EQ(run("move_table", {{"table_id", table_id}, {"x", 1000}, {"y", 0}}, cashier_), nullptr);
  EXPECT_EQ(conn().query_int64("SELECT pos_x FROM tables WHERE id = ?1", table_id), 1000);
  EXPECT_EQ(conn().query_int64("SELECT pos_y FROM tables WHERE id = ?1", table_id), 0);
}

TEST_F(SettingsTest, ProductInformationIsSavedWithItsLimits) {
  // The lowest and the highest id serve as two different products; the variable names are only
  // labels.
  const std::int64_t tea = conn().query_int64("SELECT MIN(id) FROM products");
  const std::int64_t coffee = conn().query_int64("SELECT MAX(id) FROM products");
  struct Case {
    json payload;
    ErrorKind kind;
    std::string refusal;
  };
  // Calories run from 0 to 20000. A number beyond 64 bits is refused here, whereas the same number
  // in points_percent is saved as 0.
  const std::vector<Case> refused = {
      {{{"product_id", tea}, {"calories", 20001}}, ErrorKind::InvalidInput, "kalori geçersiz"},
      {{{"product_id", tea}, {"calories", -1}}, ErrorKind::InvalidInput, "kalori geçersiz"},
      {{{"product_id", tea}, {"calories", std::numeric_limits<std::uint64_t>::max()}},
       ErrorKind::InvalidInput,
       "kalori geçersiz"},
      {{{"product_id", tea}, {"external_code", std::string(61, 'k')}},
       ErrorKind::InvalidInput,
       "metin en fazla 60 karakter olabilir"},
      {{{"product_id", tea}, {"allergens", std::string(201, 'a')}},
       ErrorKind::InvalidInput,
       "metin en fazla 200 karakter olabilir"},
      {{{"product_id", tea}, {"description", std::string(301, 'd')}},
       ErrorKind::InvalidInput,
       "metin en fazla 300 karakter olabilir"},
      {{{"product_id", "1"}}, ErrorKind::InvalidInput, "product_id gerekli"},
      {{{"product_id", 999999}}, ErrorKind::NotFound, "ürün bulunamadı"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_DB_ERROR(run("save_product_info", c.payload, cashier_), c.kind, c.refusal);
  }
  // A waiter may read product information but not save it; the read below gets as far as looking
  // for the product.
  EXPECT_DB_ERROR(run("save_product_info", {{"product_id", tea}}, waiter_), ErrorKind::Denied,
                  "bu işlem için yetkin yok");
  EXPECT_DB_ERROR(run("product_info", {{"product_id", 999999}}, waiter_), ErrorKind::NotFound,
                  "ürün bulunamadı");

  // A purchase cost makes the unit cost visible, so the answer is seen to carry it.
  conn().execute("UPDATE products SET avg_cost_milli = 12345 WHERE id = ?1", tea);
  // 20000 is the highest calorie count accepted, and the padded allergens text comes back trimmed.
  const json saved = run("save_product_info",
                         {{"product_id", tea},
                          {"calories", 20000},
                          {"allergens", " süt "},
                          {"description", "Demlik çay"},
                          {"external_code", "YS-1"}},
                         cashier_);
  EXPECT_EQ(saved["product_id"], tea);
  EXPECT_EQ(saved["calories"], 20000);
  EXPECT_EQ(saved["allergens"], "süt");
  EXPECT_EQ(saved["description"], "Demlik çay");
  EXPECT_EQ(saved["external_code"], "YS-1");
  // The expected cost comes from the pricing function, so this test does not repeat its rounding.
  // The check for a value other than 0 keeps two zeros from passing as agreement.
  EXPECT_EQ(saved["cost_kurus"], pricing::product_unit_cost(conn(), tea));
  EXPECT_NE(saved["cost_kurus"], 0);
  EXPECT_EQ(run("product_info", {{"product_id", tea}}, waiter_), saved);

  // A fraction is no calorie count; empty texts stay empty texts, and two products may both have
  // no platform code.
  const json cleared =
      run("save_product_info", {{"product_id", tea}, {"calories", 12.5}}, cashier_);
  // Fields left out are cleared, not kept: the code YS-1 and the allergens saved above are gone
  // after a call that named only the calories.
  EXPECT_TRUE(cleared["calories"].is_null());
  EXPECT_EQ(cleared["external_code"], "");
  EXPECT_EQ(cleared["allergens"], "");
  EXPECT_NO_THROW(run("save_product_info", {{"product_id", coffee}}, cashier_));

  // Puts the code back, since the clearing save removed it. Saving it again on the same product
  // must not count as a clash with itself; only the other product is refused.
  run("save_product_info", {{"product_id", tea}, {"external_code", "YS-1"}}, cashier_);
  EXPECT_NO_THROW(
      run("save_product_info", {{"product_id", tea}, {"external_code", "YS-1"}}, cashier_));
  EXPECT_DB_ERROR(
      run("save_product_info", {{"product_id", coffee}, {"external_code", "YS-1"}}, cashier_),
      ErrorKind::RuleRefused, "bu platform kodu başka üründe");
}

}  // namespace
}  // namespace zelvorin

namespace zelvorin {
namespace {

// The customer display: the chosen open order's stored money columns are what it must show, and a
// voided line must not appear.
TEST_F(SettingsTest, TheCustomerDisplayShowsTheChosenOpenOrderWithoutVoidLines) {
  const std::string key =
      save({{"display", true}, {"business_name", "Köşe Kahve"}})["display_key"].get<std::string>();
  // The key is checked before anything is shown, and one extra character is enough to be refused.
  EXPECT_DB_ERROR(settings::get_customer_display(conn(), key + "0"), ErrorKind::NotFound,
                  "ekran bulunamadı");
  // With no order chosen the display still gets the business name, and order is null.
  EXPECT_EQ(settings::get_customer_display(conn(), key),
            json({{"business_name", "Köşe Kahve"}, {"order", nullptr}}));

  // A takeaway of two Lattes waiting, a voided cake and a tea sent in the first course, with a
  // discount of 500 and 1000 paid.
  const testing::CategoryId shelf = cafe().category("Vitrin");
  // The lines keep the order given here, so lines[1] is the cake and lines[2] the tea in the calls
  // below.
  const testing::PlacedOrder placed =
      cafe().takeaway(std::nullopt, {{cafe().product(shelf, "Latte", 1000), 2},
                                     {cafe().product(shelf, "Kek", 700)},
                                     {cafe().product(shelf, "Çay", 1000)}});
  const std::int64_t order = placed.id;
  cafe().void_line(placed.lines[1]);
  // The tea gets its course before that course is sent, so the Lattes remain waiting while the tea
  // has gone.
  cafe().set_course(placed.lines[2], 1);
  cafe().send_course(order, 1);
  cafe().discount(order, 500);
  cafe().open_drawer();
  cafe().pay(order, 1000);
  settings::set_value(conn(), "display_order", std::to_string(order));

  // Two Lattes at 1000 and one tea at 1000 make 3000; the voided cake's 700 is not counted. Taking
  // off the discount of 500 and the 1000 paid leaves 1500. Sent and waiting lines are shown alike.
  const json expected_order = {{"items",
                                {{{"name", "Latte"}, {"quantity", 2}, {"total_kurus", 2000}},
                                 {{"name", "Çay"}, {"quantity", 1}, {"total_kurus", 1000}}}},
                               {"total_kurus", 3000},
                               {"discount_kurus", 500},
                               {"paid_kurus", 1000},
                               {"remaining_kurus", 1500}};
  EXPECT_EQ(settings::get_customer_display(conn(), key),
            json({{"business_name", "Köşe Kahve"}, {"order", expected_order}}));

  // A closed order stays chosen but shows as none; an id of no order is the loader's refusal.
  cafe().pay_in_full(order);
  EXPECT_EQ(settings::get_customer_display(conn(), key)["order"], nullptr);
  // Only one order is placed in this test, so this id belongs to none. The refusal speaks of the
  // order, not of the display, because the key was accepted.
  settings::set_value(conn(), "display_order", std::to_string(order + 100));
  EXPECT_DB_ERROR(settings::get_customer_display(conn(), key), ErrorKind::NotFound,
                  "sipariş bulunamadı");
}

}  // namespace
}  // namespace zelvorin
