// The build-time configuration: identity and window, the two permissions of every command, the
// one capability of the window "main", and the shell's admission of bridge calls by it.

#include "app/app_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/bridge.hpp"
#include "app/startup.hpp"
#include "commands/command_table.hpp"
#include "support/command_test_support.hpp"

namespace zelvorin {
namespace {

using app::PageOrigin;
using nlohmann::json;

TEST(AppConfigTest, IdentityAndWindow) {
  const app::AppContext context = app::build_app_context();
  EXPECT_EQ(context.identity.identifier, "com.zelvorin.app");
  EXPECT_EQ(context.identity.product_name, "Zelvorin");
  EXPECT_EQ(context.identity.package_name, "zelvorin");
  EXPECT_EQ(context.identity.version, "0.1.0");
  EXPECT_EQ(context.identity.description, "Offline-first kafe adisyon");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.page, "index.html");
  EXPECT_EQ(context.window.title, "Zelvorin");
  EXPECT_EQ(context.window.width, 1280.0);
  EXPECT_EQ(context.window.height, 800.0);
  // Compares addresses, not contents: the context has to point at the very table
  // embedded_web_files() answers, so an equal copy would fail here.
  EXPECT_EQ(context.files, &app::embedded_web_files());
}

TEST(AppConfigTest, ThePermittedCommandsAreExactlyTheCommandTable) {
  const std::vector<std::string_view> permitted = app::ipc_commands();
  // std::is_sorted lets equal neighbours pass, so the order check alone says nothing about
  // duplicates; the set below collapses them before the count is taken.
  EXPECT_TRUE(std::is_sorted(permitted.begin(), permitted.end()));
  const std::set<std::string_view> unique(permitted.begin(), permitted.end());
  // An equal count together with the membership check in the loop makes the two sets of names the
  // same. A command present only in the table makes the count differ, and one present only in the
  // permitted list fails its lookup.
  EXPECT_EQ(unique.size(), commands::program_commands().size());
  for (std::string_view command : permitted) {
    EXPECT_NE(commands::program_commands().find(command), nullptr) << command;
  }
}

TEST(AppConfigTest, EveryCommandHasAnAllowAndADenyPermission) {
  // The identifier is the prefix followed by the command name with its underscores turned into
  // hyphens, so "add_order_item" gives "allow-add-order-item".
  EXPECT_EQ(app::permission_identifier("allow-", "add_order_item"), "allow-add-order-item");
  EXPECT_EQ(app::permission_identifier("deny-", "get_modifiers_for_category"),
            "deny-get-modifiers-for-category");
  const app::AppContext context = app::build_app_context();
  const std::vector<std::string_view> permitted = app::ipc_commands();
  // The loop indexes up to 2 * permitted.size() - 1, so a wrong size has to end the test here and
  // not read past the end.
  ASSERT_EQ(context.permissions.size(), 2 * permitted.size());
  for (std::size_t i = 0; i < permitted.size(); ++i) {
    const std::string command(permitted[i]);
    // Permissions lie in pairs in the order of the permitted commands: command 3 has its allow
    // permission at index 6 and its deny permission at index 7.
    const app::Permission& allow = context.permissions[2 * i];
    const app::Permission& deny = context.permissions[2 * i + 1];
    EXPECT_EQ(allow.identifier, app::permission_identifier("allow-", command));
    // The identifier carries the hyphenated name, while the lists inside a permission hold the
    // command name unchanged, with its underscores.
    EXPECT_EQ(allow.allow, std::vector<std::string>{command});
    EXPECT_TRUE(allow.deny.empty());
    EXPECT_EQ(deny.identifier, app::permission_identifier("deny-", command));
    EXPECT_TRUE(deny.allow.empty());
    EXPECT_EQ(deny.deny, std::vector<std::string>{command});
  }
}

TEST(AppConfigTest, OneCapabilityGrantsTheMainWindowEveryCommandAndNothingElse) {
  const app::AppContext context = app::build_app_context();
  // Fatal on a mismatch, because front() on an empty vector is undefined.
  ASSERT_EQ(context.capabilities.size(), 1u);
  const app::Capability& capability = context.capabilities.front();
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(capability.origins, PageOrigin::Embedded);
  ASSERT_EQ(capability.permissions.size(), commands::program_commands().size());
  for (const std::string& granted : capability.permissions) {
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the identifier starts with "allow-". A deny identifier gives npos and fails.
    EXPECT_EQ(granted.rfind("allow-", 0), 0u) << granted;
  }

  ASSERT_EQ(context.resolved.allowed.size(), commands::program_commands().size());
  // The context defines a deny permission beside each allow permission, but the capability grants
  // none of them, so nothing may turn up on the denied side.
  EXPECT_TRUE(context.resolved.denied.empty());
  for (const app::PermissionEntry& entry : context.resolved.allowed) {
    EXPECT_EQ(entry.window, "main");
    EXPECT_EQ(entry.origins, PageOrigin::Embedded);
  }
}

TEST(AppConfigTest, AdmissionNeedsTheCommandTheWindowAndAnEmbeddedPage) {
  const app::ResolvedPermissions permissions = app::build_app_context().resolved;
  // The refused rows each spoil one part of an admitted call. Names match byte for byte, so a
  // capital, a trailing space or a hyphen in place of the underscore is refused, and so is a
  // permission identifier given as a command. The last three rows keep a valid command and change
  // only the page origin or the window label.
  const struct {
    const char* command;
    const char* window;
    PageOrigin origin;
    bool admitted;
  } cases[] = {
      {"get_order", "main", PageOrigin::Embedded, true},
      {"get_menu", "main", PageOrigin::Embedded, true},
      {"add_table", "main", PageOrigin::Embedded, true},
      {"module", "main", PageOrigin::Embedded, true},
      {"save_text_file", "main", PageOrigin::Embedded, true},
      {"Get_order", "main", PageOrigin::Embedded, false},
      {"get_order ", "main", PageOrigin::Embedded, false},
      {"get-order", "main", PageOrigin::Embedded, false},
      {"allow-get-order", "main", PageOrigin::Embedded, false},
      {"", "main", PageOrigin::Embedded, false},
      {"get_order", "main", PageOrigin::Remote, false},
      {"get_order", "ikinci", PageOrigin::Embedded, false},
      {"get_order", "Main", PageOrigin::Embedded, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permissions.admits(c.command, c.window, c.origin), c.admitted)
        << c.command << " " << c.window;
  }

  // A deny entry wins over an allow entry for the same window and pages.
  app::ResolvedPermissions denied = permissions;
  // Only the copy gains the entry, and get_order stays in its allowed list, so the refusal comes
  // from the deny side alone. get_menu still passing shows that a deny entry reaches no further
  // than its own command.
  denied.denied.push_back({"get_order", "main", PageOrigin::Embedded});
  EXPECT_FALSE(denied.admits("get_order", "main", PageOrigin::Embedded));
  EXPECT_TRUE(denied.admits("get_menu", "main", PageOrigin::Embedded));
}

TEST(AppConfigTest, PageOriginIsOurSchemeOrRemote) {
  const struct {
    const char* address;
    PageOrigin origin;
  } cases[] = {
      {"zelvorin://localhost/", PageOrigin::Embedded},
      {"zelvorin://localhost/index.html?x=1", PageOrigin::Embedded},
      {"http://127.0.0.1:8788/", PageOrigin::Remote},
      {"https://zelvorin.example/", PageOrigin::Remote},
      {"data:text/html,<p>zelvorin://</p>", PageOrigin::Remote},
      {"zelvorinx://localhost/", PageOrigin::Remote},
      {"about:blank", PageOrigin::Remote},
      {"", PageOrigin::Remote},
  };
  for (const auto& c : cases) EXPECT_EQ(app::page_origin(c.address), c.origin) << c.address;
}

TEST(AppConfigTest, TheContextBuiltOnItsOwnStackIsTheSame) {
  const app::AppContext built = app::build_app_context_on_large_stack();
  // Compares counts and the identifier against the same sources as the tests above, with two
  // permissions, allow and deny, for one command.
  EXPECT_EQ(built.resolved.allowed.size(), commands::program_commands().size());
  EXPECT_EQ(built.permissions.size(), 2 * commands::program_commands().size());
  EXPECT_EQ(built.identity.identifier, "com.zelvorin.app");
}

// The shell's decision on bridge calls, with the real dispatcher behind it.
class BridgeCallTest : public testing::CommandTest {
 protected:
  // Runs one call through the admission check with the real dispatcher behind it. The defaults
  // describe an admitted page and window, so a test names only what it wants to spoil.
  commands::CommandReply bridge(std::string_view command, const json& args,
                                PageOrigin origin = PageOrigin::Embedded,
                                std::string_view window = "main") {
    return app::answer_bridge_call(permissions_, window, origin, command, args,
                                   [&](std::string_view name, const json& given) {
                                     // Recorded before the command runs, so a call that was
                                     // admitted but failed inside its command is listed too. That
                                     // separates a command's own refusal from a refused admission.
                                     dispatched_.emplace_back(name);
                                     return commands::dispatch_command(state_, name, given);
                                   });
  }
  app::ResolvedPermissions permissions_ = app::build_app_context().resolved;
  std::vector<std::string> dispatched_;
};

TEST_F(BridgeCallTest, AdmittedCallsReachTheDispatcherAndRefusedOnesNothing) {
  const commands::CommandReply status = bridge("get_lan_status", json::object());
  EXPECT_TRUE(status.ok);
  // Compared as text, so the order of the JSON members counts as well as their values.
  EXPECT_EQ(status.text, R"({"running":false,"port":0,"urls":[],"message":"LAN kapalı"})");

  // The command's own refusal comes back as its text.
  const commands::CommandReply missing = bridge("get_order", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "`get_order` komutunun `order_id` argümanı eksik");
  // get_order is listed although its reply was not ok: it passed admission and failed on its
  // missing argument.
  EXPECT_EQ(dispatched_, (std::vector<std::string>{"get_lan_status", "get_order"}));
  // Emptied so that the check after the loop sees only what the refused calls leave behind.
  dispatched_.clear();

  const struct {
    const char* command;
    PageOrigin origin;
    const char* window;
  } refused[] = {
      {"bilinmeyen", PageOrigin::Embedded, "main"},
      {"Get_order", PageOrigin::Embedded, "main"},
      {"get_lan_status", PageOrigin::Remote, "main"},
      {"upsert_staff", PageOrigin::Remote, "main"},
      {"get_lan_status", PageOrigin::Embedded, "ikinci"},
  };
  for (const auto& c : refused) {
    const commands::CommandReply reply = bridge(c.command, json::object(), c.origin, c.window);
    EXPECT_FALSE(reply.ok) << c.command;
    // An unknown name, a remote page and a foreign window all get the same text, which depends on
    // the command name alone.
    EXPECT_EQ(reply.text, app::command_not_permitted_text(c.command));
    EXPECT_NE(reply.text.find(c.command), std::string::npos);
  }
  EXPECT_TRUE(dispatched_.empty());
}

TEST_F(BridgeCallTest, AnAdmittedNameTheDispatcherDoesNotKnowIsNotFound) {
  const commands::CommandReply reply = app::answer_bridge_call(
      permissions_, "main", PageOrigin::Embedded, "get_menu", json::object(),
      [](std::string_view, const json&) { return std::optional<commands::CommandReply>(); });
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "`get_menu` komutu bulunamadı");
}

}  // namespace
}  // namespace zelvorin
