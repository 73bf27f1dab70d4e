// The command table checks its declarations while it is built: a check or a step that reads a key
// its command does not declare (or that the LAN has not read yet when the check runs), and a key
// declared twice, are refused then, so they can never fail a call under the lock. The exported
// table lists exactly the program's commands and actions.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "commands/command_table.hpp"
#include "commands/export.hpp"
#include "commands/keys.hpp"
#include "commands/module_runner.hpp"

namespace zelvorin::commands {
namespace {

using Id = std::int64_t;
using OptId = std::optional<std::int64_t>;

// Valid starting point for the cases below, built afresh on each call so that a case can alter its
// own copy. The handler's parameters follow the keys in order and type: a required order id, then
// an optional staff id.
CommandSpec order_command() {
  return locked("sample", keys(kOrderId, kStaffId),
                [](db::Connection&, Id, OptId) { return true; });
}

TEST(DeclarationTest, ReadersOfUndeclaredKeysAreRefusedWhenTheTableIsBuilt) {
  struct Case {
    const char* what;
    // Held as a function so that the spec is built inside the expectation. A throw from building
    // it and a throw from adding it are then both caught.
    std::function<CommandSpec()> make;
    bool refused;
  };
  const Case cases[] = {
      {"a step that reads a declared key",
       [] {
         CommandSpec spec = order_command();
         // The accepted counterpart of the next two cases: having a step is fine as long as its
         // keys are declared.
         spec.post_steps.push_back(
             after(keys(kOrderId), [](db::Database&, const CommandResult&, Id) {}));
         return spec;
       },
       false},
      {"a step that reads an undeclared key",
       [] {
         CommandSpec spec = order_command();
         spec.post_steps.push_back(
             after(keys(kMethod), [](db::Database&, const CommandResult&, db::PaymentMethod) {}));
         return spec;
       },
       true},
      {"a step that reads a declared name with another type",
       [] {
         CommandSpec spec = order_command();
         // The name order_id is declared, but as a required integer, while this step reads it as
         // optional. A reader must match the declaration in type as well as in name.
         spec.post_steps.push_back(after(keys(opt_integer("order_id")),
                                         [](db::Database&, const CommandResult&, OptId) {}));
         return spec;
       },
       true},
      {"a check that reads an undeclared key",
       [] {
         CommandSpec spec = order_command();
         spec.check = check(keys(kManagerPin), [](db::Connection&, std::optional<std::string>) {});
         return spec;
       },
       true},
      {"a check placed after the first LAN key that reads the second",
       [] {
         CommandSpec spec = order_command();
         spec.check = check(keys(kStaffId), [](db::Connection&, OptId) {});
         // The check runs on the LAN once one key has been read. That key is order_id, so staff_id
         // is not available yet and the spec is refused, although the key is declared.
         spec.lan_check_after = 1;
         return spec;
       },
       true},
      {"a check placed after the first LAN key that reads it",
       [] {
         // Same check and same placement as the case before, but staff_id now comes first, so it
         // has been read when the check runs. The handler's parameters swap places along with the
         // keys.
         CommandSpec spec = locked("sample", keys(read_first(kStaffId), kOrderId),
                                   [](db::Connection&, OptId, Id) { return true; });
         spec.check = check(keys(kStaffId), [](db::Connection&, OptId) {});
         spec.lan_check_after = 1;
         return spec;
       },
       false},
      {"a key declared twice",
       [] {
         return locked("sample", keys(kOrderId, kOrderId),
                       [](db::Connection&, Id, Id) { return true; });
       },
       true},
  };
  for (const Case& c : cases) {
    // A new table for each case lets them all use the name sample without clashing, and makes the
    // size of 0 below prove that a refused spec leaves no entry behind.
    CommandTable table;
    if (c.refused) {
      EXPECT_THROW(table.add(c.make()), std::logic_error) << c.what;
      EXPECT_EQ(table.size(), 0u) << c.what;
    } else {
      EXPECT_NO_THROW(table.add(c.make())) << c.what;
    }
  }
}

TEST(DeclarationTest, TheProgramTableBuildsAndItsExportListsEveryCommandAndAction) {
  const CommandTable& table = program_commands();
  const nlohmann::ordered_json exported = export_program_table();

  std::vector<std::string> exported_names;
  for (const auto& command : exported.at("commands")) {
    exported_names.push_back(command.at("name").get<std::string>());
    const CommandSpec* spec = table.find(exported_names.back());
    // Stops the test before the spec is dereferenced; the size check below likewise guards the
    // indexing by i.
    ASSERT_NE(spec, nullptr) << exported_names.back();
    const auto& args = command.at("args");
    ASSERT_EQ(args.size(), spec->args.size()) << spec->name;
    for (std::size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(args[i].at("key"), std::string(spec->args[i].key)) << spec->name;
      // The export states the opposite of the spec's flag: an argument is required when it is not
      // optional.
      EXPECT_EQ(args[i].at("required").get<bool>(), !spec->args[i].optional) << spec->name;
    }
    EXPECT_FALSE(command.at("reply").get<std::string>().empty()) << spec->name;
  }
  std::vector<std::string> table_names;
  for (const std::string_view name : table.names()) table_names.emplace_back(name);
  // The loop above shows that each exported command is in the table. Comparing the whole lists
  // adds the other direction, and the order too.
  EXPECT_EQ(exported_names, table_names);

  std::vector<std::string> actions;
  for (const auto& action : exported.at("actions")) actions.push_back(action.at("name"));
  EXPECT_EQ(actions, modules::program_actions().names());

  // Every record and enumeration a reply or an argument names is described.
  const std::set<std::string> scalars = {"integer", "boolean", "text", "json"};
  // Strips the suffixes from the end until the bare type name is left: "?" is one character and
  // "[]" two. For example, "integer[]?" becomes "integer[]" and then "integer", which is a scalar.
  // A name that is not a scalar must be described under records or enums.
  const auto known = [&](std::string type) {
    while (!type.empty() && (type.back() == '?' || type.back() == ']')) {
      type.erase(type.size() - (type.back() == '?' ? 1 : 2));
    }
    return scalars.count(type) > 0 || exported.at("records").contains(type) ||
           exported.at("enums").contains(type);
  };
  for (const auto& command : exported.at("commands")) {
    EXPECT_TRUE(known(command.at("reply"))) << command.at("name");
  }
  for (const auto& [name, fields] : exported.at("records").items()) {
    // Record fields are checked as well, so a record that is reached only through another record
    // must also be described.
    for (const auto& field : fields) EXPECT_TRUE(known(field.at("type"))) << name;
  }
  const auto& methods = exported.at("enums").at("PaymentMethod");
  // The exported spellings must match the database layer's in number and order; the sizes are
  // compared first because the loop indexes both.
  ASSERT_EQ(methods.size(), db::EnumSpellings<db::PaymentMethod>::names.size());
  for (std::size_t i = 0; i < methods.size(); ++i) {
    EXPECT_EQ(methods[i], std::string(db::EnumSpellings<db::PaymentMethod>::names[i]));
  }
}

}  // namespace
}  // namespace zelvorin::commands
