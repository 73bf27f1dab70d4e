// The LAN argument readers on any JSON a client can send. Every reader must answer a value or
// refuse with the system's own text: no other exception, no crash, and the readers of one key
// must agree with each other (an optional reader finds exactly what the required one accepts).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_readers.hpp"
#include "core/error.hpp"

namespace {

using nlohmann::json;
using namespace zelvorin;

// Keys the commands really read, so the fuzzer meets them without having to guess them.
constexpr std::string_view kKnownKeys[] = {
    "order_id",       "product_id",   "quantity",    "note", "modifier_ids",
    "paid_item_ids",  "staff_id",     "manager_pin", "role", "method",
    "printer_target", "amount_kurus", "is_active",   "date", ""};

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json args = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;

  for (const std::string_view key : kKnownKeys) read_key(args, key);
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) read_key(args, key);
  }
  refused([&] { lan::payload_staff_role(args, "role"); });
  refused([&] { lan::payload_payment_method(args, "method"); });
  refused([&] { lan::payload_printer_target(args, "printer_target"); });
  // The answer to a client is written with invalid UTF-8 replaced, never thrown on.
  (void)args.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
