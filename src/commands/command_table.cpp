/*
 * Holds the table of commands and runs one call by name, for the desktop window or for the LAN.
 * The table is built once from the registration functions, and each declaration is validated as it
 * is added. A desktop call decodes its arguments completely before the body starts; a LAN call for
 * a Locked body reads them on the locked or reader connection, so that the check can fall between
 * two arguments. Both ways fill an Args, from which check, body and later steps take their values.
 * A db::DbError becomes a failed reply, and the steps run once the body has succeeded.
 */
#include "commands/command_table.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <stdexcept>

#include "backup/save_files.hpp"
#include "commands/arg_readers.hpp"
#include "commands/keys.hpp"
#include "commands/module_runner.hpp"
#include "core/error.hpp"
#include "core/json_int.hpp"

namespace zelvorin::commands {
namespace {

// The window shell's own refusals, naming the command and the key.
db::DbError desktop_missing(std::string_view command, std::string_view key) {
  return db::invalid_input_error("`" + std::string(command) + "` komutunun `" + std::string(key) +
                                 "` argümanı eksik");
}
db::DbError desktop_invalid(std::string_view command, std::string_view key,
                            std::string_view expected) {
  return db::invalid_input_error("`" + std::string(command) + "` komutunun `" + std::string(key) +
                                 "` argümanı geçersiz: " + std::string(expected) + " bekleniyordu");
}
// This is a database error, not invalid input like the two refusals above, because the lack is in
// what the shell registered and not in the call's arguments.
db::DbError state_missing(std::string_view command, std::string_view key) {
  return db::database_error("`" + std::string(command) + "` komutu için `" + std::string(key) +
                            "` durumu kayıtlı değil");
}

// The phrases are written to stand before "bekleniyordu" in desktop_invalid. decode_desktop does
// not ask for Json or Enumeration, which therefore share the general word at the end.
std::string_view expected_text(ArgType type) {
  switch (type) {
    case ArgType::Integer:
      return "64 bitlik tam sayı";
    case ArgType::Text:
      return "metin";
    case ArgType::Boolean:
      return "true veya false";
    case ArgType::IntegerList:
      return "tam sayı listesi";
    case ArgType::PairList:
      return "tam sayı çiftleri listesi";
    case ArgType::Json:
    case ArgType::Enumeration:
      break;
  }
  return "değer";
}

// The enumerator is stored as a plain std::size_t, so Args needs one alternative for all
// enumerations. Args::get casts it back to the type of the key, and nothing in the stored value
// tells which enumeration it came from.
std::size_t enum_index_from_json(const ArgSpec& spec, const nlohmann::json& value,
                                 std::string_view command) {
  switch (spec.enumeration) {
    case EnumKind::PaymentMethod:
      return static_cast<std::size_t>(
          db::enum_from_json<db::PaymentMethod>(value, command, spec.key));
    case EnumKind::PrinterTarget:
      return static_cast<std::size_t>(
          db::enum_from_json<db::PrinterTarget>(value, command, spec.key));
    case EnumKind::StaffRole:
      return static_cast<std::size_t>(db::enum_from_json<db::StaffRole>(value, command, spec.key));
  }
  throw std::logic_error("unknown enumeration kind");
}

// The desktop decoder: every argument in declared order, the first failing one refusing the call.
Args decode_desktop(const CommandSpec& command, const nlohmann::json& json_args) {
  // Every declared argument must get an entry, a monostate if need be, because Args::find throws
  // std::logic_error for a key without one.
  Args args;
  for (const ArgSpec& spec : command.args) {
    // member() returns nullptr for a null as well as for a missing key. The Json branch must tell
    // these two apart, so it looks the key up again itself.
    const nlohmann::json* value = member(json_args, spec.key);
    if (spec.type == ArgType::Json) {
      // Any JSON value, null included, is passed on unread; a missing one is null.
      if (json_args.is_object()) {
        auto it = json_args.find(std::string(spec.key));
        if (it != json_args.end()) {
          args.set(spec.key, *it);
          continue;
        }
      }
      if (!spec.optional) throw desktop_missing(command.name, spec.key);
      args.set(spec.key, nlohmann::json(nullptr));
      continue;
    }
    // A null for a required argument is refused just like a missing one.
    if (value == nullptr) {
      if (!spec.optional) throw desktop_missing(command.name, spec.key);
      // The monostate marks the argument as declared but not given; Args::get turns it into an
      // empty optional for the optional keys.
      args.set(spec.key, std::monostate{});
      continue;
    }
    switch (spec.type) {
      case ArgType::Integer: {
        auto number = as_integer(*value);
        if (!number) throw desktop_invalid(command.name, spec.key, expected_text(spec.type));
        args.set(spec.key, *number);
        break;
      }
      case ArgType::Text:
        if (!value->is_string()) {
          throw desktop_invalid(command.name, spec.key, expected_text(spec.type));
        }
        args.set(spec.key, value->get<std::string>());
        break;
      case ArgType::Boolean:
        if (!value->is_boolean()) {
          throw desktop_invalid(command.name, spec.key, expected_text(spec.type));
        }
        args.set(spec.key, value->get<bool>());
        break;
      case ArgType::IntegerList: {
        auto list = as_integer_list(*value);
        if (!list) throw desktop_invalid(command.name, spec.key, expected_text(spec.type));
        args.set(spec.key, std::move(*list));
        break;
      }
      case ArgType::Enumeration:
        args.set(spec.key, enum_index_from_json(spec, *value, command.name));
        break;
      case ArgType::PairList: {
        // [[3,2],[5,1]] passes and so does [], since all_of holds for an empty range; [[3,2,1]]
        // fails. The size must be tested before p[0] and p[1], because indexing a const JSON array
        // past its end is undefined.
        const bool pairs =
            value->is_array() &&
            std::all_of(value->begin(), value->end(), [](const nlohmann::json& p) {
              return p.is_array() && p.size() == 2 && as_integer(p[0]) && as_integer(p[1]);
            });
        if (!pairs) throw desktop_invalid(command.name, spec.key, expected_text(spec.type));
        // The list is kept as JSON, not converted, so the body still reads the pairs itself.
        args.set(spec.key, *value);
        break;
      }
      // Not reached, as the Json branch above always ends in `continue` or a throw; the case keeps
      // the switch complete.
      case ArgType::Json:
        break;
    }
  }
  return args;
}

// The LAN reader of one argument, with its quirks.
void read_lan_arg(const ArgSpec& spec, const nlohmann::json& json_args, Args& args) {
  switch (spec.type) {
    case ArgType::Integer:
      if (spec.optional) {
        auto number = lan::payload_optional_int(json_args, spec.key);
        // An empty Args::Value holds its first alternative, monostate. Here it can also mean that
        // a value was sent but did not fit, which the desktop would have refused.
        args.set(spec.key, number ? Args::Value(*number) : Args::Value());
      } else {
        args.set(spec.key, lan::payload_required_int(json_args, spec.key));
      }
      return;
    case ArgType::Text:
      if (spec.optional) {
        auto text = lan::payload_optional_text(json_args, spec.key);
        args.set(spec.key, text ? Args::Value(std::move(*text)) : Args::Value());
      } else {
        args.set(spec.key, lan::payload_required_text(json_args, spec.key));
      }
      return;
    case ArgType::Boolean:
      // The optional flag is not looked at, so a boolean is required on the LAN even if it is
      // declared optional.
      args.set(spec.key, lan::payload_required_bool(json_args, spec.key));
      return;
    case ArgType::PairList:
    case ArgType::Json: {
      // Neither the optional flag nor the shape is tested here: a missing key reaches the body as
      // null even when it is required.
      nlohmann::json value(nullptr);
      if (json_args.is_object()) {
        auto it = json_args.find(std::string(spec.key));
        if (it != json_args.end()) value = *it;
      }
      args.set(spec.key, std::move(value));
      return;
    }
    case ArgType::IntegerList: {
      auto list = lan::payload_id_list(json_args, spec.key);
      // An ill-typed list has already thrown in payload_id_list, so no list means missing or null
      // here. The flag matters for optional list keys, whose body would otherwise get an empty
      // optional; a required list key reads a monostate as an empty vector anyway.
      if (!list && spec.lan_missing_list_is_empty) list.emplace();
      args.set(spec.key, list ? Args::Value(std::move(*list)) : Args::Value());
      return;
    }
    case ArgType::Enumeration:
      switch (spec.enumeration) {
        case EnumKind::PaymentMethod:
          args.set(spec.key,
                   static_cast<std::size_t>(lan::payload_payment_method(json_args, spec.key)));
          return;
        case EnumKind::PrinterTarget:
          args.set(spec.key,
                   static_cast<std::size_t>(lan::payload_printer_target(json_args, spec.key)));
          return;
        case EnumKind::StaffRole:
          args.set(spec.key,
                   static_cast<std::size_t>(lan::payload_staff_role(json_args, spec.key)));
          return;
      }
  }
}

// The LAN reading order: the arguments marked to be read first, then the others, each group in
// declared order.
std::vector<const ArgSpec*> lan_order(const CommandSpec& command) {
  // With a, b, c, d declared and b and d marked, the order is b, d, a, c. The pointers lead into
  // command.args, so the declaration must outlive the result.
  std::vector<const ArgSpec*> order;
  for (const ArgSpec& spec : command.args) {
    if (spec.lan_read_first) order.push_back(&spec);
  }
  for (const ArgSpec& spec : command.args) {
    if (!spec.lan_read_first) order.push_back(&spec);
  }
  return order;
}

// Reads the LAN arguments and runs the body's check at its declared place; call it locked for a
// Locked body.
Args read_lan_args(const CommandSpec& command, const nlohmann::json& json_args,
                   db::Connection* connection) {
  Args args;
  const auto order = lan_order(command);
  // Without a declared place, or with one beyond the last argument, the check comes after all
  // arguments.
  const std::size_t check_at =
      std::min(command.lan_check_after.value_or(order.size()), order.size());
  // The loop goes one step past the last argument so that a check at order.size() still runs. With
  // three arguments and the check after one, step 0 reads the first, step 1 runs the check and
  // then reads the second, and step 2 reads the third.
  for (std::size_t i = 0; i <= order.size(); ++i) {
    // The check sees only the arguments read so far, and its refusal comes before any complaint
    // about a later one. Without a connection it is skipped.
    if (i == check_at && command.check && connection != nullptr) {
      command.check->run(*connection, args);
    }
    if (i < order.size()) read_lan_arg(*order[i], json_args, args);
  }
  return args;
}

// The try block is inside the loop, so a failing step does not keep the following ones from
// running.
void run_post_steps(const CommandSpec& command, db::Database& database, const Args& args,
                    const CommandResult& result) noexcept {
  for (const PostStep& step : command.post_steps) {
    try {
      step.run(database, args, result);
    } catch (...) {
      // A step after the command never changes its result; print failures leave their own trace
      // in the job log.
    }
  }
}

// Neither lan_check_after nor the access mark counts here: the check runs with all arguments
// decoded, and a body that only reads takes the lock too.
CommandResult run_desktop(const CommandSpec& command, AppState& state, const Args& args) {
  if (!state.database) throw state_missing(command.name, "db");
  db::Database& database = *state.database;
  switch (command.kind) {
    case BodyKind::Locked:
      // Check and body share one hold of the lock. Split into two, another holder could change
      // what the check relied on before the body runs.
      return database.with_lock([&](db::Connection& connection) {
        if (command.check) command.check->run(connection, args);
        return command.locked(connection, args);
      });
    case BodyKind::Handle:
    // A module command is built by handle() and keeps its body in the same member, so both kinds
    // run alike.
    case BodyKind::Module:
      return command.handle(database, args);
    case BodyKind::Downloads:
      return command.downloads(database, state.downloads_folder, args);
    // dispatch_command answers Status commands before it gets here, so arriving with one is a
    // programming fault.
    case BodyKind::Status:
      break;
  }
  throw std::logic_error("command without a desktop body");
}

}  // namespace

// Appends without looking for an earlier entry; find() would return the first, which is why
// validate() refuses a key declared twice. The key is held as a view, so its characters must
// outlive the Args.
void Args::set(std::string_view key, Value value) { values_.emplace_back(key, std::move(value)); }

// An argument that was not given is still found, as monostate. The throw means that no entry was
// ever set for the key.
const Args::Value& Args::find(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    if (name == key) return value;
  }
  throw std::logic_error("argument not declared: " + std::string(key));
}

namespace {

// The optional flag has to match, because Args::get for a plain integer or text would throw on a
// monostate. The enumeration counts only for that type, as other arguments just carry the default.
// The LAN flags are left out: they change how a key is read, not the type that is stored.
bool same_argument(const ArgSpec& a, const ArgSpec& b) {
  return a.key == b.key && a.type == b.type && a.optional == b.optional &&
         (a.type != ArgType::Enumeration || a.enumeration == b.enumeration);
}

// A reader (a check or a step) of keys that the declaration lacks would fail during a call;
// this finds it while the table is built.
void require_declared(const CommandSpec& spec, const std::vector<ArgSpec>& reads,
                      std::span<const ArgSpec* const> available, std::string_view reader) {
  for (const ArgSpec& read : reads) {
    const bool found = std::any_of(available.begin(), available.end(),
                                   [&](const ArgSpec* arg) { return same_argument(*arg, read); });
    if (!found) {
      throw std::logic_error("command " + std::string(spec.name) + ": its " + std::string(reader) +
                             " reads " + std::string(read.key) +
                             ", which it does not declare with that type" +
                             (reader == "check" ? " before the check" : ""));
    }
  }
}

// Runs on every declaration before it enters the table. It uses the same lan_order as the real
// reading, so what it accepts agrees with what a call will have read.
void validate(const CommandSpec& spec) {
  for (std::size_t i = 0; i < spec.args.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (spec.args[i].key == spec.args[j].key) {
        throw std::logic_error("command " + std::string(spec.name) + " declares " +
                               std::string(spec.args[i].key) + " twice");
      }
    }
  }
  const std::vector<const ArgSpec*> order = lan_order(spec);
  if (spec.check) {
    // On the LAN the check sees only what was read before it.
    const std::size_t before = std::min(spec.lan_check_after.value_or(order.size()), order.size());
    require_declared(spec, spec.check->reads, std::span(order.data(), before), "check");
  }
  // Steps run after the whole reading, so any declared argument is open to them, wherever the
  // check stands.
  for (const PostStep& step : spec.post_steps) {
    require_declared(spec, step.reads, order, "step");
  }
  // Only a Locked body is ever given a reader, so on another kind the mark would have no effect.
  // Steps receive the database handle itself, not the reader's connection.
  if (spec.access == Access::ReadsOnly &&
      (spec.kind != BodyKind::Locked || !spec.post_steps.empty())) {
    throw std::logic_error("command " + std::string(spec.name) +
                           " only reads, so it must be one locked body without steps after it");
  }
}

}  // namespace

void CommandTable::add(CommandSpec spec) {
  // Validation throws before the insertion, so a refused declaration leaves the table as it was.
  validate(spec);
  // The name is copied first because the message below needs it after `spec` has been moved.
  // emplace does not overwrite, so the first declaration stays in place.
  std::string name(spec.name);
  if (!specs_.emplace(name, std::move(spec)).second) {
    throw std::logic_error("command declared twice: " + name);
  }
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(specs_.size());
  // These are views of the declarations' own names, not of the map's keys. The sort is needed
  // because an unordered_map has no defined order.
  for (const auto& [name, spec] : specs_) names.push_back(spec.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The pointer stays valid when more commands are added, since an unordered_map does not move its
// elements on a rehash.
const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = specs_.find(std::string(name));
  return it == specs_.end() ? nullptr : &it->second;
}

constexpr auto kAction = text("action");
// The payload key must be there on the desktop, even when it holds null; the LAN reads a missing
// one as null.
constexpr auto kPayload = json_value("payload");

void register_shell_commands(CommandTable& table) {
  // This command has no body function, so its reply form, which the builders derive from the
  // body's return type, is set by hand.
  CommandSpec status{.name = "get_lan_status", .kind = BodyKind::Status};
  status.reply = detail::reply_form<db::LanStatus>();
  table.add(std::move(status));
  CommandSpec module =
      handle("module", keys(kAction, kPayload, kStaffId, kManagerPin),
             [](db::Database& database, const std::string& action, nlohmann::json payload,
                std::optional<std::int64_t> staff_id, std::optional<std::string> manager_pin) {
               // The dispatcher runs the action's own printing and drawer steps after its commit.
               return modules::dispatch_action(database, action, std::move(payload), staff_id,
                                               std::move(manager_pin));
             });
  // handle() has marked the command as Handle. Both dispatchers run the two kinds in the same way,
  // so this changes only what the declaration says of itself.
  module.kind = BodyKind::Module;
  table.add(std::move(module));
}

const CommandTable& program_commands() {
  // Built on the first call, once even if several threads arrive together, and constant
  // afterwards. If a declaration is refused, the std::logic_error leaves through that call and the
  // next call builds anew.
  static const CommandTable table = [] {
    CommandTable built;
    register_shell_commands(built);
    register_order_commands(built);
    register_printing_commands(built);
    register_stock_commands(built);
    register_catalog_commands(built);
    register_cash_commands(built);
    register_backup_commands(built);
    return built;
  }();
  return table;
}

std::optional<CommandReply> dispatch_command(AppState& state, std::string_view name,
                                             const nlohmann::json& args) {
  return dispatch_command(program_commands(), state, name, args);
}

std::optional<CommandReply> dispatch_command(const CommandTable& table, AppState& state,
                                             std::string_view name, const nlohmann::json& args) {
  const CommandSpec* command = table.find(name);
  if (command == nullptr) return std::nullopt;
  // Answered before the database is looked at, so the status can be had even when no database was
  // registered.
  if (command->kind == BodyKind::Status) {
    // Immutable once registered: no lock, no database.
    if (!state.lan_status) return CommandReply{false, state_missing(name, "status").what()};
    return CommandReply{true, db::to_json_text(*state.lan_status)};
  }
  // Declared outside the try block because the later steps read the same arguments as the body.
  Args decoded;
  try {
    // Tested before decoding, so an unregistered database is reported ahead of any argument error.
    if (!state.database) throw state_missing(name, "db");
    decoded = decode_desktop(*command, args);
  } catch (const db::DbError& refusal) {
    return CommandReply{false, refusal.what()};
  }
  std::optional<CommandResult> result;
  // Only a db::DbError becomes a reply; a std::logic_error or any other exception goes on to the
  // caller.
  try {
    result = run_desktop(*command, state, decoded);
  } catch (const db::DbError& error) {
    return CommandReply{false, error.what()};
  }
  // The body has returned and with_lock has ended, so a step can take the lock itself. The reply
  // is written only after the steps, so a slow step delays it.
  run_post_steps(*command, *state.database, decoded, *result);
  return CommandReply{true, result->desktop_text()};
}

LanReply dispatch_lan_command(db::Database& database, std::string_view name,
                              const nlohmann::json& args, LanForm form) {
  return dispatch_lan_command(program_commands(), database, name, args, form);
}

LanReply dispatch_lan_command(const CommandTable& table, db::Database& database,
                              std::string_view name, const nlohmann::json& args, LanForm form) {
  const CommandSpec* command = table.find(name);
  // These kinds get the same answer as an unknown name. A LAN call brings only the database, not
  // the AppState that holds the status and the folder lookup.
  if (command == nullptr || command->kind == BodyKind::Status ||
      command->kind == BodyKind::Downloads) {
    return LanReply::failed(db::not_found_error(kUnknownCommand));
  }
  Args read;
  std::optional<CommandResult> result;
  try {
    // The body locks (or takes its reader) first and reads afterwards, so a broken lock is
    // reported before any argument error.
    const auto run_locked = [&](db::Connection& connection) {
      // Assigned to the outer variable, because the steps need the arguments after this lambda has
      // ended.
      read = read_lan_args(*command, args, &connection);
      return command->locked(connection, read);
    };
    // The declared check goes through run_locked as well, so for such a command the check must
    // change nothing either.
    if (command->kind == BodyKind::Locked && command->access == Access::ReadsOnly) {
      result = database.with_reader(run_locked);
    } else if (command->kind == BodyKind::Locked) {
      result = database.with_lock(run_locked);
    } else {
      // No connection is passed because no lock is held here; an argument error still comes before
      // the body starts.
      read = read_lan_args(*command, args, nullptr);
      result = command->handle(database, read);
    }
  } catch (const db::DbError& error) {
    return LanReply::failed(error);
  }
  run_post_steps(*command, database, read, *result);
  // The error kind is filled in only to reach `text`, the last member, and has no meaning while ok
  // is true.
  if (form == LanForm::Text) {
    return LanReply{true, nullptr, {}, db::DbError::Kind::RuleRefused, result->lan_text()};
  }
  return LanReply{true, result->lan_json(), {}};
}

}  // namespace zelvorin::commands
