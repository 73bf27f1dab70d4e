#pragma once
// The desktop window: GTK 3 with one WebKitGTK web view, labelled "main", showing the embedded
// web application under the URI scheme "zelvorin" (registered secure and CORS-enabled). The page
// reaches the core through the bridge window.__ZELVORIN_IPC__.invoke(command, args), which a user
// script defines at document start on our own scheme's pages only. A call is answered only when it
// comes from such a page of this window and the permissions of the application context admit the
// command; it then runs on the main thread, one at a time, and resolves with the command's JSON or
// rejects with its Turkish text. That decision is app/bridge.hpp's, which needs no GTK.
//
// Everything here runs on the GTK main thread. GTK and WebKit headers stay in the source file,
// which only the window library (zelvorin_window) compiles.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.hpp"
#include "app/bridge.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace zelvorin::app {

// The root of the window's pages; the configured page is opened below it.
inline constexpr std::string_view kStartAddress = "zelvorin://localhost/";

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
