#include "core/actions.hpp"

#include <algorithm>
#include <stdexcept>

namespace zelvorin::modules {
namespace {

PayloadKey key_of(std::string_view key, PayloadType type, bool required) {
  PayloadKey out;
  out.key = key;
  out.type = type;
  out.required = required;
  return out;
}

}  // namespace

PayloadKey int_key(std::string_view key) { return key_of(key, PayloadType::Integer, true); }
PayloadKey opt_int_key(std::string_view key) { return key_of(key, PayloadType::Integer, false); }
PayloadKey amount_key(std::string_view key) { return key_of(key, PayloadType::Amount, true); }
PayloadKey opt_amount_key(std::string_view key) { return key_of(key, PayloadType::Amount, false); }

PayloadKey text_key(std::string_view key) { return key_of(key, PayloadType::Text, false); }

PayloadKey required_text_key(std::string_view key) { return key_of(key, PayloadType::Text, true); }

PayloadKey choice_key(std::string_view key, std::vector<std::string_view> choices) {
  PayloadKey out = key_of(key, PayloadType::Choice, true);
  out.choices = std::move(choices);
  return out;
}

PayloadKey list_key(std::string_view key, std::string_view element) {
  PayloadKey out = key_of(key, PayloadType::List, false);
  out.form = element;
  return out;
}

PayloadKey flag_key(std::string_view key) { return key_of(key, PayloadType::Flag, false); }

PayloadKey json_key(std::string_view key, std::string_view form) {
  PayloadKey out = key_of(key, PayloadType::Json, false);
  out.form = form;
  return out;
}

const PayloadKey* ActionSpec::find(std::string_view key) const {
  for (const PayloadKey& declared : keys) {
    if (declared.key == key) return &declared;
  }
  return nullptr;
}

void ActionTable::add(std::string name, TxHandler handler, ActionSpec spec,
                      AfterCommit after_commit) {
  Entry entry;
  entry.mode = LockMode::Runner;
  entry.in_transaction = std::move(handler);
  entry.after_commit = after_commit;
  entry.spec = std::move(spec);
  insert(std::move(name), std::move(entry));
}

void ActionTable::add_read_only(std::string name, TxHandler handler, ActionSpec spec) {
  Entry entry;
  entry.mode = LockMode::Reader;
  entry.in_transaction = std::move(handler);
  entry.spec = std::move(spec);
  insert(std::move(name), std::move(entry));
}

void ActionTable::add_self_locking(std::string name, SelfLockingHandler handler, ActionSpec spec) {
  Entry entry;
  entry.mode = LockMode::SelfLocking;
  entry.self_locking = std::move(handler);
  entry.spec = std::move(spec);
  insert(std::move(name), std::move(entry));
}

void ActionTable::add_shape(ReplyShape shape) {
  for (const ReplyShape& known : shapes_) {
    if (known.name == shape.name) {
      throw std::logic_error("reply form named twice: " + std::string(shape.name));
    }
  }
  shapes_.push_back(std::move(shape));
}

void ActionTable::insert(std::string name, Entry entry) {
  const std::vector<PayloadKey>& keys = entry.spec.keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i].key == keys[j].key) {
        throw std::logic_error("module action " + name + " declares " + std::string(keys[i].key) +
                               " twice");
      }
    }
  }
  if (entry.spec.check_after && *entry.spec.check_after > keys.size()) {
    throw std::logic_error("module action " + name + " checks after more keys than it declares");
  }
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
  for (const auto& [name, entry] : entries_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelvorin::modules
