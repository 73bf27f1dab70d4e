#pragma once
// The SQL-to-JSON layer of the feature modules. A module handler runs one of its fixed statements
// and gets the rows back as JSON objects keyed by column name (the AS alias where there is one):
// NULL is null, TEXT a string (bytes that are not UTF-8 become U+FFFD), INTEGER a number, or a
// boolean (non-zero is true) when the column's name begins with "is_". A REAL or BLOB value
// anywhere in the result fails the whole call with "beklenmeyen sütun türü", so the statements
// that feed this layer yield integers for every number. Objects keep their keys in byte order of
// the names; a name that occurs twice keeps its last column's value.
//
// Everything here runs on the caller's connection inside the module runner's transaction; nothing
// here locks, begins or ends a transaction.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/connection.hpp"
#include "core/error.hpp"

namespace zelvorin::modules {

// One object per result row; see the file comment for how each value is turned into JSON.
using JsonRow = nlohmann::json;

// A value bound to one ?N parameter: an integer, a text, or NULL (an absent optional).
class SqlParam {
 public:
  using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

  SqlParam(std::nullptr_t) : value_(nullptr) {}
  SqlParam(std::nullopt_t) : value_(nullptr) {}
  template <class T>
  requires std::is_integral_v<T> SqlParam(T value) : value_(static_cast<std::int64_t>(value)) {}
  SqlParam(std::string_view text) : value_(std::string(text)) {}
  SqlParam(const char* text) : value_(std::string(text)) {}
  SqlParam(std::string text) : value_(std::move(text)) {}
  template <class T>
  SqlParam(const std::optional<T>& value) : value_(nullptr) {
    if (value) value_ = SqlParam(*value).value_;
  }

  const Value& value() const { return value_; }

 private:
  Value value_;
};

// Parameters in order: the first binds ?1, the second ?2, and so on.
using SqlParams = std::vector<SqlParam>;

inline constexpr std::string_view kUnexpectedColumnType = "beklenmeyen sütun türü";
inline constexpr std::string_view kResponseUnwritable = "yanıt yazılamadı";

// All rows in the statement's order. A parameter count that differs from the statement's fails
// as a Sqlite error before the statement runs; any error ends the call without a partial list.
std::vector<JsonRow> query_json(db::Connection& connection, std::string_view sql,
                                const SqlParams& params);
std::vector<JsonRow> query_json_no_params(db::Connection& connection, std::string_view sql);

// The first row; an empty result fails with the caller's not-found text as a Message. Further
// rows are read and dropped, so an error in them still fails the call.
JsonRow query_one_json(db::Connection& connection, std::string_view sql, const SqlParams& params,
                       std::string_view not_found);

// The checked sum of the first column over all rows, 0 for none. A value that is not an INTEGER
// (NULL included: wrap it in COALESCE) fails with the typed layer's column-type error; overflow
// fails with "tutar taştı".
std::int64_t query_sum(db::Connection& connection, std::string_view sql, const SqlParams& params);

// A JSON array of the rows; a failure of the JSON writer gives "yanıt yazılamadı". Lists of
// records go through db::to_module_json, which yields their array directly.
nlohmann::json json_or_error(std::vector<JsonRow> rows);

}  // namespace zelvorin::modules
