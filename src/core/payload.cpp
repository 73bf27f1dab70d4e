#include "core/payload.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/calendar_day.hpp"
#include "core/clock.hpp"
#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/text.hpp"

namespace zelvorin::modules {
namespace {

constexpr std::string_view kRequired = " gerekli";
constexpr std::string_view kInvalid = " geçersiz";
constexpr std::string_view kMustNotBeEmpty = " boş olamaz";
constexpr std::string_view kAmountOverflow = "tutar taştı";
constexpr std::string_view kRangeTooLong = "en fazla 400 gün seçilebilir";
constexpr std::string_view kRandomUnavailable = "rastgele anahtar üretilemedi";

// 400 days of 86,400 seconds: the longest range a report may cover.
constexpr std::int64_t kMaxRangeSeconds = 34560000;
constexpr std::size_t kDateTextLimit = 10;
constexpr std::size_t kRandomKeyBytes = 16;

// The compiler's 128-bit integer, marked as the extension it is.
__extension__ typedef __int128 Int128;

db::DbError with_key(std::string_view key, std::string_view suffix) {
  return db::invalid_input_error(std::string(key) + std::string(suffix));
}

// The key's value in an object; nothing when the value is not an object or lacks the key.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(std::string(key));
  return it == value.end() ? nullptr : &*it;
}

// The member as an integer by the one JSON rule; nothing for a missing member.
std::optional<std::int64_t> as_integer(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  return db::json_int64(*value);
}

std::string as_string(const nlohmann::json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

[[noreturn]] void undeclared(std::string_view key, std::string_view how) {
  throw std::logic_error("module action reads payload key " + std::string(key) + " " +
                         std::string(how));
}

// Holds one read against the running action's declaration: the key must be declared, of the
// reader's kind (an amount is an integer too). A context without a declaration (not run
// by the dispatcher) is read as it is.
const PayloadKey* declared_key(const ActionContext& ctx, std::string_view key, PayloadType type) {
  if (ctx.declared == nullptr) return nullptr;
  const PayloadKey* found = ctx.declared->find(key);
  if (found == nullptr) undeclared(key, "that the action does not declare");
  const bool integer_of_amount = type == PayloadType::Integer && found->type == PayloadType::Amount;
  if (found->type != type && !integer_of_amount) {
    undeclared(key, "as another kind than it declares");
  }
  return found;
}

std::int64_t required_int(const ActionContext& ctx, std::string_view key) {
  if (auto value = as_integer(member(ctx.payload, key))) return *value;
  throw with_key(key, kRequired);
}

std::string trimmed_text(const ActionContext& ctx, std::string_view key, std::size_t max_chars) {
  declared_key(ctx, key, PayloadType::Text);
  const std::string raw = as_string(member(ctx.payload, key));
  std::string trimmed(db::trim_unicode_space(raw));
  if (db::count_characters(trimmed) > max_chars) {
    throw db::invalid_input_error("metin en fazla " + std::to_string(max_chars) +
                                  " karakter olabilir");
  }
  return trimmed;
}

}  // namespace

std::int64_t arg_required_int(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Integer);
  return required_int(ctx, key);
}

std::optional<std::int64_t> arg_opt_int(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Integer);
  return as_integer(member(ctx.payload, key));
}

std::int64_t arg_amount(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Amount);
  const std::int64_t amount = required_int(ctx, key);
  if (amount < 0 || amount > kMaxAmountKurus) throw db::invalid_input_error(kAmountInvalid);
  return amount;
}

std::string arg_text(const ActionContext& ctx, std::string_view key, std::size_t max_chars) {
  return trimmed_text(ctx, key, max_chars);
}

std::string arg_required_text(const ActionContext& ctx, std::string_view key, std::size_t max_chars,
                              std::string_view label) {
  std::string text = trimmed_text(ctx, key, max_chars);
  if (text.empty()) throw with_key(label, kMustNotBeEmpty);
  return text;
}

std::string arg_choice(const ActionContext& ctx, std::string_view key,
                       std::span<const std::string_view> allowed) {
  if (const PayloadKey* found = declared_key(ctx, key, PayloadType::Choice)) {
    if (!std::equal(found->choices.begin(), found->choices.end(), allowed.begin(), allowed.end())) {
      undeclared(key, "with other spellings than it declares");
    }
  }
  const std::string text = as_string(member(ctx.payload, key));
  for (std::string_view choice : allowed) {
    if (choice == text) return std::string(choice);
  }
  throw with_key(key, kInvalid);
}

nlohmann::json arg_array(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::List);
  const nlohmann::json* value = member(ctx.payload, key);
  return value != nullptr && value->is_array() ? *value : nlohmann::json::array();
}

std::int64_t read_int(const nlohmann::json& value, std::string_view key) {
  return as_integer(member(value, key)).value_or(0);
}

std::string read_str(const nlohmann::json& value, std::string_view key) {
  return as_string(member(value, key));
}

std::int64_t read_int(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Integer);
  return read_int(ctx.payload, key);
}

std::string read_str(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Text);
  return read_str(ctx.payload, key);
}

bool arg_flag(const ActionContext& ctx, std::string_view key) {
  declared_key(ctx, key, PayloadType::Flag);
  const nlohmann::json* value = member(ctx.payload, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

const nlohmann::json* arg_value(const ActionContext& ctx, std::string_view key) {
  if (ctx.declared != nullptr && ctx.declared->find(key) == nullptr) {
    undeclared(key, "that the action does not declare");
  }
  return member(ctx.payload, key);
}

db::DbError amount_overflow_error() { return db::invalid_input_error(kAmountOverflow); }

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw amount_overflow_error();
  return out;
}

std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) throw amount_overflow_error();
  return out;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw amount_overflow_error();
  return out;
}

std::int64_t mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c <= 0) return 0;
  // |a × b| stays below 2^126 and c / 2 below 2^62, so neither step can leave 128 bits.
  const Int128 numerator = static_cast<Int128>(a) * b + c / 2;
  Int128 quotient = numerator / c;
  // Division truncates towards zero; a negative numerator with a remainder needs one step down
  // to reach the floor.
  if (numerator % c != 0 && numerator < 0) --quotient;
  if (quotient < std::numeric_limits<std::int64_t>::min() ||
      quotient > std::numeric_limits<std::int64_t>::max()) {
    throw amount_overflow_error();
  }
  return static_cast<std::int64_t>(quotient);
}

DateRange read_date_range(const ActionContext& ctx) {
  // The clock is read first, so a clock failure is the answer whatever the payload holds.
  const std::int64_t now = db::now_unix_seconds();
  const std::string start_text = arg_text(ctx, "start", kDateTextLimit);
  const admin::DayRange start = admin::local_day_range(start_text, now);
  const std::string end_text = arg_text(ctx, "end", kDateTextLimit);
  const admin::DayRange end = admin::local_day_range(end_text, now);

  DateRange range;
  range.start_date = start.date;
  range.end_date = end.date;
  range.from = start.start;
  range.to = end.end;
  if (range.from >= range.to) throw db::invalid_input_error(kStartAfterEnd);
  if (range.to - range.from > kMaxRangeSeconds) throw db::invalid_input_error(kRangeTooLong);
  return range;
}

void hex_encode(std::span<const unsigned char> bytes, std::string& out) {
  const std::size_t start = out.size();
  // sodium_bin2hex writes a terminating NUL after the digits; it is cut off again below.
  out.resize(start + bytes.size() * 2 + 1);
  sodium_bin2hex(out.data() + start, bytes.size() * 2 + 1, bytes.data(), bytes.size());
  out.resize(start + bytes.size() * 2);
}

void fill_random(std::span<unsigned char> bytes) {
  // sodium_init is itself safe to call from several threads; a function-local static runs it
  // once and remembers whether the library came up.
  static const bool sodium_ready = sodium_init() >= 0;
  if (!sodium_ready) throw db::file_error(kRandomUnavailable);
  randombytes_buf(bytes.data(), bytes.size());
}

std::string new_random_key() {
  std::array<unsigned char, kRandomKeyBytes> bytes{};
  fill_random(bytes);
  std::string key;
  hex_encode(bytes, key);
  sodium_memzero(bytes.data(), bytes.size());
  return key;
}

}  // namespace zelvorin::modules
