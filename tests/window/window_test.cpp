// The program's real window under a display (Xvfb in CI): the window "main" opens the entry page
// of an embedded table through the "zelvorin" scheme, the bridge carries commands to the desktop
// dispatcher and back, and pages of any other origin loaded into the same web view get no bridge
// and have their calls refused. Without a display the tests are skipped.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_config.hpp"
#include "app/shell_gtk.hpp"
#include "commands/command_table.hpp"
#include "support/embedded_test_table.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Every wait is bounded so that a page that never answers fails the test instead of hanging it;
// nothing here measures how long anything takes.
constexpr guint kWaitBoundMs = 30000;

bool display_ready() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

// Runs the GLib main loop until `done` holds or the bound passes; answers whether it holds.
template <class Done>
bool run_until(Done done) {
  bool expired = false;
  const guint timer = g_timeout_add(
      kWaitBoundMs,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

struct JsOutcome {
  bool finished = false;
  std::optional<std::string> json;  // the value as JSON text; nothing when the script failed
  std::string error;
};

class WindowTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    if (!display_ready()) GTEST_SKIP() << "no display to open a window on";
    TempDirTest::SetUp();
    state_.database.emplace(db::Database::open(dir() / "zelvorin.db"));
    state_.lan_status = db::LanStatus{true, 8788, {"http://127.0.0.1:8788"}, std::nullopt};
    window_.emplace(
        context_,
        [this](std::string_view name, const json& args) {
          dispatched_.emplace_back(name);
          if (fault_) fault_(name);
          return commands::dispatch_command(state_, name, args);
        },
        std::nullopt);
    g_signal_connect(view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                     }),
                     &loaded_);
  }
  void TearDown() override {
    window_.reset();
    state_.database.reset();
    TempDirTest::TearDown();
  }

  WebKitWebView* view() { return window_->web_view(); }

  bool wait_for_load() {
    const bool finished = run_until([this] { return loaded_; });
    loaded_ = false;
    return finished;
  }
  void load(const char* address) {
    webkit_web_view_load_uri(view(), address);
    ASSERT_TRUE(wait_for_load()) << address;
  }

  // Runs the body of an async function in the page and answers its awaited value as JSON.
  JsOutcome call(const std::string& body) {
    JsOutcome outcome;
    webkit_web_view_call_async_javascript_function(
        view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<JsOutcome*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) {
            if (jsc_value_is_undefined(value)) {
              out->json = "undefined";
            } else {
              gchar* text = jsc_value_to_json(value, 0);
              out->json = text == nullptr ? "undefined" : text;
              g_free(text);
            }
            g_object_unref(value);
          } else {
            out->error = error != nullptr ? error->message : "?";
          }
          if (error != nullptr) g_error_free(error);
          out->finished = true;
        },
        &outcome);
    EXPECT_TRUE(run_until([&] { return outcome.finished; })) << body;
    return outcome;
  }
  // The JSON of the awaited value, or the script's failure prefixed with "failed: ".
  std::string value_of(const std::string& body) {
    const JsOutcome outcome = call(body);
    return outcome.json.value_or("failed: " + outcome.error);
  }
  // What the bridge's promise settles with: {"resolved": value} or {"rejected": reason}.
  json invoke(const std::string& command, const std::string& args_js) {
    const std::string text = value_of(
        "try { return {resolved: await window.__ZELVORIN_IPC__.invoke(" + json(command).dump() +
        ", " + args_js + ")}; } catch (reason) { return {rejected: reason}; }");
    return json::parse(text, nullptr, false);
  }

  testing::TestFileTable files_{{
      {"/index.html",
       "<!doctype html><html><head><meta charset=\"utf-8\"><title>Zelvorin</title>"
       "<script src=\"/assets/app.js\"></script></head><body><p>Hoş geldiniz</p></body></html>"},
      {"/assets/app.js", "window.appScriptRan = true;"},
      // A chunk of the web build, fetched by a dynamic import when a screen is first opened.
      {"/assets/screen-Ab12_-Cd.js", "export const shown = 'Yönetim';"},
  }};
  app::AppContext context_ = app::build_app_context(files_.table());
  commands::AppState state_;
  std::vector<std::string> dispatched_;
  // Lets a test make the core fail as a fault of ours would, before the command runs.
  std::function<void(std::string_view)> fault_;
  std::optional<app::MainWindow> window_;
  bool loaded_ = false;
};

TEST_F(WindowTest, TheMainWindowShowsTheEntryPageAndTheBridgeCarriesCommands) {
  window_->show();
  ASSERT_TRUE(wait_for_load());
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view()));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(toplevel)), "Zelvorin");
  gint width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(toplevel), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 800);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "zelvorin://localhost/index.html");

  // The page and its script came from the embedded table, decoded as UTF-8.
  EXPECT_EQ(value_of("return document.title;"), R"("Zelvorin")");
  EXPECT_EQ(value_of("return window.appScriptRan === true;"), "true");
  EXPECT_EQ(value_of("return document.body.textContent;"), R"("Hoş geldiniz")");
  EXPECT_EQ(value_of("return (await fetch('/yok.js').then(() => 'bulundu', () => 'yok'));"),
            R"("yok")");
  // A chunk under assets/ loads as a module through the scheme, as the page's own imports do.
  EXPECT_EQ(value_of("return (await import('/assets/screen-Ab12_-Cd.js')).shown;"), R"("Yönetim")");

  EXPECT_EQ(invoke("get_lan_status", "{}"),
            json::parse(R"({"resolved": {"running": true, "port": 8788,
                            "urls": ["http://127.0.0.1:8788"], "message": null}})"));
  // A command's refusal rejects the promise with its text, unchanged.
  EXPECT_EQ(invoke("get_order", "{}"),
            json({{"rejected", "`get_order` komutunun `order_id` argümanı eksik"}}));
  EXPECT_EQ(invoke("get_order", "{order_id: 2.5}"),
            json({{"rejected",
                   "`get_order` komutunun `order_id` argümanı geçersiz: 64 bitlik tam sayı "
                   "bekleniyordu"}}));
  // A name outside the permissions is refused by the shell; the dispatcher never sees it.
  EXPECT_EQ(invoke("Get_lan_status", "{}"),
            json({{"rejected", app::command_not_permitted_text("Get_lan_status")}}));
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"get_lan_status", "get_order", "get_order"}));

  // The bridge is fixed in place: the page cannot swap it out.
  EXPECT_EQ(value_of("window.__ZELVORIN_IPC__ = null; return typeof window.__ZELVORIN_IPC__;"),
            R"("object")");
}

TEST_F(WindowTest, EveryCallIsAnsweredEvenWhenTheCoreFailsOrTheArgumentsCannotBeSent) {
  fault_ = [](std::string_view name) {
    if (name == "get_menu") throw std::runtime_error("beklenmeyen durum");
    if (name == "get_catalog") throw 7;
  };
  window_->show();
  ASSERT_TRUE(wait_for_load());
  EXPECT_EQ(invoke("get_menu", "{}"), json({{"rejected", "beklenmeyen durum"}}));
  EXPECT_EQ(invoke("get_catalog", "{}"), json({{"rejected", "işlem tamamlanamadı"}}));
  // Arguments that JSON cannot carry reject the promise in the page itself.
  EXPECT_TRUE(invoke("get_lan_status", "{n: 1n}").contains("rejected"));
  // No arguments at all are an empty object.
  EXPECT_EQ(invoke("get_lan_status", "undefined")["resolved"]["port"], 8788);
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"get_menu", "get_catalog", "get_lan_status"}));
}

TEST_F(WindowTest, PagesOfAnotherOriginHaveNoBridgeAndTheirCallsAreRefused) {
  const std::string direct_call =
      "const channel = window.webkit && window.webkit.messageHandlers.zelvorin_ipc;"
      "if (!channel) return 'no channel';"
      "return JSON.parse(await channel.postMessage("
      "{token: 'x', command: 'get_lan_status', args: '{}'}));";
  const std::string refused =
      json({{"ok", false}, {"error", app::command_not_permitted_text("get_lan_status")}}).dump();

  webkit_web_view_load_html(view(), "<p>başka bir sayfa</p>", "http://127.0.0.1:9/");
  ASSERT_TRUE(wait_for_load());
  EXPECT_EQ(value_of("return typeof window.__ZELVORIN_IPC__;"), R"("undefined")");
  const std::string answer = value_of(direct_call);
  if (answer != R"("no channel")") {
    EXPECT_EQ(json::parse(answer), json::parse(refused));
  }

  load("data:text/html,<p>veri</p>");
  EXPECT_EQ(value_of("return typeof window.__ZELVORIN_IPC__;"), R"("undefined")");

  // Back on our own scheme the bridge is there again and answers.
  load("zelvorin://localhost/");
  EXPECT_EQ(value_of("return typeof window.__ZELVORIN_IPC__;"), R"("object")");
  EXPECT_EQ(invoke("get_lan_status", "{}")["resolved"]["port"], 8788);
  // Our page's own channel without the bridge's token counts as remote as well.
  EXPECT_EQ(json::parse(value_of(direct_call)), json::parse(refused));
  EXPECT_EQ(dispatched_, std::vector<std::string>{"get_lan_status"});
}

}  // namespace
}  // namespace zelvorin
