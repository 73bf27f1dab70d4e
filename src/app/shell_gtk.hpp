#pragma once
// The desktop window: GTK 3 with one WebKitGTK web view, labelled "main", showing the embedded
// web application under the URI scheme "zelvorin" (registered secure and CORS-enabled). The page
// reaches the core through the bridge window.__ZELVORIN_IPC__.invoke(command, args), which a user
// script defines at document start on our own scheme's pages only. A call is answered only when it
// comes from such a page of this window and the permissions of the application context admit the
// command; it then runs on the main thread, one at a time, and resolves with the command's JSON or
// rejects with its Turkish text.
//
// Everything here runs on the GTK main thread. GTK and WebKit headers stay in the source file.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.hpp"
#include "commands/command_table.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace zelvorin::app {

inline constexpr std::string_view kUriScheme = "zelvorin";
// The root of the window's pages; the configured page is opened below it.
inline constexpr std::string_view kStartAddress = "zelvorin://localhost/";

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

// Connects GTK to the display. Throws DbError when there is none to connect to.
void init_window_system();

// The window "main" with its web view, bridge and scheme. Needs init_window_system() first.
class MainWindow {
 public:
  // `storage` is the folder of the page's own storage (local storage, caches of the web view);
  // without one the storage lives in memory and ends with the window.
  MainWindow(const AppContext& context, CommandDispatcher dispatcher,
             std::optional<std::filesystem::path> storage);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and opens the configured page of the embedded table.
  void show();
  // Ends the GTK main loop when the user closes the window.
  void quit_on_close();
  WebKitWebView* web_view() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The window shell: connects to the display, runs setup (its failure is thrown before any window
// exists), opens the window and runs the GTK main loop until the window is closed.
void run_window_shell(const AppContext& context, const std::function<void()>& setup,
                      CommandDispatcher dispatcher);

}  // namespace zelvorin::app
