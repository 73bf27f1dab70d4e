#pragma once
// The window's decision on a bridge call, apart from the window itself: where a page address
// comes from, whether the permissions admit a command for it, and the shell's own refusal texts.
// None of it needs GTK or WebKit, so the core library and its tests have it without a display
// toolkit; the window (app/shell_gtk.hpp) only feeds it what the web view reports.

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.hpp"
#include "commands/command_table.hpp"

namespace zelvorin::app {

// The URI scheme of the window's embedded pages.
inline constexpr std::string_view kUriScheme = "zelvorin";

// The desktop dispatcher the shell calls for an admitted command.
using CommandDispatcher = std::function<std::optional<commands::CommandReply>(
    std::string_view command, const nlohmann::json& args)>;

// The shell's own refusals, naming the command.
std::string command_not_permitted_text(std::string_view command);
std::string command_not_found_text(std::string_view command);

// Where a page address comes from: our own scheme is an embedded page, anything else remote.
PageOrigin page_origin(std::string_view address);

// The shell's decision on one bridge call from a page of the window: refused with the shell's own
// text unless the permissions admit the command for that window and origin (nothing runs then),
// otherwise the dispatcher's reply, or the not-found refusal when it does not handle the name.
commands::CommandReply answer_bridge_call(const ResolvedPermissions& permissions,
                                          std::string_view window_label, PageOrigin origin,
                                          std::string_view command, const nlohmann::json& args,
                                          const CommandDispatcher& dispatcher);

}  // namespace zelvorin::app
