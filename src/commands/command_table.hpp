#pragma once
// The command surface of the desktop window and of the LAN command endpoint. Every command is
// declared once, as a plain runtime descriptor: its name, its arguments in declared order with
// their types and LAN quirks, where its rights check falls, what kind of body it has, whether it
// only reads, and the steps that run after a successful body. Two readers serve that one
// declaration: the desktop decoder (a missing or ill-typed argument refuses the call before
// anything runs, naming the key and the command) and the LAN reader (the "<key> gerekli" family).
// A command group is one source file with a registration function that adds its declarations to
// the table.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
// The full type: Args::Value and LanReply hold JSON by value; the inline wrappers dump it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "backup/save_files.hpp"
#include "commands/type_names.hpp"
#include "core/database.hpp"
#include "core/enums.hpp"
#include "core/error.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/record.hpp"

namespace zelvorin::commands {

// The message of the LAN status while the LAN server is switched off.
inline constexpr std::string_view kLanSwitchedOff = "LAN kapalı";
// The LAN endpoint's answer to a name it does not offer.
inline constexpr std::string_view kUnknownCommand = "bilinmeyen komut";

// What the shell registers at start-up for the commands: the desktop database handle, the LAN
// status and the lookup of the user's downloads folder (asked on every save). A command whose
// state was never registered is refused.
struct AppState {
  std::optional<db::Database> database;
  std::optional<db::LanStatus> lan_status;
  backup::DownloadsLookup downloads_folder;
};

// PairList is a list of two-integer arrays ([[id, quantity], ...]); the desktop decoder checks
// its shape, the LAN passes it on as JSON for the body's own reader and texts.
enum class ArgType { Integer, Text, Boolean, Json, IntegerList, Enumeration, PairList };
enum class EnumKind { PaymentMethod, PrinterTarget, StaffRole };

// One argument of a command, in declared order.
struct ArgSpec {
  std::string_view key;
  ArgType type = ArgType::Integer;
  bool optional = false;
  EnumKind enumeration = EnumKind::PaymentMethod;  // for ArgType::Enumeration only
  // LAN quirks. An ill-typed optional integer or text always counts as absent there.
  // A missing or null list is taken as an empty list instead of being absent.
  bool lan_missing_list_is_empty = false;
  // Read before the other arguments (in declared order among themselves).
  bool lan_read_first = false;
};

// A typed argument key: declared once as a constant, used by the declaration (its ArgSpec) and by
// the body, which receives the key's value as V. V is what the readers make of the key's type:
//   std::int64_t, std::optional<std::int64_t>            ArgType::Integer
//   std::string, std::optional<std::string>              ArgType::Text
//   bool                                                 ArgType::Boolean
//   nlohmann::json (null when not given)                 ArgType::Json, ArgType::PairList
//   std::optional<std::vector<std::int64_t>>             ArgType::IntegerList, optional
//   std::vector<std::int64_t> (empty when not given)     ArgType::IntegerList, required
//   db::PaymentMethod, db::PrinterTarget, db::StaffRole  ArgType::Enumeration
template <class V>
struct Key {
  ArgSpec spec;
};

constexpr Key<std::int64_t> integer(std::string_view key) {
  return {{key, ArgType::Integer, false}};
}
constexpr Key<std::optional<std::int64_t>> opt_integer(std::string_view key) {
  return {{key, ArgType::Integer, true}};
}
constexpr Key<std::string> text(std::string_view key) { return {{key, ArgType::Text, false}}; }
constexpr Key<std::optional<std::string>> opt_text(std::string_view key) {
  return {{key, ArgType::Text, true}};
}
constexpr Key<bool> boolean(std::string_view key) { return {{key, ArgType::Boolean, false}}; }
// On the desktop the key must be there, even when it holds null.
constexpr Key<nlohmann::json> json_value(std::string_view key) {
  return {{key, ArgType::Json, false}};
}
constexpr Key<nlohmann::json> pair_list(std::string_view key) {
  return {{key, ArgType::PairList, false}};
}
constexpr Key<std::optional<std::vector<std::int64_t>>> opt_id_list(std::string_view key) {
  return {{key, ArgType::IntegerList, true}};
}
constexpr Key<std::vector<std::int64_t>> id_list(std::string_view key) {
  return {{key, ArgType::IntegerList, false}};
}

template <class E>
constexpr EnumKind enum_kind_of() {
  if constexpr (std::is_same_v<E, db::PaymentMethod>) {
    return EnumKind::PaymentMethod;
  } else if constexpr (std::is_same_v<E, db::PrinterTarget>) {
    return EnumKind::PrinterTarget;
  } else {
    static_assert(std::is_same_v<E, db::StaffRole>, "an enumeration the readers know");
    return EnumKind::StaffRole;
  }
}
template <class E>
constexpr Key<E> enumeration(std::string_view key) {
  ArgSpec spec{key, ArgType::Enumeration, false};
  spec.enumeration = enum_kind_of<E>();
  return {spec};
}

// LAN quirks of one declaration's key.
template <class V>
constexpr Key<V> read_first(Key<V> key) {
  key.spec.lan_read_first = true;
  return key;
}
template <class V>
constexpr Key<V> lan_missing_list_is_empty(Key<V> key) {
  key.spec.lan_missing_list_is_empty = true;
  return key;
}

// The keys of a declaration (or of a check or step that reads some of them), in declared order.
template <class... V>
struct Keys {
  std::tuple<Key<V>...> keys;
  std::vector<ArgSpec> specs() const {
    return std::apply([](const auto&... key) { return std::vector<ArgSpec>{key.spec...}; }, keys);
  }
};
template <class... V>
constexpr Keys<V...> keys(Key<V>... key) {
  return Keys<V...>{{key...}};
}

// The decoded arguments of one call. A value that was not given is monostate. Bodies, checks and
// steps never look a key up themselves: they receive the values of the keys they declare, and the
// table refuses, when it is built, a check or step that names a key its command lacks.
class Args {
 public:
  using Value = std::variant<std::monostate, std::int64_t, std::string, bool, nlohmann::json,
                             std::vector<std::int64_t>, std::size_t /* enumeration index */>;

  void set(std::string_view key, Value value);

  template <class V>
  V get(const Key<V>& key) const {
    const Value& value = find(key.spec.key);
    const bool absent = std::holds_alternative<std::monostate>(value);
    if constexpr (std::is_same_v<V, std::optional<std::int64_t>>) {
      return absent ? V() : V(std::get<std::int64_t>(value));
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
      return absent ? V() : V(std::get<std::string>(value));
    } else if constexpr (std::is_same_v<V, std::optional<std::vector<std::int64_t>>>) {
      return absent ? V() : V(std::get<std::vector<std::int64_t>>(value));
    } else if constexpr (std::is_same_v<V, std::vector<std::int64_t>>) {
      return absent ? V() : std::get<std::vector<std::int64_t>>(value);
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
      return absent ? V(nullptr) : std::get<nlohmann::json>(value);
    } else if constexpr (std::is_enum_v<V>) {
      return static_cast<V>(std::get<std::size_t>(value));
    } else {
      return std::get<V>(value);
    }
  }

 private:
  const Value& find(std::string_view key) const;
  std::vector<std::pair<std::string_view, Value>> values_;
};

// A body's result, kept typed until it is written: declared field order for the desktop reply,
// keys sorted for the LAN answer. A module result is a JSON value and is written as built.
class CommandResult {
 public:
  template <class T>
  static CommandResult of(T value) {
    CommandResult result;
    result.held_ = std::make_shared<Model<T>>(std::move(value));
    return result;
  }
  std::string desktop_text() const { return held_->desktop_text(); }
  nlohmann::json lan_json() const { return held_->lan_json(); }
  // The text of lan_json(), written without building it.
  std::string lan_text() const { return held_->lan_text(); }
  // The typed value for a post-step; nullptr when the result is of another type.
  template <class T>
  const T* get() const {
    auto* model = dynamic_cast<const Model<T>*>(held_.get());
    return model == nullptr ? nullptr : &model->value;
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual std::string desktop_text() const = 0;
    virtual nlohmann::json lan_json() const = 0;
    virtual std::string lan_text() const = 0;
  };
  template <class T>
  struct Model : Concept {
    explicit Model(T v) : value(std::move(v)) {}
    std::string desktop_text() const override {
      if constexpr (std::is_same_v<T, nlohmann::json>) {
        return db::json_text(value);
      } else {
        return db::to_json_text(value);
      }
    }
    nlohmann::json lan_json() const override {
      if constexpr (std::is_same_v<T, nlohmann::json>) {
        return value;
      } else {
        return db::record_value<nlohmann::json>(value);
      }
    }
    std::string lan_text() const override {
      if constexpr (std::is_same_v<T, nlohmann::json>) {
        return db::json_text(value);
      } else {
        return db::to_module_json_text(value);
      }
    }
    T value;
  };
  std::shared_ptr<const Concept> held_;
};

// The kinds of body a command has.
enum class BodyKind {
  Locked,     // one operation on the locked connection
  Handle,     // the handle itself (backup and restore lock step by step)
  Status,     // the registered LAN status; desktop only
  Module,     // the module dispatcher
  Downloads,  // the user's downloads folder; desktop only
};

// Whether a body only reads. On the LAN a Locked body that only reads runs on a reader of the
// server's handle, read-only and beside the one writer, so it must change nothing at all: no row,
// no audit record, no session, no setting, no key made on first use; and it has no steps after it.
enum class Access { Writes, ReadsOnly };

using LockedBody = std::function<CommandResult(db::Connection&, const Args&)>;
using HandleBody = std::function<CommandResult(db::Database&, const Args&)>;
// A saving body asks the lookup for the folder itself, after its own checks.
using DownloadsBody =
    std::function<CommandResult(db::Database&, const backup::DownloadsLookup&, const Args&)>;

// A body's own rights check, run on the locked connection before the operation, with the keys it
// reads.
struct BodyCheck {
  std::vector<ArgSpec> reads;
  std::function<void(db::Connection&, const Args&)> run;
};
// A step after a successful body, with the keys it reads; its failures are dropped.
struct PostStep {
  std::vector<ArgSpec> reads;
  std::function<void(db::Database&, const Args&, const CommandResult&)> run;
};

// What a command answers, by the name it has in the exported table (a record's name, "json",
// "text", a list "X[]"); describing it also adds the records and enumerations it names.
using ReplyForm = std::function<std::string(TypeCatalog&)>;

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  BodyKind kind = BodyKind::Locked;
  LockedBody locked;               // BodyKind::Locked
  HandleBody handle;               // BodyKind::Handle and BodyKind::Module
  DownloadsBody downloads;         // BodyKind::Downloads
  std::optional<BodyCheck> check;  // Locked bodies only
  // On the LAN, how many arguments (in LAN reading order) are read before the check runs; the
  // rest are read after it. Unset: the check runs after every argument is read.
  std::optional<std::size_t> lan_check_after;
  std::vector<PostStep> post_steps;
  ReplyForm reply;
  Access access = Access::Writes;
};

namespace detail {

template <class R>
CommandResult as_result(R&& value) {
  if constexpr (std::is_same_v<std::decay_t<R>, CommandResult>) {
    return std::forward<R>(value);
  } else {
    return CommandResult::of(std::forward<R>(value));
  }
}

template <class R>
ReplyForm reply_form() {
  if constexpr (std::is_same_v<R, CommandResult>) {
    return [](TypeCatalog&) { return std::string("json"); };
  } else {
    return [](TypeCatalog& catalog) { return describe_type<R>(catalog); };
  }
}

}  // namespace detail

// A check that receives the values of `reads`: check(keys(kStaffId), [](Connection&, auto id) {}).
template <class... V, class F>
BodyCheck check(Keys<V...> reads, F run) {
  static_assert(std::is_invocable_v<const F&, db::Connection&, V...>,
                "the check takes the connection and the values of its keys in order");
  return BodyCheck{reads.specs(), [reads, run](db::Connection& connection, const Args& args) {
                     std::apply([&](const auto&... key) { run(connection, args.get(key)...); },
                                reads.keys);
                   }};
}

// A step after the body with the values of `reads`: run(database, result, values...).
template <class... V, class F>
PostStep after(Keys<V...> reads, F run) {
  static_assert(std::is_invocable_v<const F&, db::Database&, const CommandResult&, V...>,
                "the step takes the handle, the result and the values of its keys in order");
  return PostStep{reads.specs(), [reads, run](db::Database& database, const Args& args,
                                              const CommandResult& result) {
                    std::apply([&](const auto&... key) { run(database, result, args.get(key)...); },
                               reads.keys);
                  }};
}
// A step that reads only the result.
template <class F>
PostStep after(F run) {
  return after(keys(), std::move(run));
}

// Builders of the three usual kinds of declaration. The body receives the values of the declared
// keys in declared order and returns the operation's value; a body cannot reach a key that the
// declaration lacks.
template <class... V, class F>
CommandSpec locked(std::string_view name, Keys<V...> declared, F body,
                   std::vector<PostStep> post_steps = {}) {
  static_assert(std::is_invocable_v<const F&, db::Connection&, V...>,
                "the body takes the connection and the values of the declared keys in order");
  using R = std::decay_t<std::invoke_result_t<const F&, db::Connection&, V...>>;
  CommandSpec spec;
  spec.name = name;
  spec.args = declared.specs();
  spec.kind = BodyKind::Locked;
  spec.locked = [declared, body](db::Connection& connection, const Args& args) {
    return std::apply(
        [&](const auto&... key) { return detail::as_result(body(connection, args.get(key)...)); },
        declared.keys);
  };
  spec.post_steps = std::move(post_steps);
  spec.reply = detail::reply_form<R>();
  return spec;
}

template <class... V, class F>
CommandSpec handle(std::string_view name, Keys<V...> declared, F body) {
  static_assert(std::is_invocable_v<const F&, db::Database&, V...>,
                "the body takes the handle and the values of the declared keys in order");
  using R = std::decay_t<std::invoke_result_t<const F&, db::Database&, V...>>;
  CommandSpec spec;
  spec.name = name;
  spec.args = declared.specs();
  spec.kind = BodyKind::Handle;
  spec.handle = [declared, body](db::Database& database, const Args& args) {
    return std::apply(
        [&](const auto&... key) { return detail::as_result(body(database, args.get(key)...)); },
        declared.keys);
  };
  spec.reply = detail::reply_form<R>();
  return spec;
}

template <class... V, class F>
CommandSpec downloads(std::string_view name, Keys<V...> declared, F body) {
  static_assert(std::is_invocable_v<const F&, db::Database&, const backup::DownloadsLookup&, V...>,
                "the body takes the handle, the folder lookup and the values of the declared keys");
  using R = std::decay_t<
      std::invoke_result_t<const F&, db::Database&, const backup::DownloadsLookup&, V...>>;
  CommandSpec spec;
  spec.name = name;
  spec.args = declared.specs();
  spec.kind = BodyKind::Downloads;
  spec.downloads = [declared, body](db::Database& database, const backup::DownloadsLookup& folder,
                                    const Args& args) {
    return std::apply(
        [&](const auto&... key) {
          return detail::as_result(body(database, folder, args.get(key)...));
        },
        declared.keys);
  };
  spec.reply = detail::reply_form<R>();
  return spec;
}

// Declares that a Locked body only reads: locked(...) wrapped as reads_only(locked(...)).
inline CommandSpec reads_only(CommandSpec spec) {
  spec.access = Access::ReadsOnly;
  return spec;
}

class CommandTable {
 public:
  // Adds a declaration. A second declaration of the same name, a key declared twice, and a check
  // or step that reads a key the declaration lacks (or, for a check placed early on the LAN, one
  // that the LAN has not read yet when the check runs), and a declaration that only reads but is
  // not a Locked body or has steps after it are programming faults: they throw
  // std::logic_error here, while the table is built at start-up, never during a call.
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  std::size_t size() const { return specs_.size(); }
  // The names in byte order.
  std::vector<std::string_view> names() const;

 private:
  std::unordered_map<std::string, CommandSpec> specs_;
};

// The registration function of each command group; program_commands() calls them all once. A new
// group adds its own function here and one call in command_table.cpp.
void register_shell_commands(CommandTable& table);     // get_lan_status, module
void register_order_commands(CommandTable& table);     // order-taking, kitchen and payments
void register_printing_commands(CommandTable& table);  // printers, print jobs, printing
void register_stock_commands(CommandTable& table);     // stock, ingredients, recipes
void register_catalog_commands(CommandTable& table);   // PIN, staff, audit, catalogue, modifiers
void register_cash_commands(CommandTable& table);      // cash sheet and reports
void register_backup_commands(CommandTable& table);    // saving files, backups

const CommandTable& program_commands();

// The answer to a desktop call: the JSON text of the result, or the one text of the refusal.
struct CommandReply {
  bool ok = false;
  std::string text;
};

// Desktop dispatch. Nothing when the name is not exactly one of the commands (the shell then
// refuses the call with its own not-found error); otherwise the reply.
std::optional<CommandReply> dispatch_command(AppState& state, std::string_view name,
                                             const nlohmann::json& args);
std::optional<CommandReply> dispatch_command(const CommandTable& table, AppState& state,
                                             std::string_view name, const nlohmann::json& args);

// How a LAN call's result comes back: as a JSON value, or already written as the answer's text
// (the same bytes as the value's dump, without building the value first).
enum class LanForm { Value, Text };

// The answer to a LAN call: the result as a JSON value (keys sorted) or, when asked for as
// LanForm::Text, as its JSON text in `text` with `value` left null; or the error text with the
// failure's kind.
struct LanReply {
  bool ok = false;
  nlohmann::json value;
  std::string error;
  db::DbError::Kind error_kind = db::DbError::Kind::RuleRefused;
  std::optional<std::string> text;

  static LanReply failed(const db::DbError& failure) {
    return LanReply{false, nullptr, failure.what(), failure.kind(), std::nullopt};
  }
};

// LAN dispatch on the LAN server's own handle. The endpoint has already bound the session's staff
// member into `staff_id` and answers get_lan_status itself; desktop-only names and unknown names
// answer "bilinmeyen komut". A command that only reads runs on a reader of the handle (on its
// writer when it has none); every other one under the writer's lock. The endpoint asks for
// LanForm::Text for the answers it only sends on.
LanReply dispatch_lan_command(db::Database& database, std::string_view name,
                              const nlohmann::json& args, LanForm form = LanForm::Value);
LanReply dispatch_lan_command(const CommandTable& table, db::Database& database,
                              std::string_view name, const nlohmann::json& args,
                              LanForm form = LanForm::Value);

}  // namespace zelvorin::commands
