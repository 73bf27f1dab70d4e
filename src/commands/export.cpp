#include "commands/export.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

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

std::string_view payload_type_name(modules::PayloadType type) {
  switch (type) {
    case modules::PayloadType::Integer:
      return "integer";
    case modules::PayloadType::Amount:
      return "amount";
    case modules::PayloadType::Text:
      return "text";
    case modules::PayloadType::Choice:
      return "choice";
    case modules::PayloadType::List:
      return "list";
    case modules::PayloadType::Flag:
      return "flag";
    case modules::PayloadType::Json:
      return "json";
  }
  return "json";
}

// The names a reply or key form may use: the scalar spellings, the records and enumerations
// of the catalogue and the action table's named forms.
bool known_name(std::string_view name, const TypeCatalog& catalog,
                const modules::ActionTable& actions) {
  static constexpr std::string_view kScalars[] = {"integer", "text", "boolean", "json", "nothing"};
  for (const std::string_view scalar : kScalars) {
    if (name == scalar) return true;
  }
  const std::string key(name);
  if (catalog.records.contains(key) || catalog.enums.contains(key)) return true;
  for (const modules::ReplyShape& shape : actions.shapes()) {
    if (shape.name == name) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Splits at the separator where no brace is open.
std::vector<std::string_view> split_outside_braces(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}') --depth;
    if (depth == 0 && text[i] == separator) {
      parts.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  parts.push_back(trimmed(text.substr(start)));
  return parts;
}

// Holds a form against the names it may use, so that a misspelt form fails the export (and the
// build that generates the web client from it) instead of reaching the client as a guess.
void check_form(std::string_view form, const TypeCatalog& catalog,
                const modules::ActionTable& actions, const std::string& where) {
  const auto fail = [&where, form] {
    throw std::logic_error("the form of " + where + " is not understood: " + std::string(form));
  };
  const std::vector<std::string_view> alternatives = split_outside_braces(form, '|');
  if (alternatives.size() > 1) {
    for (const std::string_view alternative : alternatives) {
      check_form(alternative, catalog, actions, where);
    }
    return;
  }
  form = trimmed(form);
  if (form.ends_with("?"))
    return check_form(form.substr(0, form.size() - 1), catalog, actions, where);
  if (form.ends_with("[]"))
    return check_form(form.substr(0, form.size() - 2), catalog, actions, where);
  if (form.starts_with("{")) {
    if (!form.ends_with("}")) fail();
    for (const std::string_view field :
         split_outside_braces(form.substr(1, form.size() - 2), ',')) {
      const std::size_t colon = field.find(':');
      if (colon == std::string_view::npos || colon == 0) fail();
      check_form(field.substr(colon + 1), catalog, actions, where);
    }
    return;
  }
  if (!known_name(form, catalog, actions)) fail();
}

// The desktop-only bodies: the LAN endpoint answers them as unknown (get_lan_status it answers
// itself, from its own state).
bool offered_on_lan(const CommandSpec& spec) {
  return spec.kind != BodyKind::Status && spec.kind != BodyKind::Downloads;
}

}  // namespace

nlohmann::ordered_json export_command_table(const CommandTable& commands,
                                            const modules::ActionTable& actions) {
  TypeCatalog catalog;
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const std::string_view name : commands.names()) {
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
    for (auto& key : rest) first.push_back(std::move(key));
    nlohmann::ordered_json lan = {{"offered", offered_on_lan(spec)},
                                  {"order", std::move(first)},
                                  {"check_after", nullptr},
                                  {"missing_list_is_empty", std::move(empty_lists)}};
    if (spec.check) {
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
    const modules::ActionSpec& spec = entry->spec;
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const modules::PayloadKey& key : spec.keys) {
      nlohmann::ordered_json item = {{"key", std::string(key.key)},
                                     {"type", std::string(payload_type_name(key.type))},
                                     {"required", key.required}};
      if (key.type == modules::PayloadType::Choice) {
        nlohmann::ordered_json choices = nlohmann::ordered_json::array();
        for (const std::string_view choice : key.choices) choices.push_back(std::string(choice));
        item["choices"] = std::move(choices);
      }
      if (key.type == modules::PayloadType::List || key.type == modules::PayloadType::Json) {
        check_form(key.form, catalog, actions, name + "." + std::string(key.key));
        item["form"] = std::string(key.form);
      }
      payload.push_back(std::move(item));
    }
    check_form(spec.reply, catalog, actions, name);
    action_list.push_back(
        {{"name", name},
         {"locking", locking_name(entry->mode)},
         {"payload", std::move(payload)},
         {"check_after", spec.check_after ? nlohmann::ordered_json(*spec.check_after) : nullptr},
         {"reply", std::string(spec.reply)}});
  }
  nlohmann::ordered_json shapes = nlohmann::ordered_json::object();
  for (const modules::ReplyShape& shape : actions.shapes()) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const auto& [key, form] : shape.fields) {
      check_form(form, catalog, actions, std::string(shape.name) + "." + std::string(key));
      fields.push_back({{"key", std::string(key)}, {"type", std::string(form)}});
    }
    shapes[std::string(shape.name)] = std::move(fields);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["commands"] = std::move(listed);
  out["actions"] = std::move(action_list);
  out["shapes"] = std::move(shapes);
  out["records"] = std::move(catalog.records);
  out["enums"] = std::move(catalog.enums);
  return out;
}

nlohmann::ordered_json export_program_table() {
  return export_command_table(program_commands(), modules::program_actions());
}

std::string export_program_text() {
  return export_program_table().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace zelvorin::commands
