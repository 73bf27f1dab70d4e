/*
 * Builds the desktop window and ties its web view to the core through two callbacks that share one
 * Impl: serve answers page loads from the embedded files, and on_message answers bridge calls. A
 * call travels from the injected script through on_message and answer to answer_bridge_call, and
 * comes back as JSON text holding either a value or an error. The constructor makes the token
 * first, since both the script and the check in answer use it. run_window_shell sets the order:
 * GTK, setup, window, close handling, signals, page load, main loop.
 */
#include "app/shell_gtk.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <array>
#include <csignal>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/shell.hpp"
#include "core/error.hpp"
#include "core/records/record.hpp"

namespace zelvorin::app {
namespace {

// The name of the script message channel that only the bridge uses.
constexpr const char* kChannel = "zelvorin_ipc";
constexpr const char* kNoDisplay = "ekran sunucusuna bağlanılamadı (DISPLAY ya da WAYLAND_DISPLAY)";
constexpr const char* kFileNotFound = "dosya bulunamadı";
constexpr const char* kBridgeFailed = "işlem tamamlanamadı";

// The bridge, injected at document start into the top frame of our own scheme's pages. The token
// marks calls from this script: a page of another origin in the same web view still sees the
// message channel itself, but never the token, so its calls count as remote.
constexpr const char* kBridgeScript = R"js((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.zelvorin_ipc;
  if (!channel || location.protocol !== "zelvorin:" || window.__ZELVORIN_IPC__) return;
  const token = "@TOKEN@";
  const invoke = (command, args) => new Promise((resolve) => {
    const text = JSON.stringify(args === undefined ? {} : args);
    resolve(channel.postMessage({token, command: String(command), args: text === undefined ? "null" : text}));
  }).then((answer) => {
    const reply = JSON.parse(answer);
    if (reply.ok) return reply.value;
    throw reply.error;
  });
  Object.defineProperty(window, "__ZELVORIN_IPC__", {value: Object.freeze({invoke})});
})();)js";

// Turns 32 random bytes into 64 lowercase hex digits, so the token can stand inside the script's
// quoted literal without escaping. The extra array element holds the terminating zero that
// sodium_bin2hex writes. sodium_init may be called again, and only a negative result is a failure.
std::string new_bridge_token() {
  if (sodium_init() < 0) throw db::file_error("rastgele sayı kaynağı açılamadı");
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 2 * 32 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data());
}

// Replaces the first marker only, so kBridgeScript must hold it once; if it were gone, find would
// return npos and replace would throw std::out_of_range.
std::string bridge_script(const std::string& token) {
  std::string script(kBridgeScript);
  const std::string_view marker = "@TOKEN@";
  script.replace(script.find(marker), marker.size(), token);
  return script;
}

// A property of a message object as text; empty when it is missing or not a string.
std::string string_property(JSCValue* object, const char* name) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::string text;
  if (property != nullptr && jsc_value_is_string(property)) {
    gchar* raw = jsc_value_to_string(property);
    text = raw;
    g_free(raw);
  }
  // The getter hands over a reference, which is dropped here whether or not the property was a
  // string.
  if (property != nullptr) g_object_unref(property);
  return text;
}

// Lengths are compared first because sodium_memcmp reads the same number of bytes from both sides.
// Its running time does not depend on where the bytes differ.
bool same_token(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// A successful text is spliced in as it stands, so it must already be JSON: the text [1,2] gives
// {"ok":true,"value":[1,2]}. An error is plain text and goes through the JSON library, which
// quotes and escapes it.
std::string reply_text(const commands::CommandReply& reply) {
  if (reply.ok) return "{\"ok\":true,\"value\":" + reply.text + "}";
  return db::json_text(nlohmann::json{{"ok", false}, {"error", reply.text}});
}

}  // namespace

struct MainWindow::Impl {
  // Held by reference, so the context must outlive the window.
  const AppContext& context;
  CommandDispatcher dispatcher;
  std::string token;
  GtkWidget* window = nullptr;
  // Borrowed: the window's container keeps the view alive, and the pointer ends with the window.
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  gulong message_handler = 0;

  Impl(const AppContext& c, CommandDispatcher d) : context(c), dispatcher(std::move(d)) {}

  // The answer to one message of the bridge channel.
  std::string answer(JSCValue* message) {
    if (!jsc_value_is_object(message)) {
      return reply_text({false, command_not_permitted_text("")});
    }
    const std::string command = string_property(message, "command");
    const char* address = webkit_web_view_get_uri(view);
    PageOrigin origin = page_origin(address == nullptr ? "" : address);
    // The address alone does not make a call local: without the matching token, even a call made
    // while our own page is open counts as remote.
    if (!same_token(string_property(message, "token"), token)) origin = PageOrigin::Remote;
    // Parsing without exceptions turns bad text into a discarded value. A missing args property
    // arrives as empty text and is refused below, while the text "null" parses and goes on to the
    // command.
    const nlohmann::json args = nlohmann::json::parse(string_property(message, "args"), nullptr,
                                                      /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      return reply_text({false, command_not_permitted_text(command)});
    }
    return reply_text(answer_bridge_call(context.resolved, context.window.label, origin, command,
                                         args, dispatcher));
  }

  // GTK calls this from C code, so no exception may leave it; each one becomes an error reply,
  // which the script turns into a rejected promise.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::string text;
    try {
      text = self->answer(message);
    } catch (const std::exception& failure) {
      text = reply_text({false, failure.what()});
    } catch (...) {
      text = reply_text({false, kBridgeFailed});
    }
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    // TRUE tells WebKit that the reply is taken care of.
    return TRUE;
  }

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::optional<Asset> asset;
    try {
      const char* path = webkit_uri_scheme_request_get_path(request);
      asset = resolve_asset(*self->context.files, path == nullptr ? "" : path);
    } catch (...) {
      // A lookup that throws is answered like a missing file, and the exception stays out of
      // WebKit's C code.
      asset.reset();
    }
    if (!asset) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, kFileNotFound);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize length = asset->bytes.size();
    // g_bytes_new copies the data, so the response can still be read after the asset is gone at
    // the end of this call.
    GBytes* bytes = g_bytes_new(asset->bytes.data(), length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
};

void init_window_system() {
  // Unlike gtk_init, the checking form returns false instead of ending the process, which leaves
  // the caller to report the error.
  if (!gtk_init_check(nullptr, nullptr)) throw db::file_error(kNoDisplay);
}

MainWindow::MainWindow(const AppContext& context, CommandDispatcher dispatcher,
                       std::optional<std::filesystem::path> storage)
    : impl_(std::make_unique<Impl>(context, std::move(dispatcher))) {
  impl_->token = new_bridge_token();

  WebKitWebsiteDataManager* data =
      storage ? webkit_website_data_manager_new("base-data-directory", (*storage / "data").c_str(),
                                                "base-cache-directory",
                                                (*storage / "cache").c_str(), nullptr)
              : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kUriScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &Impl::serve, impl_.get(),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  impl_->content = webkit_user_content_manager_new();
  const std::string pattern = scheme + "://*/*";
  const gchar* const allowed[] = {pattern.c_str(), nullptr};
  const std::string script = bridge_script(impl_->token);
  WebKitUserScript* bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(impl_->content, bridge);
  webkit_user_script_unref(bridge);
  // Connected before the channel is registered, so that no message can arrive without a listener.
  // The part after "::" limits the signal to this channel, whose name kBridgeScript also spells
  // out; change both together.
  impl_->message_handler = g_signal_connect(
      impl_->content, (std::string("script-message-with-reply-received::") + kChannel).c_str(),
      G_CALLBACK(&Impl::on_message), impl_.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(impl_->content, kChannel,
                                                                         nullptr);

  // Both properties can be set only while the view is being constructed, hence g_object_new.
  impl_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                             "user-content-manager", impl_->content, nullptr));
  g_object_unref(web_context);

  impl_->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK keeps its own reference to a toplevel window; this extra one keeps the pointer valid until
  // the destructor releases it.
  g_object_ref_sink(impl_->window);
  const std::string title(context.window.title);
  gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(impl_->window), static_cast<gint>(context.window.width),
                              static_cast<gint>(context.window.height));
  gtk_container_add(GTK_CONTAINER(impl_->window), GTK_WIDGET(impl_->view));
}

MainWindow::~MainWindow() {
  // The handler must not outlive Impl: a message may still be in flight while the window goes.
  g_signal_handler_disconnect(impl_->content, impl_->message_handler);
  webkit_user_content_manager_unregister_script_message_handler(impl_->content, kChannel);
  // Destroying the window takes the view with it, so a pointer from web_view() must not be used
  // afterwards.
  gtk_widget_destroy(impl_->window);
  g_object_unref(impl_->window);
  g_object_unref(impl_->content);
}

void MainWindow::show() {
  gtk_widget_show_all(impl_->window);
  const std::string address = std::string(kStartAddress) + std::string(impl_->context.window.page);
  webkit_web_view_load_uri(impl_->view, address.c_str());
}

void MainWindow::quit_on_close() {
  g_signal_connect(impl_->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     gtk_main_quit();
                     // TRUE stops GTK from destroying the window itself; that is left to the
                     // destructor, after the main loop has returned.
                     return TRUE;
                   }),
                   nullptr);
}

WebKitWebView* MainWindow::web_view() const { return impl_->view; }

void run_window_shell(const AppContext& context, const std::function<void()>& setup,
                      CommandDispatcher dispatcher) {
  init_window_system();
  setup();
  MainWindow window(context, std::move(dispatcher),
                    app_data_dir(context.identity.identifier) / "webview");
  window.quit_on_close();
  // Asked to end (a logout, kill or Ctrl+C), the window closes as if the user had closed it, so
  // that the backup loop finishes its pass before the process goes.
  for (int signal_number : {SIGINT, SIGTERM}) {
    // GLib runs this callback from the main loop, not inside a signal handler, so it may call GTK.
    // Keeping the source installed means a repeated Ctrl+C is still caught.
    g_unix_signal_add(
        signal_number,
        +[](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  window.show();
  // The window is destroyed when this function returns, while the state that run_app's dispatcher
  // refers to is still alive.
  gtk_main();
}

}  // namespace zelvorin::app
