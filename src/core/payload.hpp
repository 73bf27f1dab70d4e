#pragma once
// The readers of a module action's JSON payload, with their fixed refusal texts, and the small
// helpers the feature modules share: checked kuruş arithmetic, the rounding multiply-divide, the
// date range of report actions and random device keys.
//
// "Integer" means a JSON number without fraction or exponent that fits a signed 64-bit integer;
// a number with a fraction, a string of digits, a boolean and null are no integers. When the
// payload is not a JSON object every key reads as missing. Texts are trimmed of Unicode white
// space and measured in Unicode scalar values, not bytes.
//
// Run by the dispatcher, every reader holds its read against the action's declaration
// (core/actions.hpp): an undeclared key, or one declared of another kind, limit or spellings,
// throws std::logic_error, a fault of ours.
//
// All of it is safe from any thread; the readers touch nothing but their arguments.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/error.hpp"

namespace zelvorin::db {
struct OrderDetails;
}  // namespace zelvorin::db

namespace zelvorin::modules {

// A date range whose start lies after its end.
inline constexpr std::string_view kStartAfterEnd = "başlangıç bitişten sonra olamaz";

// An amount that must be above 0 was 0.
inline constexpr std::string_view kAmountMustBePositive = "tutar sıfırdan büyük olmalı";

// The largest amount an argument may carry: one billion lira in kuruş. A product's price and the
// amount of an order line written are held to it too, so that the sums of a day always fit.
inline constexpr std::int64_t kMaxAmountKurus = 100000000000;
// An amount outside 0 to kMaxAmountKurus.
inline constexpr std::string_view kAmountInvalid = "tutar geçersiz";

// Payload readers. Their refusals: the key followed by " gerekli" for a missing or ill-typed
// required value, "tutar geçersiz" for an amount outside 0 to kMaxAmountKurus, "metin en fazla
// N karakter olabilir" for a text over its limit (no key named), the label followed by
// " boş olamaz" for an empty required text, and the key followed by " geçersiz" for a choice
// that is not allowed.
std::int64_t arg_required_int(const ActionContext& ctx, std::string_view key);
std::optional<std::int64_t> arg_opt_int(const ActionContext& ctx, std::string_view key);
std::int64_t arg_amount(const ActionContext& ctx, std::string_view key);
// A missing key or a value that is not a string reads as the empty text.
std::string arg_text(const ActionContext& ctx, std::string_view key, std::size_t max_chars);
std::string arg_required_text(const ActionContext& ctx, std::string_view key, std::size_t max_chars,
                              std::string_view label);
// Exact byte comparison; a value that is not a string compares as the empty text.
std::string arg_choice(const ActionContext& ctx, std::string_view key,
                       std::span<const std::string_view> allowed);
inline std::string arg_choice(const ActionContext& ctx, std::string_view key,
                              std::initializer_list<std::string_view> allowed) {
  return arg_choice(ctx, key, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}
// A copy of the array; anything else reads as the empty array.
nlohmann::json arg_array(const ActionContext& ctx, std::string_view key);

// Plain readers of any JSON value, such as one element of an array argument: 0 or the empty
// text when the key is missing, of another type, or (for read_int) beyond the signed 64-bit
// range.
std::int64_t read_int(const nlohmann::json& value, std::string_view key);
std::string read_str(const nlohmann::json& value, std::string_view key);
// The same on the payload, held against the action's declaration.
std::int64_t read_int(const ActionContext& ctx, std::string_view key);
std::string read_str(const ActionContext& ctx, std::string_view key);
// True only when the key holds JSON true.
bool arg_flag(const ActionContext& ctx, std::string_view key);
// The key's raw value for a body that reads it itself, or nothing when the payload lacks it. The
// key must be declared, of any kind: a body may pass a declared key on as it came.
const nlohmann::json* arg_value(const ActionContext& ctx, std::string_view key);

// "tutar taştı": checked kuruş arithmetic left the signed 64-bit range.
db::DbError amount_overflow_error();
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_sub(std::int64_t a, std::int64_t b);
std::int64_t checked_mul(std::int64_t a, std::int64_t b);

// a × b / c rounded to the nearest integer, halves upwards: floor((a × b + floor(c / 2)) / c)
// in 128-bit arithmetic. A c of 0 or less gives 0; a result outside the signed 64-bit range
// fails with "tutar taştı". Used for weight prices, percentages and shares of amounts.
std::int64_t mul_div_round(std::int64_t a, std::int64_t b, std::int64_t c);

// The days a report covers: from ≤ t < to, both local days included, at most 400 days.
struct DateRange {
  std::string start_date;
  std::string end_date;
  std::int64_t from = 0;
  std::int64_t to = 0;
};
// Reads `start` and `end` (at most 10 characters each; absent or empty means today). Refuses
// "tarih YYYY-AA-GG olmalı", "başlangıç bitişten sonra olamaz" and "en fazla 400 gün
// seçilebilir".
DateRange read_date_range(const ActionContext& ctx);

// Appends each byte as two lower-case hexadecimal digits, high digit first.
void hex_encode(std::span<const unsigned char> bytes, std::string& out);
// Fills the buffer from the operating system's cryptographic random source; "rastgele anahtar
// üretilemedi" when the source cannot be opened.
void fill_random(std::span<unsigned char> bytes);
// 16 bytes of the operating system's cryptographic random source as 32 lower-case hexadecimal
// digits, for device keys and tokens. Nothing is stored; the caller stores the key.
std::string new_random_key();

}  // namespace zelvorin::modules
