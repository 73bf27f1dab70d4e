#include "core/actions.hpp"

#include <stdexcept>

namespace zelvorin::modules {

void ActionTable::add(std::string name, TxHandler handler) {
  Entry entry;
  entry.mode = LockMode::Runner;
  entry.in_transaction = std::move(handler);
  insert(std::move(name), std::move(entry));
}

void ActionTable::add_self_locking(std::string name, SelfLockingHandler handler) {
  Entry entry;
  entry.mode = LockMode::SelfLocking;
  entry.self_locking = std::move(handler);
  insert(std::move(name), std::move(entry));
}

void ActionTable::insert(std::string name, Entry entry) {
  auto [it, inserted] = entries_.emplace(name, std::move(entry));
  if (!inserted) throw std::logic_error("module action registered twice: " + name);
}

const ActionTable::Entry* ActionTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace zelvorin::modules
