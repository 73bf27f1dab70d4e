/*
 * Turns the command table and the action table into one ordered JSON document, and that document
 * into text. Small switch functions spell each enumerator as a fixed word, while the export loop
 * walks the commands by name and works out how each is read on the LAN. A single type catalog is
 * passed along as enumeration arguments and replies are described, so its records and enums can be
 * written out only after that loop has finished. Actions contribute just their name and locking
 * word.
 */
#include "commands/export.hpp"

#include <nlohmann/json.hpp>

#include "commands/module_runner.hpp"
#include "commands/type_names.hpp"

namespace zelvorin::commands {
namespace {

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::Integer:
      return "integer";
    case ArgType::Text:
      return "text";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::Json:
      return "json";
    case ArgType::IntegerList:
      return "integer_list";
    case ArgType::Enumeration:
      return "enumeration";
    case ArgType::PairList:
      return "pair_list";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new one; this line is reached only by a value outside the listed cases.
  return "json";
}

std::string_view body_name(BodyKind kind) {
  switch (kind) {
    case BodyKind::Locked:
      return "locked";
    case BodyKind::Handle:
      return "handle";
    case BodyKind::Status:
      return "status";
    case BodyKind::Module:
      return "module";
    case BodyKind::Downloads:
      return "downloads";
  }
  return "locked";
}

std::string enumeration_name(EnumKind kind, TypeCatalog& catalog) {
  switch (kind) {
    case EnumKind::PaymentMethod:
      return describe_type<db::PaymentMethod>(catalog);
    case EnumKind::PrinterTarget:
      return describe_type<db::PrinterTarget>(catalog);
    case EnumKind::StaffRole:
      return describe_type<db::StaffRole>(catalog);
  }
  return {};
}

std::string_view locking_name(modules::LockMode mode) {
  switch (mode) {
    case modules::LockMode::Runner:
      return "runner";
    case modules::LockMode::Reader:
      return "reader";
    case modules::LockMode::SelfLocking:
      return "self";
  }
  return "runner";
}

// The desktop-only bodies: the LAN endpoint answers them as unknown (get_lan_status it answers
// itself, from its own state).
bool offered_on_lan(const CommandSpec& spec) {
  // Only the excluded kinds are named, so a body kind added later counts as offered unless it is
  // listed here.
  return spec.kind != BodyKind::Status && spec.kind != BodyKind::Downloads;
}

}  // namespace

nlohmann::ordered_json export_command_table(const CommandTable& commands,
                                            const modules::ActionTable& actions) {
  TypeCatalog catalog;
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const std::string_view name : commands.names()) {
    // The dereference relies on the name coming from this same table's list, so the lookup has an
    // entry to return.
    const CommandSpec& spec = *commands.find(name);
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    nlohmann::ordered_json first = nlohmann::ordered_json::array();
    nlohmann::ordered_json rest = nlohmann::ordered_json::array();
    nlohmann::ordered_json empty_lists = nlohmann::ordered_json::array();
    for (const ArgSpec& arg : spec.args) {
      nlohmann::ordered_json entry = {{"key", std::string(arg.key)},
                                      {"type", std::string(type_name(arg.type))},
                                      {"required", !arg.optional}};
      if (arg.type == ArgType::Enumeration) {
        entry["enum"] = enumeration_name(arg.enumeration, catalog);
      }
      args.push_back(std::move(entry));
      (arg.lan_read_first ? first : rest).push_back(std::string(arg.key));
      if (arg.lan_missing_list_is_empty) empty_lists.push_back(std::string(arg.key));
    }
    // Keys read first go ahead of the others, and both groups keep their declared order:
    // set_recipe declares product_id, lines, staff_id and marks lines, which gives lines,
    // product_id, staff_id.
    for (auto& key : rest) first.push_back(std::move(key));
    nlohmann::ordered_json lan = {{"offered", offered_on_lan(spec)},
                                  {"order", std::move(first)},
                                  {"check_after", nullptr},
                                  {"missing_list_is_empty", std::move(empty_lists)}};
    if (spec.check) {
      // Counts the arguments read before the check, in LAN order. With no position set it falls
      // after all of them; set_recipe gives 1, and a command without a check keeps null.
      lan["check_after"] = spec.lan_check_after.value_or(spec.args.size());
    }
    listed.push_back({{"name", std::string(spec.name)},
                      {"body", std::string(body_name(spec.kind))},
                      {"args", std::move(args)},
                      {"lan", std::move(lan)},
                      {"reply", spec.reply ? spec.reply(catalog) : std::string("json")}});
  }
  nlohmann::ordered_json action_list = nlohmann::ordered_json::array();
  for (const std::string& name : actions.names()) {
    const modules::ActionTable::Entry* entry = actions.find(name);
    action_list.push_back({{"name", name}, {"locking", locking_name(entry->mode)}});
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["commands"] = std::move(listed);
  out["actions"] = std::move(action_list);
  // Moving empties the catalog, so nothing may describe a type after this point.
  out["records"] = std::move(catalog.records);
  out["enums"] = std::move(catalog.enums);
  return out;
}

nlohmann::ordered_json export_program_table() {
  return export_command_table(program_commands(), modules::program_actions());
}

std::string export_program_text() {
  // Non-ASCII text stays as UTF-8, and the replace handler substitutes invalid bytes where the
  // default handler would throw.
  return export_program_table().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace zelvorin::commands
