#include "core/json_rows.hpp"

#include <sqlite3.h>
#include <unicode/utf8.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/payload.hpp"

namespace zelvorin::modules {
namespace {

// The number of ?N parameters of a statement text. It depends on the text alone, so it is looked
// up once per distinct text for the whole process: the typed layer binds beyond the count with the
// library's range error, but would run a statement given too few parameters with NULLs.
int parameter_count(db::Connection& connection, std::string_view sql) {
  static std::mutex mutex;
  static std::unordered_map<std::string, int> counts;
  std::string key(sql);
  {
    std::lock_guard guard(mutex);
    if (auto it = counts.find(key); it != counts.end()) return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(connection.raw(), key.data(), static_cast<int>(key.size()), &stmt,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw connection.last_error();
  }
  const int count = sqlite3_bind_parameter_count(stmt);
  sqlite3_finalize(stmt);
  std::lock_guard guard(mutex);
  counts.emplace(std::move(key), count);
  return count;
}

// Prepares the statement and binds the parameters in order; a count that differs from the
// statement's fails before anything runs.
db::Statement prepare_bound(db::Connection& connection, std::string_view sql,
                            const SqlParams& params) {
  auto stmt = connection.prepare(sql);
  const int wanted = parameter_count(connection, sql);
  if (static_cast<std::size_t>(wanted) != params.size()) {
    throw db::DbError::sqlite("wrong number of parameters: " + std::to_string(params.size()) +
                              " given, the statement takes " + std::to_string(wanted));
  }
  int index = 1;
  for (const SqlParam& param : params) {
    std::visit([&](const auto& value) { stmt.bind(index, value); }, param.value());
    ++index;
  }
  return stmt;
}

// The text as valid UTF-8: every ill-formed sequence becomes one U+FFFD, as a lossy decoder does.
std::string valid_utf8(std::string text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  bool clean = true;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      clean = false;
      break;
    }
  }
  if (clean) return text;
  std::string out;
  out.reserve(text.size() + 8);
  i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

bool is_flag_column(std::string_view name) { return name.starts_with("is_"); }

// Steps through the statement and hands each row, as JSON, to on_row.
template <class OnRow>
void read_rows(db::Statement& stmt, OnRow&& on_row) {
  const int columns = stmt.column_count();
  std::vector<std::string> names;
  std::vector<bool> flags;
  names.reserve(static_cast<std::size_t>(columns));
  for (int col = 0; col < columns; ++col) {
    names.push_back(stmt.column_name(col));
    flags.push_back(is_flag_column(names.back()));
  }
  while (stmt.step()) {
    JsonRow row = JsonRow::object();
    for (int col = 0; col < columns; ++col) {
      const auto at = static_cast<std::size_t>(col);
      switch (stmt.column_type(col)) {
        case db::ColumnType::Null:
          row[names[at]] = nullptr;
          break;
        case db::ColumnType::Integer: {
          const std::int64_t value = stmt.int64(col);
          if (flags[at]) {
            row[names[at]] = value != 0;
          } else {
            row[names[at]] = value;
          }
          break;
        }
        case db::ColumnType::Text:
          row[names[at]] = valid_utf8(stmt.text(col));
          break;
        case db::ColumnType::Real:
        case db::ColumnType::Blob:
          throw db::database_error(kUnexpectedColumnType);
      }
    }
    on_row(std::move(row));
  }
}

}  // namespace

std::vector<JsonRow> query_json(db::Connection& connection, std::string_view sql,
                                const SqlParams& params) {
  auto stmt = prepare_bound(connection, sql, params);
  std::vector<JsonRow> rows;
  read_rows(stmt, [&rows](JsonRow row) { rows.push_back(std::move(row)); });
  return rows;
}

std::vector<JsonRow> query_json_no_params(db::Connection& connection, std::string_view sql) {
  return query_json(connection, sql, {});
}

JsonRow query_one_json(db::Connection& connection, std::string_view sql, const SqlParams& params,
                       std::string_view not_found) {
  auto stmt = prepare_bound(connection, sql, params);
  std::optional<JsonRow> first;
  read_rows(stmt, [&first](JsonRow row) {
    if (!first) first = std::move(row);
  });
  if (!first) throw db::not_found_error(not_found);
  return std::move(*first);
}

std::int64_t query_sum(db::Connection& connection, std::string_view sql, const SqlParams& params) {
  auto stmt = prepare_bound(connection, sql, params);
  std::int64_t sum = 0;
  while (stmt.step()) sum = checked_add(sum, stmt.int64(0));
  return sum;
}

nlohmann::json json_or_error(std::vector<JsonRow> rows) {
  try {
    nlohmann::json array = nlohmann::json::array();
    for (JsonRow& row : rows) array.push_back(std::move(row));
    return array;
  } catch (const nlohmann::json::exception&) {
    throw db::database_error(kResponseUnwritable);
  }
}

}  // namespace zelvorin::modules
