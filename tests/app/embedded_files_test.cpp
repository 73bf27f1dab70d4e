// The embedded web files as the window's scheme and the LAN server reach them: exact keys,
// independent decoded buffers, damaged streams giving nothing, and the shell's resolver that
// turns request paths into keys.

#include "app/embedded_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell.hpp"
#include "support/embedded_test_table.hpp"

namespace zelvorin {
namespace {

using testing::TestFileTable;

const std::string kPage = "<!doctype html><title>Zelvorin</title><p>Hoş geldiniz</p>";

// Bigger than the decoder's output buffer, so the file decodes in several rounds.
std::string large_script() {
  std::string text;
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "const v" + std::to_string(i) + "=1;\n";
  return text;
}

TEST(EmbeddedFilesTest, LookupIsByExactKeyIntoIndependentBuffers) {
  const std::string script = large_script();
  TestFileTable files({{"/index.html", kPage}, {"/assets/app.js", script}});
  const app::EmbeddedFileTable& table = files.table();

  EXPECT_EQ(table.get("/index.html"), kPage);
  EXPECT_EQ(table.get("/assets/app.js"), script);
  for (const char* absent : {"index.html", "/Index.html", "/index.html ", "/", "", "/assets"}) {
    EXPECT_FALSE(table.get(absent).has_value()) << absent;
  }
  std::optional<std::string> first = table.get("/index.html");
  const std::optional<std::string> second = table.get("/index.html");
  ASSERT_TRUE(first && second);
  first->front() = 'X';
  EXPECT_EQ(*second, kPage);
  EXPECT_EQ(table.get("/index.html"), kPage);

  ASSERT_EQ(table.entries().size(), 2u);
  EXPECT_EQ(table.entries()[0].key, "/index.html");
  EXPECT_LT(table.entries()[1].stored.size(), script.size());
}

TEST(EmbeddedFilesTest, DamagedStreamsGiveNothing) {
  std::vector<unsigned char> stream = TestFileTable::compress(kPage);
  const std::string whole(stream.begin(), stream.end());
  TestFileTable files({
      {"/cut.html", whole.substr(0, whole.size() / 2), false},
      {"/trailing.html", whole + "x", false},
      {"/garbage.html", "bu bir brotli akışı değil", false},
      {"/whole.html", whole, false},
  });
  EXPECT_FALSE(files.table().get("/cut.html").has_value());
  EXPECT_FALSE(files.table().get("/trailing.html").has_value());
  EXPECT_FALSE(files.table().get("/garbage.html").has_value());
  EXPECT_EQ(files.table().get("/whole.html"), kPage);
}

TEST(EmbeddedFilesTest, ContentTypesFollowTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-EmqLBM20.js", "text/javascript; charset=utf-8"},
      {"/assets/index-CZbbALE5.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/apple-touch-icon.PNG", "image/png"},
      {"/assets.d/readme", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::mime_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedFilesTest, TheResolverTurnsRequestPathsIntoKeys) {
  TestFileTable files({{"/index.html", kPage}, {"/assets/app.js", "run();"}});
  const struct {
    const char* path;
    std::optional<std::string> key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=2#top", "/assets/app.js"},
      {"/?lang=tr", "/index.html"},
      {"/assets/../index.html", std::nullopt},
      {"//index.html", std::nullopt},
      {"/missing.js", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<app::Asset> asset = app::resolve_asset(files.table(), c.path);
    ASSERT_EQ(asset.has_value(), c.key.has_value());
    if (!asset) continue;
    EXPECT_EQ(asset->bytes, *files.table().get(*c.key));
    EXPECT_EQ(asset->mime_type, app::mime_type_for(*c.key));
  }

  // The LAN server's lookup goes through the same keys: decoded for a client that takes only the
  // plain form, the stored stream as it is for one that accepts Brotli.
  const lan::AssetLookup lookup = app::lan_asset_lookup(files.table());
  const auto script = lookup("assets/app.js", lan::ContentCoding::Identity);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->bytes, "run();");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script->coding, lan::ContentCoding::Identity);
  const auto stored = lookup("assets/app.js", lan::ContentCoding::Brotli);
  ASSERT_TRUE(stored.has_value());
  const std::vector<unsigned char> stream = TestFileTable::compress("run();");
  EXPECT_EQ(stored->bytes, std::string(stream.begin(), stream.end()));
  EXPECT_EQ(stored->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(stored->coding, lan::ContentCoding::Brotli);
  const auto root = lookup("", lan::ContentCoding::Brotli);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->content_type, "text/html; charset=utf-8");
  for (const auto coding : {lan::ContentCoding::Identity, lan::ContentCoding::Brotli}) {
    EXPECT_FALSE(lookup("assets/none.js", coding).has_value());
  }
}

TEST(EmbeddedFilesTest, EveryFileOfTheProgramsTableDecodes) {
  // Empty in a build without the web application; then there is nothing to check.
  const app::EmbeddedFileTable& table = app::embedded_web_files();
  for (const app::EmbeddedEntry& entry : table.entries()) {
    EXPECT_EQ(entry.key.front(), '/') << entry.key;
    EXPECT_TRUE(table.get(entry.key).has_value()) << entry.key;
  }
}

}  // namespace
}  // namespace zelvorin
