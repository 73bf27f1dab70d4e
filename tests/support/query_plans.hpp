#pragma once
// The plans of the statements that code really runs. StatementTrace catches the text of every
// statement a connection runs while it lives (SQLite's statement trace), and query_plan() asks the
// planner about one of them, so that a test checks the plan of the very SQL the code runs, never a
// copy of it that could drift. Single-threaded tests only: the trace belongs to the connection.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/connection.hpp"

namespace zelvorin::testing {

class StatementTrace {
 public:
  explicit StatementTrace(db::Connection& connection) : db_(connection.raw()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::note, this);
  }
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;
  ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

  // The statements run so far whose text holds `part`, in the order they ran.
  std::vector<std::string> containing(std::string_view part) const {
    std::vector<std::string> found;
    for (const std::string& sql : run_) {
      if (sql.find(part) != std::string::npos) found.push_back(sql);
    }
    return found;
  }

 private:
  static int note(unsigned, void* self, void* statement, void*) {
    static_cast<StatementTrace*>(self)->run_.push_back(
        sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
  }

  sqlite3* db_;
  std::vector<std::string> run_;
};

// The lines of "EXPLAIN QUERY PLAN" for the statement, one per line.
inline std::string query_plan(db::Connection& connection, std::string_view sql) {
  std::string plan;
  connection.for_each_row("EXPLAIN QUERY PLAN " + std::string(sql),
                          [&plan](const db::Statement& row) { plan += row.text(3) + "\n"; });
  return plan;
}

}  // namespace zelvorin::testing
