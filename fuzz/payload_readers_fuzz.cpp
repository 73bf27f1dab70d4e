// The LAN argument readers on any JSON a client can send. Every reader must answer a value or
// refuse with the system's own text: no other exception, no crash, and the readers of one key
// must agree with each other (an optional reader finds exactly what the required one accepts).
// The keys come from the command table's export: every argument key of every command is read
// with every reader, and each enumeration argument with its own enumeration's reader. The module
// actions' payload readers are driven the same way: every payload key the export lists for an
// action is read, as the dispatcher runs the action, with the readers of its declared type; they
// too answer a value or their own text, and never find the key undeclared or of another kind.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_readers.hpp"
#include "commands/export.hpp"
#include "commands/module_runner.hpp"
#include "core/error.hpp"
#include "core/payload.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// An enumeration argument: its key and which reader reads it.
enum class EnumReader { StaffRole, PaymentMethod, PrinterTarget };
struct EnumArg {
  std::string key;
  EnumReader reader;
};

// One payload key of a module action, as the export lists it.
struct ActionKey {
  std::string action;
  std::string key;
  std::string type;
  std::vector<std::string> choices;
};

// Every argument key the commands declare (and the empty key), their enumeration arguments and
// the actions' payload keys, taken from the export once.
struct ExportedKeys {
  std::vector<std::string> keys{""};
  std::vector<EnumArg> enums;
  std::vector<ActionKey> action_keys;
};

const ExportedKeys& exported_keys() {
  static const ExportedKeys keys = [] {
    ExportedKeys found;
    const nlohmann::ordered_json doc = commands::export_program_table();
    for (const auto& command : doc.at("commands")) {
      for (const auto& arg : command.at("args")) {
        const std::string key = arg.at("key").get<std::string>();
        if (std::find(found.keys.begin(), found.keys.end(), key) == found.keys.end()) {
          found.keys.push_back(key);
        }
        if (arg.at("type") != "enumeration") continue;
        const std::string name = arg.at("enum").get<std::string>();
        if (name == "StaffRole") {
          found.enums.push_back({key, EnumReader::StaffRole});
        } else if (name == "PaymentMethod") {
          found.enums.push_back({key, EnumReader::PaymentMethod});
        } else if (name == "PrinterTarget") {
          found.enums.push_back({key, EnumReader::PrinterTarget});
        } else {
          broken("an enumeration argument this target has no reader for");
        }
      }
    }
    for (const auto& action : doc.at("actions")) {
      for (const auto& key : action.at("payload")) {
        ActionKey entry{action.at("name"), key.at("key"), key.at("type"), {}};
        if (key.contains("choices"))
          entry.choices = key.at("choices").get<std::vector<std::string>>();
        found.action_keys.push_back(std::move(entry));
      }
    }
    if (found.keys.size() < 2 || found.enums.empty()) broken("the export lists no arguments");
    if (found.action_keys.empty()) broken("the export lists no payload keys");
    return found;
  }();
  return keys;
}

// Runs one reader and answers whether it refused. A refusal must be a DbError with a text; any
// other exception escapes and stops the fuzzer, as it would end a LAN worker.
template <class Read>
bool refused(Read read) {
  try {
    read();
    return false;
  } catch (const db::DbError& error) {
    if (std::string_view(error.what()).empty()) broken("a refusal without a text");
    return true;
  }
}

void read_key(const json& args, std::string_view key) {
  std::optional<std::int64_t> required_int;
  const bool int_refused = refused([&] { required_int = lan::payload_required_int(args, key); });
  const std::optional<std::int64_t> optional_int = lan::payload_optional_int(args, key);
  if (int_refused != !optional_int.has_value() ||
      (required_int && *required_int != *optional_int)) {
    broken("the integer readers disagree");
  }

  std::string required_text;
  const bool text_refused = refused([&] { required_text = lan::payload_required_text(args, key); });
  const std::optional<std::string> optional_text = lan::payload_optional_text(args, key);
  if (text_refused != !optional_text.has_value() ||
      (!text_refused && required_text != *optional_text)) {
    broken("the text readers disagree");
  }

  refused([&] { lan::payload_required_bool(args, key); });

  std::optional<std::vector<std::int64_t>> list;
  const bool list_refused = refused([&] { list = lan::payload_id_list(args, key); });
  if (!list_refused && list && !(args.is_object() && args.contains(key))) {
    broken("a list read from a key that is not there");
  }
}

// Reads one payload key with the readers of its exported type, under the action's declaration.
// A std::logic_error (an undeclared key, or one read as another kind) escapes and stops the
// fuzzer: the export and the declaration would disagree.
void read_action_key(const json& payload, const ActionKey& key) {
  const modules::ActionTable::Entry* entry = modules::program_actions().find(key.action);
  if (entry == nullptr) broken("the export lists an action the program does not have");
  modules::ActionContext ctx;
  ctx.payload = payload;
  ctx.declared = &entry->spec;
  if (key.type == "integer") {
    std::optional<std::int64_t> required;
    const bool refused_int = refused([&] { required = modules::arg_required_int(ctx, key.key); });
    const std::optional<std::int64_t> optional = modules::arg_opt_int(ctx, key.key);
    if (refused_int != !optional.has_value() || (required && *required != *optional)) {
      broken("the payload's integer readers disagree");
    }
    if (optional.value_or(0) != modules::read_int(ctx, key.key)) {
      broken("the plain integer reader disagrees");
    }
  } else if (key.type == "amount") {
    std::int64_t amount = -1;
    if (!refused([&] { amount = modules::arg_amount(ctx, key.key); }) &&
        (amount < 0 || amount > modules::kMaxAmountKurus)) {
      broken("an amount outside its range");
    }
  } else if (key.type == "text") {
    std::string text;
    if (!refused([&] { text = modules::arg_text(ctx, key.key, 1000); })) {
      if (refused([&] { modules::arg_required_text(ctx, key.key, 1000, key.key); }) !=
          text.empty()) {
        broken("the payload's text readers disagree");
      }
    }
  } else if (key.type == "choice") {
    const std::vector<std::string_view> allowed(key.choices.begin(), key.choices.end());
    std::string chosen;
    if (!refused([&] { chosen = modules::arg_choice(ctx, key.key, allowed); }) &&
        std::find(key.choices.begin(), key.choices.end(), chosen) == key.choices.end()) {
      broken("a choice outside its spellings");
    }
  } else if (key.type == "list") {
    if (!modules::arg_array(ctx, key.key).is_array()) broken("a list that is no array");
  } else if (key.type == "flag") {
    const json* value = modules::arg_value(ctx, key.key);
    if (modules::arg_flag(ctx, key.key) != (value != nullptr && *value == json(true))) {
      broken("a flag that is not exactly JSON true");
    }
  } else if (key.type == "json") {
    modules::arg_value(ctx, key.key);
  } else {
    broken("a payload type this target has no reader for");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  exported_keys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json args = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;

  const ExportedKeys& exported = exported_keys();
  for (const std::string& key : exported.keys) read_key(args, key);
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) read_key(args, key);
  }
  for (const EnumArg& arg : exported.enums) {
    switch (arg.reader) {
      case EnumReader::StaffRole:
        refused([&] { lan::payload_staff_role(args, arg.key); });
        break;
      case EnumReader::PaymentMethod:
        refused([&] { lan::payload_payment_method(args, arg.key); });
        break;
      case EnumReader::PrinterTarget:
        refused([&] { lan::payload_printer_target(args, arg.key); });
        break;
    }
  }
  for (const ActionKey& key : exported.action_keys) read_action_key(args, key);
  // The answer to a client is written with invalid UTF-8 replaced, never thrown on.
  (void)args.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
