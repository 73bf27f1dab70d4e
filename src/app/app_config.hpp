#pragma once
// The program's build-time application configuration: its identity, its one window, the page
// permissions of the IPC commands and the embedded web files. Nothing here is read from disk;
// build_app_context() turns the constants into the context that the window shell consults before
// it lets a page call a command. The context is immutable once built, so any thread may read it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded_files.hpp"

namespace zelvorin::app {

struct AppIdentity {
  std::string_view identifier;
  std::string_view product_name;
  std::string_view package_name;
  std::string_view version;
  std::string_view description;
};

inline constexpr AppIdentity kIdentity{
    .identifier = "com.zelvorin.app",
    .product_name = "Zelvorin",
    .package_name = "zelvorin",
    .version = "0.1.0",
    .description = "Offline-first kafe adisyon",
};

// The label of the program's only window; the command permissions are bound to it.
inline constexpr std::string_view kMainWindowLabel = "main";

struct WindowConfig {
  std::string_view label;
  // The embedded page the window opens, as a key of the embedded-file table without its "/".
  std::string_view page;
  std::string_view title;
  double width = 0;
  double height = 0;
};

inline constexpr WindowConfig kMainWindow{
    .label = kMainWindowLabel,
    .page = "index.html",
    .title = kIdentity.product_name,
    .width = 1280,
    .height = 800,
};

// The IPC commands that a page may be permitted to call, in the order of their names: every
// command of the command table, read from the table itself.
std::vector<std::string_view> ipc_commands();

// One permission: an identifier and the commands it allows or the ones it denies.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Where a calling page comes from: one of the program's own embedded pages, or anything else.
enum class PageOrigin { Embedded, Remote };

// A capability grants its permissions to the pages of the listed windows.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  // Only the program's own embedded pages; no remote address is admitted.
  PageOrigin origins = PageOrigin::Embedded;
  std::vector<std::string> permissions;
};

// One resolved entry: a command, bound to a window label and to the pages it admits.
struct PermissionEntry {
  std::string command;
  std::string window;
  PageOrigin origins = PageOrigin::Embedded;
};

// The permissions after the capabilities are applied: what the shell checks each call against.
struct ResolvedPermissions {
  std::vector<PermissionEntry> allowed;
  std::vector<PermissionEntry> denied;

  // A call is admitted when an allowed entry names the command exactly, its window is the calling
  // window and it admits the page's origin, and no denied entry matches the same way.
  bool admits(std::string_view command, std::string_view window, PageOrigin origin) const;
};

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  // The program's own permissions, registered apart from any of the shell.
  std::vector<Permission> permissions;
  std::vector<Capability> capabilities;
  ResolvedPermissions resolved;
  const EmbeddedFileTable* files = nullptr;
};

// "allow-add-order-item" for ("allow-", "add_order_item").
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The context of this build over the given file table (the generated one by default). Builds
// only constants.
AppContext build_app_context();
AppContext build_app_context(const EmbeddedFileTable& files);

}  // namespace zelvorin::app
