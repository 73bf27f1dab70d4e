// The LAN answers that the endpoint only sends on come back from the dispatcher already written
// as text: for every kind of result (a record, a list of records, a module action's JSON, a write's
// order) the text is byte for byte the dump of the value the dispatcher gives otherwise, a failure
// is the same failure, and the value form is left as it was.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/records/record.hpp"
#include "support/command_test_support.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

class LanAnswerTextTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    lan_.emplace(db::Database::open(db_path()));
    lan_->open_readers(2);
  }
  void TearDown() override {
    lan_.reset();
    CommandTest::TearDown();
  }
  commands::LanReply on_lan(std::string_view name, const json& args, commands::LanForm form) {
    return commands::dispatch_lan_command(*lan_, name, args, form);
  }

  std::optional<db::Database> lan_;
};

TEST_F(LanAnswerTextTest, TheTextIsTheDumpOfTheValueForEveryKindOfResult) {
  const std::int64_t admin = cafe().admin.id;
  const std::int64_t product = cafe().plain_seeded_product();
  const testing::PlacedOrder open = cafe().table_order(cafe().seeded_table(0), {{product, 2}});
  // A note that the dump must escape and one that is not valid UTF-8.
  cafe().add(open.id, product, 1);
  conn().execute("UPDATE order_items SET note = ?1 WHERE order_id = ?2",
                 std::string("\"çift\" \\ sekme\t kırık \xC3("), open.id);
  cafe().takeaway("Ayşe", {{product, 1}});

  struct Case {
    const char* what;
    const char* command;
    json args;
  };
  const std::vector<Case> cases = {
      {"one record, on a reader", "get_order", {{"order_id", open.id}}},
      {"a list of records, on a reader", "get_zones_with_tables", json::object()},
      {"nested lists", "get_menu", json::object()},
      {"a checked read", "get_staff_list", {{"staff_id", admin}}},
      {"a write that reads nothing new",
       "open_or_get_order",
       {{"table_id", cafe().seeded_table(0)}}},
      {"a module action's JSON",
       "module",
       {{"action", "qr_tables"}, {"payload", json::object()}, {"staff_id", admin}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const commands::LanReply value = on_lan(c.command, c.args, commands::LanForm::Value);
    const commands::LanReply text = on_lan(c.command, c.args, commands::LanForm::Text);
    ASSERT_TRUE(value.ok) << value.error;
    ASSERT_TRUE(text.ok) << text.error;
    EXPECT_FALSE(value.text.has_value());
    ASSERT_TRUE(text.text.has_value());
    EXPECT_TRUE(text.value.is_null());
    EXPECT_EQ(*text.text, db::json_text(value.value));
  }
}

TEST_F(LanAnswerTextTest, AWriteAnswersItsOrderAsText) {
  const std::int64_t product = cafe().plain_seeded_product();
  const std::int64_t order_id =
      ok("open_or_get_order", {{"table_id", cafe().seeded_table(1)}})["order"]["id"];
  for (const std::int64_t quantity : {1, 3}) {
    SCOPED_TRACE(quantity);
    const commands::LanReply added = on_lan(
        "add_order_item", {{"order_id", order_id}, {"product_id", product}, {"quantity", quantity}},
        commands::LanForm::Text);
    ASSERT_TRUE(added.ok) << added.error;
    ASSERT_TRUE(added.text.has_value());
    // The order as read right after the write, as a value and as the text it dumps to.
    const commands::LanReply read =
        on_lan("get_order", {{"order_id", order_id}}, commands::LanForm::Value);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(*added.text, db::json_text(read.value));
  }
}

TEST_F(LanAnswerTextTest, AFailureIsTheSameInBothForms) {
  struct Case {
    const char* what;
    const char* command;
    json args;
  };
  const std::vector<Case> cases = {
      {"no such order, on a reader", "get_order", {{"order_id", 987654}}},
      {"a missing argument", "add_order_item", {{"order_id", 1}}},
      {"a name not offered", "no_such_command", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const commands::LanReply value = on_lan(c.command, c.args, commands::LanForm::Value);
    const commands::LanReply text = on_lan(c.command, c.args, commands::LanForm::Text);
    EXPECT_FALSE(value.ok);
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.error, value.error);
    EXPECT_EQ(text.error_kind, value.error_kind);
    EXPECT_FALSE(text.text.has_value());
  }
}

}  // namespace
}  // namespace zelvorin
