#pragma once
// The command table as data: what `zelvorin --commands` prints and what the web client, the
// bad-input driver and the fuzz targets are generated from or read. One JSON document:
//   commands  each command in name order: name, body kind, its arguments in declared order (key,
//             type, required, and the enumeration's name for an enumeration), its LAN reading
//             (whether the LAN offers it, the reading order, where the rights check falls, the
//             lists taken as empty when missing) and its reply form;
//   actions   each module action in name order: how it locks, its payload keys in the order the
//             body reads them (key, type, required, the spellings of a choice, the form of a list's
//             element or of a raw value), how many of them the body reads before its rights check
//             (null when it checks none itself) and its reply form;
//   shapes    the named object forms that action replies and keys spell by name;
//   records   the fields (key and type) of every record a reply names, in declared order;
//   enums     the spellings of every enumeration an argument or a record names.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "commands/command_table.hpp"
#include "core/actions.hpp"

namespace zelvorin::commands {

nlohmann::ordered_json export_command_table(const CommandTable& commands,
                                            const modules::ActionTable& actions);

// The program's own table and actions.
nlohmann::ordered_json export_program_table();

// That document as `zelvorin --commands` prints it: indented by two spaces, ending in a newline.
std::string export_program_text();

}  // namespace zelvorin::commands
