// Campaigns: which lines a campaign covers (scope, minimum gross, minute windows over midnight,
// weekdays and dates, judged by each line's own time), the discount of an order, and the save
// action's rules, run through the action table and the module runner.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/pricing.hpp"
#include "core/actions.hpp"
#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;
using pricing::Campaign;
using pricing::CampaignKind;
using pricing::CampaignLine;
using pricing::CampaignScope;

// Unix seconds of a local (UTC+3) wall-clock time.
std::int64_t local_time(std::int64_t year, unsigned month, unsigned day, std::int64_t hour,
                        std::int64_t minute) {
  // Builds the time as if it were UTC, then takes the offset off. For 2024-03-01 23:00 that is
  // 19783 days * 86400 + 82800 - 10800 = 1709323200, which is 20:00 UTC.
  return admin::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 -
         db::kLocalOffsetSeconds;
}

// 2024-03-01 was a Friday.
const std::int64_t kFri2300 = local_time(2024, 3, 1, 23, 0);
// Same local date as kFri2300, but in a window that crosses midnight this hour belongs to the
// night that began on Thursday.
const std::int64_t kFri0130 = local_time(2024, 3, 1, 1, 30);
// A Saturday by date, yet part of the night that began on Friday.
const std::int64_t kSat0130 = local_time(2024, 3, 2, 1, 30);

// The untouched fields keep their defaults, which restrict nothing: whole menu, whole day, any
// weekday, no dates and no minimum. A test then narrows just the field it is about.
Campaign percent_campaign(std::int64_t percent) {
  Campaign c;
  c.kind = CampaignKind::Percent;
  c.percent = percent;
  return c;
}

// Each campaign here differs from an unrestricted one in the rule under test, so a wrong answer
// points at that rule.
TEST(CampaignMatchTest, ScopeMinimumGrossWindowsWeekdaysAndDates) {
  const Campaign all = percent_campaign(10);
  Campaign by_category = all;
  by_category.scope = CampaignScope::Category;
  by_category.target_id = 7;
  Campaign by_product = all;
  by_product.scope = CampaignScope::Product;
  by_product.target_id = 42;
  Campaign min_total = all;
  min_total.min_total_kurus = 5000;
  Campaign friday_night = all;  // 22:00 to 02:00, Fridays only
  // Minutes count from local midnight: 22 * 60 = 1320 and 2 * 60 = 120. An end smaller than the
  // start means the window runs into the next day.
  friday_night.start_minute = 1320;
  friday_night.end_minute = 120;
  // Monday is bit 0, so Friday is bit 4, with the value 16.
  friday_night.days_mask = 16;
  Campaign lunch = all;
  lunch.start_minute = 720;
  lunch.end_minute = 840;
  Campaign monday = all;
  monday.days_mask = 1;
  Campaign one_day = all;
  // Both dates are inclusive, so equal dates cover one full local day.
  one_day.start_date = "2024-03-01";
  one_day.end_date = "2024-03-01";
  // With all seven weekday bits set (127), the dates alone decide which night counts. They apply
  // to the day the window opened: 01:30 on 2 March is covered, while 01:30 on 1 March belongs to
  // 29 February and is not.
  Campaign one_night = friday_night;
  one_night.days_mask = 127;
  one_night.start_date = "2024-03-01";
  one_night.end_date = "2024-03-01";

  // The line fits both the category target 7 and the product target 42, so in the time cases only
  // created_at can change the result.
  const auto at = [](std::int64_t created_at) {
    CampaignLine line;
    line.product_id = 42;
    line.category_id = 7;
    line.quantity = 1;
    line.created_at = created_at;
    line.line_kurus = 1000;
    return line;
  };
  // Differs in product and in category, so it misses both targeted campaigns.
  CampaignLine other_product = at(kFri2300);
  other_product.product_id = 43;
  other_product.category_id = 8;
  CampaignLine no_category = at(kFri2300);
  // A product without a category must not match a category campaign, whatever its target is.
  no_category.category_id = std::nullopt;

  // The campaign is held by reference, so the campaigns above must outlive the table; the line is
  // a copy.
  struct Case {
    const char* what;
    const Campaign& campaign;
    CampaignLine line;
    std::int64_t gross;
    bool covered;
  };
  // Windows include the start minute and exclude the end minute: 22:00 is in and 21:59 is out,
  // while 02:00 is already out. The gross is passed apart from the line, so a line of 1000 meets a
  // minimum of 5000 when the gross does. Monday 01:00 local is Sunday 22:00 UTC, which fails if
  // the weekday is taken from UTC.
  const std::vector<Case> cases = {
      {"all", all, other_product, 0, true},
      {"its category", by_category, at(kFri2300), 0, true},
      {"another category", by_category, other_product, 0, false},
      {"a product without category", by_category, no_category, 0, false},
      {"its product", by_product, at(kFri2300), 0, true},
      {"another product", by_product, other_product, 0, false},
      {"gross 1 below the minimum", min_total, at(kFri2300), 4999, false},
      {"gross at the minimum", min_total, at(kFri2300), 5000, true},
      {"Friday 23:00", friday_night, at(kFri2300), 0, true},
      {"Saturday 01:30, Friday's tail", friday_night, at(kSat0130), 0, true},
      {"Friday 01:30, Thursday's tail", friday_night, at(kFri0130), 0, false},
      {"Friday at the start minute", friday_night, at(local_time(2024, 3, 1, 22, 0)), 0, true},
      {"Friday a minute before", friday_night, at(local_time(2024, 3, 1, 21, 59)), 0, false},
      {"Saturday at the end minute", friday_night, at(local_time(2024, 3, 2, 2, 0)), 0, false},
      {"Saturday 23:00", friday_night, at(local_time(2024, 3, 2, 23, 0)), 0, false},
      {"lunch at its start", lunch, at(local_time(2024, 3, 1, 12, 0)), 0, true},
      {"lunch at its end", lunch, at(local_time(2024, 3, 1, 14, 0)), 0, false},
      {"whole day at midnight", all, at(local_time(2024, 3, 1, 0, 0)), 0, true},
      {"whole day at 23:59", all, at(local_time(2024, 3, 1, 23, 59)), 0, true},
      {"Monday", monday, at(local_time(2024, 3, 4, 10, 0)), 0, true},
      {"Sunday night in UTC is Monday locally", monday, at(local_time(2024, 3, 4, 1, 0)), 0, true},
      {"Sunday", monday, at(local_time(2024, 3, 3, 23, 0)), 0, false},
      {"the one day", one_day, at(local_time(2024, 3, 1, 0, 0)), 0, true},
      {"the day after", one_day, at(local_time(2024, 3, 2, 0, 0)), 0, false},
      {"the day before", one_day, at(local_time(2024, 2, 29, 23, 59)), 0, false},
      {"the one night's tail", one_night, at(kSat0130), 0, true},
      {"the night before's tail", one_night, at(kFri0130), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pricing::campaign_matches(c.campaign, c.line, c.gross), c.covered);
  }
}

// Product 42 is covered by 10, 15 and 5 percent and gets 15, not 30. Product 43 misses the product
// campaign and gets 10. The buy-get campaign adds no percent, and an empty list gives 0.
TEST(CampaignMatchTest, BestPercentWinsAndPercentsNeverAddUp) {
  Campaign product_only = percent_campaign(15);
  product_only.scope = CampaignScope::Product;
  product_only.target_id = 42;
  Campaign buy_get;
  buy_get.kind = CampaignKind::BuyGet;
  buy_get.buy_qty = 1;
  buy_get.get_qty = 1;
  const std::vector<Campaign> campaigns = {percent_campaign(10), product_only, buy_get,
                                           percent_campaign(5)};
  CampaignLine line;
  line.product_id = 42;
  EXPECT_EQ(pricing::max_campaign_percent(campaigns, line, 0), 15);
  line.product_id = 43;
  EXPECT_EQ(pricing::max_campaign_percent(campaigns, line, 0), 10);
  EXPECT_EQ(pricing::max_campaign_percent({}, line, 0), 0);
}

// Prepares two products in different categories and one open order. The discount tests write
// campaigns and lines straight into the tables and call the pricing code, while the save tests go
// through the registered actions.
class CampaignsTest : public testing::WithCafeMembers<testing::ActionTest> {
 protected:
  void SetUp() override {
    WithCafeMembers::SetUp();
    // The actions have to be in the table before a test calls run with their names.
    pricing::register_actions(table_);
    category_ = conn().query_int64("SELECT id FROM categories ORDER BY id LIMIT 1");
    other_category_ = conn().query_int64("SELECT id FROM categories ORDER BY id LIMIT 1 OFFSET 1");
    tea_ = product("Çay", category_);
    cake_ = product("Pasta", other_category_);
    order_ = cafe().takeaway();
  }

  std::int64_t product(const std::string& name, std::int64_t category) {
    return cafe().product(category, name, 1000);
  }
  // A stored campaign as the save rules would leave it; the window is the whole day.
  void campaign(const char* kind, std::int64_t percent, std::int64_t buy, std::int64_t get,
                const char* scope = "ALL", std::optional<std::int64_t> target = std::nullopt,
                std::int64_t min_total = 0, bool active = true) {
    // Skips the checks of the save action, so the caller must pass a sensible combination. The
    // days, minutes and dates are left to the column defaults, and an absent target is stored as
    // NULL.
    conn().execute(
        "INSERT INTO campaigns (name, kind, percent, buy_qty, get_qty, scope, target_id, "
        "min_total_kurus, is_active) VALUES ('K', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        kind, percent, buy, get, scope, target, min_total, active);
  }
  // A line written straight: the campaigns are judged on lines of one product at many prices and
  // times of adding, which the add makes only through price changes and a moving clock.
  std::int64_t add_line(std::int64_t product_id, std::int64_t quantity, std::int64_t unit_price,
                        const char* status = "PENDING", bool comped = false,
                        std::int64_t created_at = 0) {
    // The unit price is the argument, not the 1000 the product was created with. A created_at of 0
    // is good enough for tests whose campaigns have no time limits. The returned id is what
    // add_modifier needs.
    conn().execute(
        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus, "
        "status, created_at, is_comp) VALUES (?1, ?2, 'satır', ?3, ?4, ?5, ?6, ?7)",
        order_, product_id, quantity, unit_price, status, created_at, comped);
    return conn().last_insert_rowid();
  }
  void add_modifier(std::int64_t line_id, std::int64_t delta) {
    // One existing modifier serves for each call because the reference needs a real row; the price
    // change comes from the delta stored with the line.
    const std::int64_t modifier =
        conn().query_int64("SELECT id FROM modifiers ORDER BY id LIMIT 1");
    conn().execute(
        "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name, "
        "price_delta_kurus) VALUES (?1, ?2, 'ek', ?3)",
        line_id, modifier, delta);
  }
  // The gross is given by the test and not summed from the lines. The default lies far above the
  // minimums used here, so it matters only where a test passes its own.
  std::int64_t discount(std::int64_t gross = 1000000) {
    return pricing::apply_campaigns(conn(), order_, gross);
  }

  std::int64_t category_ = 0;
  std::int64_t other_category_ = 0;
  std::int64_t tea_ = 0;
  std::int64_t cake_ = 0;
  std::int64_t order_ = 0;
};

TEST_F(CampaignsTest, TwoPercentCampaignsGiveTheHigherRoundedHalfUp) {
  campaign("PERCENT", 10, 0, 0);
  campaign("PERCENT", 15, 0, 0);
  add_line(tea_, 1, 4550);
  // 15 percent of 4550 is 682.5, rounded up to 683. The 10 percent campaign alone would give 455,
  // and both added together about 1138.
  EXPECT_EQ(discount(), 683);
}

TEST_F(CampaignsTest, ABuyGetCampaignReplacesThePercentOfTheLinesItCovers) {
  campaign("PERCENT", 10, 0, 0);
  campaign("BUY_GET", 0, 2, 1, "PRODUCT", tea_);
  add_line(tea_, 7, 250);
  add_line(cake_, 1, 3000);
  // Percent alone: 175 + 300. Buy-get: two free teas of 250, plus the cake's 300.
  EXPECT_EQ(discount(), 800);
}

TEST_F(CampaignsTest, TheCheapestUnitsOfThePoolAreFree) {
  campaign("BUY_GET", 0, 2, 1);
  for (std::int64_t price : {400, 100, 600, 300, 500, 200}) add_line(tea_, 1, price);
  // Six units make two groups of three, so two are free, and they are the cheapest of the whole
  // pool: 100 + 200. Freeing the cheapest of each group sorted by price would give 400 + 100 =
  // 500.
  EXPECT_EQ(discount(), 300);
}

TEST_F(CampaignsTest, ModifierDeltasCountAndPoolUnitsShareTheLineAmount) {
  campaign("PERCENT", 10, 0, 0, "CATEGORY", category_);
  const std::int64_t tea = add_line(tea_, 2, 1000);
  // Both deltas add to the unit price before the quantity applies: 1000 + 250 + 25 = 1275.
  add_modifier(tea, 250);
  add_modifier(tea, 25);
  add_line(cake_, 1, 9999);    // another category: no percent
  EXPECT_EQ(discount(), 255);  // 10 percent of 2 × 1275

  // The percent campaign stays active, but the line is now covered by buy-get, so its 255 is
  // dropped and not added to the 1275.
  campaign("BUY_GET", 0, 1, 1, "CATEGORY", category_);
  EXPECT_EQ(discount(), 1275);  // one unit of 2550 / 2 free
}

TEST_F(CampaignsTest, VoidAndCompedLinesNeitherGetADiscountNorFillAGroup) {
  campaign("BUY_GET", 0, 1, 1);
  add_line(tea_, 1, 700);
  EXPECT_EQ(discount(), 0);  // one unit alone frees nothing
  add_line(tea_, 1, 500, "VOID");
  add_line(tea_, 1, 400, "SENT_TO_KITCHEN", true);
  // Had either of the two new lines counted, it would have formed a pair with the 700 tea and made
  // a unit free.
  EXPECT_EQ(discount(), 0);
  add_line(tea_, 1, 900, "SENT_TO_KITCHEN");
  // The pair is 700 and 900, and the cheaper one is free. With the voided 500 and the comped 400
  // in the pool, four units would free 400 + 500 = 900. Pending and kitchen lines share one pool.
  EXPECT_EQ(discount(), 700);
}

TEST_F(CampaignsTest, InactiveCampaignsAndAGrossBelowTheMinimumGiveNothing) {
  // If the inactive flag were ignored, this campaign would take 500 off the line.
  campaign("PERCENT", 50, 0, 0, "ALL", std::nullopt, 0, false);
  add_line(tea_, 1, 1000);
  EXPECT_EQ(discount(), 0);
  campaign("PERCENT", 20, 0, 0, "ALL", std::nullopt, 5000);
  EXPECT_EQ(discount(4999), 0);
  // The gross only opens the campaign; the percent is taken from the line, so 20 percent of 1000
  // gives 200 and not 1000.
  EXPECT_EQ(discount(5000), 200);
}

TEST_F(CampaignsTest, EachLineIsJudgedByItsOwnTimeOfAdding) {
  // Inserted directly because the campaign helper has no parameters for weekdays and minutes.
  conn().execute(
      "INSERT INTO campaigns (name, kind, percent, scope, days_mask, start_minute, end_minute) "
      "VALUES ('Gece', 'PERCENT', 10, 'ALL', 16, 1320, 120)");
  add_line(tea_, 1, 1000, "PENDING", false, kFri2300);
  add_line(tea_, 1, 2000, "PENDING", false, kFri0130);
  add_line(cake_, 1, 4000, "PENDING", false, kSat0130);
  // The clock plays no part: only the first and the last line lie in Friday's window.
  db::set_clock_unix_seconds(kFri0130);
  // 10 percent of 1000 and of 4000. The 2000 line was added in Thursday's night and gets nothing;
  // counting it would give 700. Judged by the clock, which stands in that same night, the result
  // would be 0.
  EXPECT_EQ(discount(), 500);
}

TEST_F(CampaignsTest, SaveStoresNormalisedValuesAndListsActiveCampaignsFirst) {
  // The name comes with spaces, the start date without padding, a target is sent although the
  // scope is ALL, and is_active is missing. The row below shows what each becomes: trimmed,
  // padded, null and false.
  const json first = run("save_campaign",
                         {{"name", "  Çay saati  "},
                          {"kind", "PERCENT"},
                          {"percent", 10},
                          {"scope", "ALL"},
                          {"target_id", 42},
                          {"days_mask", 127},
                          {"start_minute", 0},
                          {"end_minute", 1440},
                          {"start_date", "2024-3-1"},
                          {"end_date", "2024-03-01"}},
                         admin_);
  ASSERT_EQ(first.size(), 1u);
  // The id is copied from the answer since the database assigns it; comparing the whole object
  // also catches a missing or extra field.
  const json expected_first = {{"id", first[0]["id"]},
                               {"name", "Çay saati"},
                               {"kind", "PERCENT"},
                               {"percent", 10},
                               {"buy_qty", 0},
                               {"get_qty", 0},
                               {"scope", "ALL"},
                               {"target_id", nullptr},
                               {"target_name", nullptr},
                               {"days_mask", 127},
                               {"start_minute", 0},
                               {"end_minute", 1440},
                               {"start_date", "2024-03-01"},
                               {"end_date", "2024-03-01"},
                               {"min_total_kurus", 0},
                               {"is_active", false}};
  EXPECT_EQ(first[0], expected_first);

  // The percent of 50 has no meaning for a buy-get campaign and is stored as 0.
  run("save_campaign",
      {{"name", "Pasta"},
       {"kind", "BUY_GET"},
       {"buy_qty", 2},
       {"get_qty", 1},
       {"percent", 50},
       {"scope", "PRODUCT"},
       {"target_id", cake_},
       {"days_mask", 16},
       {"start_minute", 1320},
       {"end_minute", 120},
       {"min_total_kurus", 5000},
       {"is_active", true}},
      admin_);
  const json list = run("save_campaign",
                        {{"name", "Kategori"},
                         {"kind", "PERCENT"},
                         {"percent", 5},
                         {"scope", "CATEGORY"},
                         {"target_id", category_},
                         {"days_mask", 1},
                         {"start_minute", 0},
                         {"end_minute", 60},
                         {"is_active", 1}},
                        admin_);
  // Saving answers with the full list, not just the saved row. Active campaigns come first, and
  // within a group the newer stands before the older: Kategori before Çay saati.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Pasta");
  EXPECT_EQ(list[0]["target_name"], "Pasta");
  EXPECT_EQ(list[0]["percent"], 0);
  EXPECT_EQ(list[0]["min_total_kurus"], 5000);
  EXPECT_EQ(list[1]["name"], "Kategori");
  EXPECT_EQ(list[1]["is_active"], false);  // only the JSON value true activates
  EXPECT_EQ(list[1]["target_name"],
            conn().query_text("SELECT name FROM categories WHERE id = ?1", category_));
  EXPECT_EQ(list[2]["name"], "Çay saati");
  // A waiter may read the list, and it equals what the last save returned.
  EXPECT_EQ(run("campaigns", json(), waiter_), list);

  // Saving with an id rewrites that row; a vanished target lists with no name.
  const json updated = run("save_campaign",
                           {{"id", first[0]["id"]},
                            {"name", "Yeni"},
                            {"kind", "PERCENT"},
                            {"percent", 20},
                            {"scope", "PRODUCT"},
                            {"target_id", tea_},
                            {"days_mask", 127},
                            {"start_minute", 0},
                            {"end_minute", 1440},
                            {"is_active", true}},
                           admin_);
  // Changed directly in the table, because the save action refuses a target that does not exist.
  conn().execute("UPDATE campaigns SET target_id = 987654 WHERE name = 'Yeni'");
  const json after = run("campaigns", json(), waiter_);
  ASSERT_EQ(updated.size(), 3u);
  EXPECT_EQ(updated[1]["name"], "Yeni");  // now active, after the newer Pasta
  EXPECT_EQ(updated[1]["target_name"], "Çay");
  // The first save had stored 2024-03-01 here. A field left out of an update is cleared and does
  // not keep its old value, so a caller has to send the complete campaign.
  EXPECT_EQ(updated[1]["start_date"], "");
  EXPECT_EQ(after[1]["target_name"], nullptr);
  // The fourth save reused an id, so there are still three rows.
  EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM campaigns"), 3);
}

TEST_F(CampaignsTest, SaveRefusalsInTheirOrderStoreNothing) {
  // A payload that saves as it stands, so each refusal below comes from the changes of its case.
  const json valid = {
      {"name", "Kampanya"},       {"kind", "PERCENT"},    {"percent", 10},
      {"scope", "PRODUCT"},       {"target_id", tea_},    {"days_mask", 127},
      {"start_minute", 600},      {"end_minute", 900},    {"start_date", "2024-01-01"},
      {"end_date", "2024-12-31"}, {"min_total_kurus", 0}, {"is_active", true}};
  // A null in the changes drops the key from this patch, and since the valid payload has no
  // buy_qty or get_qty, the key is still missing after the second merge.
  const auto buy_get = [](json changes) {
    json payload = {{"kind", "BUY_GET"}, {"buy_qty", 2}, {"get_qty", 1}};
    payload.merge_patch(changes);
    return payload;
  };
  struct Case {
    const char* what;
    json changes;  // merged over the valid payload; null removes a key
    ErrorKind kind;
    std::string error;
    // Unset means the admin; only the permission case names someone else.
    std::optional<std::int64_t> staff = std::nullopt;
  };
  // Cases with two faults fix the order of checks: an absent name is reported before a bad kind,
  // and a missing end_minute before a bad days_mask. Midnight is 0 as a start but 1440 as an end,
  // so start 1440 and end 0 are refused. An 11-character date fails on its length before it is
  // parsed as a date, and a percent sent as text is not converted.
  const std::vector<Case> cases = {
      {"a cashier", json::object(), ErrorKind::Denied, "bu ayarı yalnız yönetici değiştirir",
       cashier_},
      {"a long name",
       {{"name", std::string(61, 'a')}},
       ErrorKind::InvalidInput,
       "metin en fazla 60 karakter olabilir"},
      {"a blank name", {{"name", "   "}}, ErrorKind::InvalidInput, "kampanya adı boş olamaz"},
      {"no name before a bad kind",
       {{"kind", "percent"}, {"name", nullptr}},
       ErrorKind::InvalidInput,
       "kampanya adı boş olamaz"},
      {"a lower-case kind", {{"kind", "percent"}}, ErrorKind::InvalidInput, "kind geçersiz"},
      {"no scope", {{"scope", nullptr}}, ErrorKind::InvalidInput, "scope geçersiz"},
      {"no get_qty", buy_get({{"get_qty", nullptr}}), ErrorKind::InvalidInput, "get_qty gerekli"},
      {"buy 21", buy_get({{"buy_qty", 21}}), ErrorKind::InvalidInput,
       "al/öde adetleri 1 ile 20 arasında olmalı"},
      {"get 0", buy_get({{"get_qty", 0}}), ErrorKind::InvalidInput,
       "al/öde adetleri 1 ile 20 arasında olmalı"},
      {"a text percent", {{"percent", "10"}}, ErrorKind::InvalidInput, "percent gerekli"},
      {"percent 91",
       {{"percent", 91}},
       ErrorKind::InvalidInput,
       "kampanya oranı 1 ile 90 arasında olmalı"},
      {"no target", {{"target_id", nullptr}}, ErrorKind::InvalidInput, "target_id gerekli"},
      {"a missing product",
       {{"target_id", 987654}},
       ErrorKind::NotFound,
       "kampanya hedefi bulunamadı"},
      {"a missing category",
       {{"scope", "CATEGORY"}, {"target_id", 987654}},
       ErrorKind::NotFound,
       "kampanya hedefi bulunamadı"},
      {"no days", {{"days_mask", nullptr}}, ErrorKind::InvalidInput, "days_mask gerekli"},
      {"no end minute",
       {{"end_minute", nullptr}, {"days_mask", 0}},
       ErrorKind::InvalidInput,
       "end_minute gerekli"},
      {"days 0", {{"days_mask", 0}}, ErrorKind::InvalidInput, "en az bir gün seç"},
      {"days 128", {{"days_mask", 128}}, ErrorKind::InvalidInput, "en az bir gün seç"},
      {"equal minutes",
       {{"start_minute", 600}, {"end_minute", 600}},
       ErrorKind::InvalidInput,
       "kampanya saatleri geçersiz"},
      {"start 1440",
       {{"start_minute", 1440}, {"end_minute", 60}},
       ErrorKind::InvalidInput,
       "kampanya saatleri geçersiz"},
      {"end 0", {{"end_minute", 0}}, ErrorKind::InvalidInput, "kampanya saatleri geçersiz"},
      {"a long date",
       {{"start_date", "2024-01-011"}},
       ErrorKind::InvalidInput,
       "metin en fazla 10 karakter olabilir"},
      {"month 13",
       {{"end_date", "2024-13-01"}},
       ErrorKind::InvalidInput,
       "tarih YYYY-AA-GG olmalı"},
      {"end before start",
       {{"start_date", "2024-06-01"}, {"end_date", "2024-05-31"}},
       ErrorKind::InvalidInput,
       "başlangıç bitişten sonra olamaz"},
      {"a negative minimum", {{"min_total_kurus", -1}}, ErrorKind::InvalidInput, "tutar geçersiz"},
      {"an unknown id", {{"id", 987654}}, ErrorKind::NotFound, "kampanya bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so the changes of one do not carry over into the next.
    json payload = valid;
    payload.merge_patch(c.changes);
    EXPECT_DB_ERROR(run("save_campaign", payload, c.staff.value_or(admin_)), c.kind, c.error);
    // Checked after each case, so a row stored before its error was raised shows up under that
    // case's name.
    EXPECT_EQ(conn().query_int64("SELECT COUNT(*) FROM campaigns"), 0);
  }
  // The unchanged payload is accepted, which proves that the refusals were not caused by the base
  // values.
  EXPECT_EQ(run("save_campaign", valid, admin_).size(), 1u);
}

}  // namespace
}  // namespace zelvorin
