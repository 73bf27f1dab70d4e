// The LAN argument readers on any JSON a client can send. Every reader must answer a value or
// refuse with the system's own text: no other exception, no crash, and the readers of one key
// must agree with each other (an optional reader finds exactly what the required one accepts).
// The keys come from the command table's export: every argument key of every command is read
// with every reader, and each enumeration argument with its own enumeration's reader.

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
#include "core/error.hpp"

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

// Every argument key the commands declare (and the empty key), and their enumeration arguments,
// taken from the export once.
struct ExportedKeys {
  std::vector<std::string> keys{""};
  std::vector<EnumArg> enums;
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
    if (found.keys.size() < 2 || found.enums.empty()) broken("the export lists no arguments");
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
  // The answer to a client is written with invalid UTF-8 replaced, never thrown on.
  (void)args.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
