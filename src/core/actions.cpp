/*
 * Keeps the module actions in one map keyed by name: each registering method builds an entry with
 * its lock mode and the matching handler slot, and insert() alone stores it.
 */
#include "core/actions.hpp"

#include <algorithm>
#include <stdexcept>

namespace zelvorin::modules {

void ActionTable::add(std::string name, TxHandler handler, AfterCommit after_commit) {
  Entry entry;
  entry.mode = LockMode::Runner;
  entry.in_transaction = std::move(handler);
  entry.after_commit = after_commit;
  insert(std::move(name), std::move(entry));
}

void ActionTable::add_read_only(std::string name, TxHandler handler) {
  Entry entry;
  entry.mode = LockMode::Reader;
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
  // emplace() gets a copy of the name because the message below still needs it; on a duplicate the
  // first registration stays in the table.
  auto [it, inserted] = entries_.emplace(name, std::move(entry));
  if (!inserted) throw std::logic_error("module action registered twice: " + name);
}

const ActionTable::Entry* ActionTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> ActionTable::names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  // The map has no order of its own, so the sort makes the list independent of hashing.
  for (const auto& [name, entry] : entries_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelvorin::modules
