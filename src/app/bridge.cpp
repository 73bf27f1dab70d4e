/*
 * Decides what a page's call gets back: page_origin() classifies the address, and
 * answer_bridge_call() checks the permissions before it hands the command to the dispatcher.
 */
#include "app/bridge.hpp"

#include <utility>

namespace zelvorin::app {

std::string command_not_permitted_text(std::string_view command) {
  return "`" + std::string(command) + "` komutuna bu sayfadan izin yok";
}

std::string command_not_found_text(std::string_view command) {
  return "`" + std::string(command) + "` komutu bulunamadı";
}

PageOrigin page_origin(std::string_view address) {
  // The colon belongs to the prefix, so "zelvorin:" matches but "zelvorinx:" is remote. The
  // comparison is case-sensitive, and an address shorter than the prefix simply compares unequal.
  const std::string prefix = std::string(kUriScheme) + ":";
  return address.substr(0, prefix.size()) == prefix ? PageOrigin::Embedded : PageOrigin::Remote;
}

commands::CommandReply answer_bridge_call(const ResolvedPermissions& permissions,
                                          std::string_view window_label, PageOrigin origin,
                                          std::string_view command, const nlohmann::json& args,
                                          const CommandDispatcher& dispatcher) {
  // Checked first, so a name that is not permitted gets this refusal whether or not the dispatcher
  // knows it.
  if (!permissions.admits(command, window_label, origin)) {
    return {false, command_not_permitted_text(command)};
  }
  std::optional<commands::CommandReply> reply = dispatcher(command, args);
  if (!reply) return {false, command_not_found_text(command)};
  return std::move(*reply);
}

}  // namespace zelvorin::app
