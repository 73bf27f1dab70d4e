#pragma once
// The command surface of the desktop window and of the LAN command endpoint. Every command is
// declared once, as a plain runtime descriptor: its name, its arguments in declared order with
// their types and LAN quirks, where its rights check falls, what kind of body it has and the
// steps that run after a successful body. Two readers serve that one declaration: the desktop
// decoder (a missing or ill-typed argument refuses the call before anything runs, naming the key
// and the command) and the LAN reader (the "<key> gerekli" family). A command group is one source
// file with a registration function that adds its declarations to the table.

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
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "backup/save_files.hpp"
#include "core/database.hpp"
#include "core/enums.hpp"
#include "core/records/floor_records.hpp"
#include "core/records/record.hpp"

namespace zelvorin::commands {

// The message of the LAN status while the LAN server is switched off.
inline constexpr std::string_view kLanSwitchedOff = "LAN kapalı";
// The LAN endpoint's answer to a name it does not offer.
inline constexpr std::string_view kUnknownCommand = "bilinmeyen komut";

// The status registered when the LAN is off: not running, no port, no addresses.
db::LanStatus lan_switched_off_status();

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

ArgSpec required(std::string_view key, ArgType type);
ArgSpec optional(std::string_view key, ArgType type);
ArgSpec enumeration(std::string_view key, EnumKind kind);

// The decoded arguments of one call, looked up by key. A value that was not given is monostate.
class Args {
 public:
  using Value = std::variant<std::monostate, std::int64_t, std::string, bool, nlohmann::json,
                             std::vector<std::int64_t>, std::size_t /* enumeration index */>;

  void set(std::string_view key, Value value);

  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> opt_integer(std::string_view key) const;
  const std::string& text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  // A JSON argument that was not given is null.
  nlohmann::json json(std::string_view key) const;
  std::optional<std::vector<std::int64_t>> opt_id_list(std::string_view key) const;
  // A list that was not given is empty.
  std::vector<std::int64_t> id_list(std::string_view key) const;
  template <class E>
  E enum_value(std::string_view key) const {
    return static_cast<E>(std::get<std::size_t>(find(key)));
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

using LockedBody = std::function<CommandResult(db::Connection&, const Args&)>;
using HandleBody = std::function<CommandResult(db::Database&, const Args&)>;
// A saving body asks the lookup for the folder itself, after its own checks.
using DownloadsBody =
    std::function<CommandResult(db::Database&, const backup::DownloadsLookup&, const Args&)>;
// A body's own rights check, run on the locked connection before the operation.
using BodyCheck = std::function<void(db::Connection&, const Args&)>;
// A step after a successful body; its failures are dropped.
using PostStep = std::function<void(db::Database&, const Args&, const CommandResult&)>;

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  BodyKind kind = BodyKind::Locked;
  LockedBody locked;        // BodyKind::Locked
  HandleBody handle;        // BodyKind::Handle and BodyKind::Module
  DownloadsBody downloads;  // BodyKind::Downloads
  BodyCheck check;          // optional; Locked bodies only
  // On the LAN, how many arguments (in LAN reading order) are read before the check runs; the
  // rest are read after it. Unset: the check runs after every argument is read.
  std::optional<std::size_t> lan_check_after;
  std::vector<PostStep> post_steps;
};

// Builders of the three usual kinds of declaration.
CommandSpec locked(std::string_view name, std::vector<ArgSpec> args, LockedBody body,
                   std::vector<PostStep> post_steps = {});
CommandSpec handle(std::string_view name, std::vector<ArgSpec> args, HandleBody body);
CommandSpec downloads(std::string_view name, std::vector<ArgSpec> args, DownloadsBody body);

class CommandTable {
 public:
  // Adds a declaration; a second declaration of the same name is a programming fault.
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  std::size_t size() const { return specs_.size(); }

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

// The answer to a LAN call: the result as a JSON value (keys sorted), or the error text.
struct LanReply {
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// LAN dispatch on the LAN server's own handle. The endpoint has already bound the session's staff
// member into `staff_id` and answers get_lan_status itself; desktop-only names and unknown names
// answer "bilinmeyen komut".
LanReply dispatch_lan_command(db::Database& database, std::string_view name,
                              const nlohmann::json& args);
LanReply dispatch_lan_command(const CommandTable& table, db::Database& database,
                              std::string_view name, const nlohmann::json& args);

}  // namespace zelvorin::commands
