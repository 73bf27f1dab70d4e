#pragma once
// Transaction scopes on a connection. Every write made for a command or a module action runs in
// one WriteScope: "BEGIN IMMEDIATE" takes the write lock at the start, so a competing writer
// waits for the busy time-out there and never half-way through the work. A scope that is not
// committed rolls back when it ends. Reads that span several queries use a ReadScope; inside the
// one read transaction of a ReservedReader that shares it, a ReadScope is part of that one.

#include <type_traits>
#include <utility>

#include "core/connection.hpp"

namespace zelvorin::db {

enum class Begin { Immediate, Deferred };

class Transaction {
 public:
  Transaction(Connection& connection, Begin begin);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back when commit() was not reached; never throws.
  ~Transaction();

  // Sends "COMMIT". When the connection is still inside a transaction afterwards (the commit
  // failed), sends "ROLLBACK" and throws the commit's failure.
  void commit();

  Connection& connection() { return *connection_; }

 private:
  Connection* connection_;
  bool done_ = false;
  // A ReadScope inside the read transaction of a ReservedReader that shares one (database.hpp):
  // it neither begins nor ends one.
  bool joined_ = false;
};

class WriteScope : public Transaction {
 public:
  explicit WriteScope(Connection& connection) : Transaction(connection, Begin::Immediate) {}
};

class ReadScope : public Transaction {
 public:
  explicit ReadScope(Connection& connection) : Transaction(connection, Begin::Deferred) {}
};

// Runs work(connection) inside one WriteScope and commits when it returns.
template <class F>
decltype(auto) in_write_scope(Connection& connection, F&& work) {
  WriteScope scope(connection);
  if constexpr (std::is_void_v<decltype(work(connection))>) {
    work(connection);
    scope.commit();
  } else {
    decltype(auto) result = work(connection);
    scope.commit();
    return result;
  }
}

}  // namespace zelvorin::db
