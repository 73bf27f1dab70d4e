// Module actions declare their payload keys, and the dispatcher holds every read of a body against
// that declaration: a key it does not declare, or declares of another kind or with other
// spellings, is a fault of ours, while a declared key answers exactly the readers' own texts. The
// program's declarations are checked against what the bodies do: an action that says its rights
// check comes before every key refuses a member without the right before it reads anything.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/export.hpp"
#include "commands/module_runner.hpp"
#include "core/payload.hpp"
#include "support/action_test_support.hpp"
#include "support/cafe_members.hpp"

namespace zelvorin::modules {
namespace {

using nlohmann::json;

class ActionDeclarationTest : public testing::WithCafeMembers<testing::ActionTest> {};

TEST_F(ActionDeclarationTest, ReadsAreHeldAgainstTheDeclaration) {
  // Each case: the declaration of a self-locking probe (so that a fault does not break the lock of
  // the fixture's handle), what its body reads, the payload, and the answer: a value, a DbError's
  // text, or a fault (std::logic_error).
  struct Case {
    const char* name;
    ActionSpec spec;
    std::function<json(const ActionContext&)> read;
    json payload;
    std::optional<json> value;
    const char* error;  // nullptr: no DbError
  };
  const auto fault = std::nullopt;
  const Case cases[] = {
      {"declared integer, missing",
       {{int_key("table_id")}, 0, "nothing"},
       [](const ActionContext& ctx) { return json(arg_required_int(ctx, "table_id")); },
       json::object(),
       std::nullopt,
       "table_id gerekli"},
      {"declared integer, given",
       {{int_key("table_id")}, 0, "nothing"},
       [](const ActionContext& ctx) { return json(arg_required_int(ctx, "table_id")); },
       {{"table_id", 7}},
       json(7),
       nullptr},
      {"undeclared key",
       {{int_key("table_id")}, 0, "nothing"},
       [](const ActionContext& ctx) { return json(arg_required_int(ctx, "tableid")); },
       {{"tableid", 7}},
       fault,
       nullptr},
      {"integer read of a text key",
       {{text_key("note")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_opt_int(ctx, "note").value_or(0)); },
       json::object(),
       fault,
       nullptr},
      {"text read of an integer key",
       {{opt_int_key("id")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_text(ctx, "id", 10)); },
       json::object(),
       fault,
       nullptr},
      {"integer read of an amount",
       {{opt_amount_key("min_total_kurus")}, {}, "nothing"},
       [](const ActionContext& ctx) {
         return json(arg_opt_int(ctx, "min_total_kurus").value_or(-1));
       },
       {{"min_total_kurus", 500}},
       json(500),
       nullptr},
      {"amount out of range keeps its text",
       {{amount_key("amount_kurus")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_amount(ctx, "amount_kurus")); },
       {{"amount_kurus", -1}},
       std::nullopt,
       "tutar geçersiz"},
      {"amount read of a plain integer",
       {{int_key("amount_kurus")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_amount(ctx, "amount_kurus")); },
       {{"amount_kurus", 5}},
       fault,
       nullptr},
      {"choice of the declared spellings",
       {{choice_key("method", {"CASH", "CARD"})}, {}, "nothing"},
       [](const ActionContext& ctx) {
         return json(arg_choice(ctx, "method", {"CASH", "CARD"}));
       },
       {{"method", "BANK"}},
       std::nullopt,
       "method geçersiz"},
      {"choice of other spellings",
       {{choice_key("method", {"CASH", "CARD"})}, {}, "nothing"},
       [](const ActionContext& ctx) {
         return json(arg_choice(ctx, "method", {"CASH", "BANK"}));
       },
       {{"method", "CASH"}},
       fault,
       nullptr},
      {"required text keeps its label",
       {{required_text_key("reason")}, {}, "nothing"},
       [](const ActionContext& ctx) {
         return json(arg_required_text(ctx, "reason", 10, "fire nedeni"));
       },
       {{"reason", "   "}},
       std::nullopt,
       "fire nedeni boş olamaz"},
      {"list read of a raw key",
       {{json_key("lines")}, {}, "nothing"},
       [](const ActionContext& ctx) { return arg_array(ctx, "lines"); },
       {{"lines", json::array({1})}},
       fault,
       nullptr},
      {"raw read of a declared text",
       {{text_key("phone")}, {}, "nothing"},
       [](const ActionContext& ctx) {
         const json* value = arg_value(ctx, "phone");
         return value == nullptr ? json("absent") : *value;
       },
       {{"phone", 5}},
       json(5),
       nullptr},
      {"raw read of an undeclared key",
       {{text_key("phone")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_value(ctx, "email") == nullptr); },
       json::object(),
       fault,
       nullptr},
      {"flag counts only JSON true",
       {{flag_key("accept")}, {}, "nothing"},
       [](const ActionContext& ctx) { return json(arg_flag(ctx, "accept")); },
       {{"accept", 1}},
       json(false),
       nullptr},
      {"date range reads start and end",
       {{text_key("start"), text_key("end")}, 0, "json"},
       [](const ActionContext& ctx) { return json(read_date_range(ctx).start_date); },
       {{"start", "2026-02-30"}},
       std::nullopt,
       "tarih YYYY-AA-GG olmalı"},
      {"date range without its keys declared",
       {{text_key("start")}, 0, "json"},
       [](const ActionContext& ctx) { return json(read_date_range(ctx).start_date); },
       json::object(),
       fault,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionTable table;
    table.add_self_locking(
        "probe", [&c](db::Database&, const ActionContext& ctx) { return c.read(ctx); }, c.spec);
    const auto run = [&] {
      return testing::run_action(table, hooks_, *database_, "probe", c.payload, admin_);
    };
    if (c.error != nullptr) {
      EXPECT_DB_ERROR(run(), ErrorKind::InvalidInput, c.error);
    } else if (c.value) {
      EXPECT_EQ(run(), *c.value);
    } else {
      EXPECT_THROW(run(), std::logic_error);
    }
  }
}

TEST_F(ActionDeclarationTest, AnUndeclaredReadUnderTheRunnersLockIsAFaultThatBreaksIt) {
  table_.add("probe",
             [](db::Connection&, const ActionContext& ctx) {
               return json(arg_required_int(ctx, "order"));
             },
             {{int_key("order_id")}, {}, "json"});
  EXPECT_THROW(run("probe", {{"order", 1}}, admin_), std::logic_error);
  EXPECT_TRUE(database_->lock_broken());
}

TEST_F(ActionDeclarationTest, AReaderCalledOutsideTheDispatcherReadsAsItIs) {
  // An element of a list, a guest's body: contexts the body builds itself carry no declaration.
  ActionContext element;
  element.payload = {{"qty", 3}};
  EXPECT_EQ(arg_required_int(element, "qty"), 3);
  EXPECT_DB_ERROR(arg_required_int(element, "item_id"), ErrorKind::InvalidInput, "item_id gerekli");
}

TEST_F(ActionDeclarationTest, AFaultyDeclarationIsRefusedWhenTheTableIsBuilt) {
  const auto handler = [](db::Connection&, const ActionContext&) { return json(); };
  ActionTable table;
  EXPECT_THROW(table.add("twice", handler, {{int_key("id"), text_key("id")}, {}, "json"}),
               std::logic_error);
  EXPECT_THROW(table.add("beyond", handler, {{int_key("id")}, 2, "json"}), std::logic_error);
  EXPECT_NO_THROW(table.add("all_read_first", handler, {{int_key("id")}, 1, "json"}));
  table.add_shape({"Probe", {{"id", "integer"}}});
  EXPECT_THROW(table.add_shape({"Probe", {{"id", "integer"}}}), std::logic_error);
}

// The export holds every form against the names it may use.
TEST_F(ActionDeclarationTest, TheExportRefusesAFormItCannotName) {
  const auto handler = [](db::Connection&, const ActionContext&) { return json(); };
  struct Case {
    const char* reply;
    bool understood;
  };
  const Case cases[] = {
      {"OrderDetails", true},    {"{id: integer, note: text?}[]", true},
      {"Probe | nothing", true}, {"{order: OrderDetails, lines: {id: integer}[]}", true},
      {"OrderDetail", false},    {"{id integer}", false},
      {"{id: number}", false},   {"Probe | Nothing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ActionTable table;
    table.add_shape({"Probe", {{"id", "integer"}}});
    table.add("probe", handler, {{}, {}, c.reply});
    // OrderDetails is a record only once a command names it; the program's table does.
    const auto exported = [&] {
      return commands::export_command_table(commands::program_commands(), table);
    };
    if (c.understood) {
      EXPECT_EQ(exported().at("actions").at(0).at("reply"), c.reply);
    } else {
      EXPECT_THROW(exported(), std::logic_error);
    }
  }
}

TEST_F(ActionDeclarationTest, TheProgramsActionsAreExportedAsDeclared) {
  const nlohmann::ordered_json exported = commands::export_program_table();
  const ActionTable& table = program_actions();
  ASSERT_EQ(exported.at("actions").size(), table.size());
  for (const auto& action : exported.at("actions")) {
    const std::string name = action.at("name");
    SCOPED_TRACE(name);
    const ActionTable::Entry* entry = table.find(name);
    ASSERT_NE(entry, nullptr);
    const auto& payload = action.at("payload");
    ASSERT_EQ(payload.size(), entry->spec.keys.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
      EXPECT_EQ(payload[i].at("key"), std::string(entry->spec.keys[i].key));
      EXPECT_EQ(payload[i].at("required"), entry->spec.keys[i].required);
    }
    EXPECT_EQ(action.at("reply"), std::string(entry->spec.reply));
  }
  // Spot checks of what the bodies read, in the order they read it.
  const auto find = [&](std::string_view name) -> const nlohmann::ordered_json& {
    for (const auto& action : exported.at("actions")) {
      if (action.at("name") == name) return action;
    }
    throw std::logic_error("no such action");
  };
  EXPECT_EQ(find("renew_qr").at("check_after"), 0);
  EXPECT_EQ(find("renew_qr").at("payload").at(0).at("key"), "table_id");
  EXPECT_EQ(find("add_line").at("payload").at(0).at("key"), "order_id");
  EXPECT_EQ(find("add_line").at("reply"), "OrderResult");
  EXPECT_EQ(
      find("create_delivery").at("payload").at(10).at("choices"),
      (nlohmann::ordered_json{"PHONE", "YEMEKSEPETI", "GETIR", "TRENDYOL", "MIGROS", "OTHER"}));
  EXPECT_TRUE(exported.at("shapes").contains("OrderResult"));
}

// An action whose declaration puts its rights check before every key refuses a member without the
// right before any key is read: an empty payload is answered by the right's refusal, never by a
// key's " gerekli". The waiter lacks the right of every such action (`pay` checks the open cash
// session first, a rule rather than a right).
TEST_F(ActionDeclarationTest, ActionsThatCheckFirstRefuseBeforeTheyReadAnyKey) {
  const ActionTable& program = program_actions();
  std::vector<std::string> checked_first;
  for (const std::string& name : program.names()) {
    const ActionTable::Entry* entry = program.find(name);
    if (entry->mode != LockMode::Runner || entry->spec.check_after != 0) continue;
    if (entry->spec.keys.empty()) continue;
    checked_first.push_back(name);
  }
  ASSERT_FALSE(checked_first.empty());
  for (const std::string& name : checked_first) {
    SCOPED_TRACE(name);
    const ActionTable::Entry* entry = program.find(name);
    try {
      const json answer = dispatch_action(program, hooks_, *database_, name,
                                          ActionContext{waiter_, std::nullopt, json::object()});
      ADD_FAILURE() << "answered " << answer.dump();
    } catch (const db::DbError& e) {
      const std::string text = e.what();
      for (const PayloadKey& key : entry->spec.keys) {
        EXPECT_NE(text.rfind(std::string(key.key) + " ", 0), 0u) << text;
      }
      EXPECT_TRUE(e.kind() == db::DbError::Kind::Denied ||
                  e.kind() == db::DbError::Kind::RuleRefused)
          << text;
    }
    EXPECT_FALSE(database_->lock_broken());
  }
}

// The other way round: an action whose declaration reads keys before its rights check, or says
// its body checks none, never refuses the waiter his right on an empty payload, before any key is
// read; its answer is a key's refusal, a rule's or the action's own value.
TEST_F(ActionDeclarationTest, ActionsThatReadFirstNeverRefuseARightBeforeAnyKey) {
  const ActionTable& program = program_actions();
  int tried = 0;
  for (const std::string& name : program.names()) {
    const ActionTable::Entry* entry = program.find(name);
    if (entry->mode != LockMode::Runner || entry->spec.check_after == std::size_t{0}) continue;
    SCOPED_TRACE(name);
    ++tried;
    try {
      dispatch_action(program, hooks_, *database_, name,
                      ActionContext{waiter_, std::nullopt, json::object()});
    } catch (const db::DbError& e) {
      EXPECT_NE(e.kind(), db::DbError::Kind::Denied) << e.what();
    }
    EXPECT_FALSE(database_->lock_broken());
  }
  EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace zelvorin::modules
