// The embedded web files as the window's scheme and the LAN server reach them: exact keys,
// independent decoded buffers, damaged streams giving nothing, and the shell's resolver that
// turns request paths into keys.

#include "app/embedded_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gzip_writer.hpp"
#include "app/shell.hpp"
#include "support/embedded_test_table.hpp"
#include "support/gzip_reader.hpp"

namespace zelvorin {
namespace {

using testing::TestFileTable;

const std::string kPage = "<!doctype html><title>Zelvorin</title><p>Hoş geldiniz</p>";

// Bigger than the decoder's output buffer, so the file decodes in several rounds.
std::string large_script() {
  std::string text;
  // The size is tested before a line is added, so the text ends with the line that reaches 307200
  // bytes: 19895 lines, 307210 bytes. The running number keeps the lines distinct, while their
  // shared text lets the script compress well.
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "const v" + std::to_string(i) + "=1;\n";
  return text;
}

TEST(EmbeddedFilesTest, LookupIsByExactKeyIntoIndependentBuffers) {
  const std::string script = large_script();
  TestFileTable files({{"/index.html", kPage}, {"/assets/app.js", script}});
  // A reference into `files`, which therefore has to outlive it.
  const app::EmbeddedFileTable& table = files.table();

  EXPECT_EQ(table.get("/index.html"), kPage);
  EXPECT_EQ(table.get("/assets/app.js"), script);
  // Near misses of stored keys: no leading slash, another case, a trailing space, and a directory
  // in place of a file. The lookup mends none of them; turning request paths into keys is the
  // resolver's work.
  for (const char* absent : {"index.html", "/Index.html", "/index.html ", "/", "", "/assets"}) {
    EXPECT_FALSE(table.get(absent).has_value()) << absent;
  }
  std::optional<std::string> first = table.get("/index.html");
  const std::optional<std::string> second = table.get("/index.html");
  ASSERT_TRUE(first && second);
  // Writing into one result must change neither the other result nor what a later lookup answers,
  // which would happen if the table handed out a shared buffer.
  first->front() = 'X';
  EXPECT_EQ(*second, kPage);
  EXPECT_EQ(table.get("/index.html"), kPage);

  // Entries keep the order they were given in, not key order, which would put "/assets/app.js"
  // first. Index 1 below is therefore the script.
  ASSERT_EQ(table.entries().size(), 2u);
  EXPECT_EQ(table.entries()[0].key, "/index.html");
  EXPECT_LT(table.entries()[1].stored.size(), script.size());
}

TEST(EmbeddedFilesTest, DamagedStreamsGiveNothing) {
  std::vector<unsigned char> stream = TestFileTable::compress(kPage);
  const std::string whole(stream.begin(), stream.end());
  // The `false` makes the table store the given bytes as they are, without compressing them, which
  // is how a damaged stream gets in. "/whole.html" takes the same route undamaged, so the refusals
  // are due to the damage and not to the raw storing.
  TestFileTable files({
      {"/cut.html", whole.substr(0, whole.size() / 2), false},
      {"/trailing.html", whole + "x", false},
      {"/garbage.html", "bu bir brotli akışı değil", false},
      {"/whole.html", whole, false},
  });
  EXPECT_FALSE(files.table().get("/cut.html").has_value());
  // The stream before the extra byte is complete and would give the full page, yet the leftover
  // byte alone makes the lookup answer nothing.
  EXPECT_FALSE(files.table().get("/trailing.html").has_value());
  EXPECT_FALSE(files.table().get("/garbage.html").has_value());
  EXPECT_EQ(files.table().get("/whole.html"), kPage);
}

TEST(EmbeddedFilesTest, ContentTypesFollowTheExtension) {
  // The extension is matched without regard to case (".PNG"), and only a dot in the last path
  // segment counts: "/assets.d/readme" has no extension and falls back to the general binary type.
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
  // Query and fragment are cut off first and a missing leading slash is added, so "/?lang=tr"
  // becomes "/" and then the index page. Dot segments and doubled slashes are not normalised:
  // "/assets/../index.html" and "//index.html" match no key, although the page they hint at
  // exists.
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
    // Fatal on a mismatch, since the lines below dereference c.key on the strength of the asset
    // being there.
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
  // Compressing the same text again gives the expected stream, which relies on the compressor
  // answering equal bytes for equal input.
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

TEST(EmbeddedFilesTest, TheGzipFormIsThereOnlyWhereItIsShorter) {
  const std::string script = large_script();
  TestFileTable files({{"/index.html", kPage}, {"/assets/app.js", script}, {"/a.txt", "a"}});
  const app::EmbeddedFileTable& table = files.table();
  const struct {
    const char* key;
    std::optional<std::string> plain;
  } cases[] = {
      {"/index.html", kPage},        {"/assets/app.js", script},      {"/a.txt", "a"},
      {"/missing.js", std::nullopt}, {"assets/app.js", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto member = table.gzipped(c.key);
    // An absent key has no plain text, and the short circuit keeps it from being dereferenced. For
    // the others an empty gzip_form_if_smaller means that compression does not pay, and the table
    // has to agree by answering nothing.
    if (!c.plain || app::gzip_form_if_smaller(*c.plain).empty()) {
      EXPECT_FALSE(member.has_value());
      continue;
    }
    ASSERT_TRUE(member.has_value());
    const std::string bytes(member->begin(), member->end());
    const auto read = testing::read_member(bytes);
    ASSERT_TRUE(read.has_value());
    // Compared inside EXPECT_TRUE, so a failure does not print some 300 KB of script.
    EXPECT_TRUE(read->data == *c.plain);
    EXPECT_LT(bytes.size(), c.plain->size());
  }
  // The one-byte file has none: gzip's header and trailer alone are longer than it.
  EXPECT_FALSE(table.gzipped("/a.txt").has_value());
  // The loop takes its expectation from gzip_form_if_smaller and would also pass if that found
  // nothing worth shortening; this line requires a gzip form for the large script.
  EXPECT_TRUE(table.gzipped("/assets/app.js").has_value());
}

TEST(EmbeddedFilesTest, TheLanLookupAnswersEachCodingWithTheFormItHas) {
  const std::string script = large_script();
  // Long enough for gzip to shorten it, unlike kPage.
  std::string page = kPage;
  for (int i = 0; i < 20; ++i) page += "<p>Masa " + std::to_string(i) + "</p>";
  TestFileTable files({{"/index.html", page}, {"/assets/app.js", script}, {"/a.txt", "a"}});
  const lan::AssetLookup lookup = app::lan_asset_lookup(files.table());
  const auto bytes_of = [](std::span<const unsigned char> span) {
    return std::string(span.begin(), span.end());
  };
  // `accepted` is what the client asks for and `coding` what the answer has to be marked with.
  // They differ only in the last row, where the file has no gzip form.
  const struct {
    const char* path;
    lan::ContentCoding accepted;
    lan::ContentCoding coding;
    std::string key;
  } cases[] = {
      {"assets/app.js", lan::ContentCoding::Gzip, lan::ContentCoding::Gzip, "/assets/app.js"},
      {"", lan::ContentCoding::Gzip, lan::ContentCoding::Gzip, "/index.html"},
      {"assets/app.js", lan::ContentCoding::Brotli, lan::ContentCoding::Brotli, "/assets/app.js"},
      {"assets/app.js", lan::ContentCoding::Identity, lan::ContentCoding::Identity,
       "/assets/app.js"},
      // No gzip form: the decoded bytes, marked as such.
      {"a.txt", lan::ContentCoding::Gzip, lan::ContentCoding::Identity, "/a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(static_cast<int>(c.accepted)));
    const auto answer = lookup(c.path, c.accepted);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->coding, c.coding);
    EXPECT_EQ(answer->content_type, app::mime_type_for(c.key));
    // The expected bytes come from the table accessor for the answered form, so the lookup has to
    // pass on the stored gzip or Brotli bytes unchanged and decode only for Identity.
    switch (c.coding) {
      case lan::ContentCoding::Gzip:
        EXPECT_EQ(answer->bytes, bytes_of(*files.table().gzipped(c.key)));
        break;
      case lan::ContentCoding::Brotli:
        EXPECT_EQ(answer->bytes, bytes_of(*files.table().stored(c.key)));
        break;
      case lan::ContentCoding::Identity:
        EXPECT_EQ(answer->bytes, *files.table().get(c.key));
        break;
    }
  }
  EXPECT_FALSE(lookup("assets/none.js", lan::ContentCoding::Gzip).has_value());
}

TEST(EmbeddedFilesTest, EveryFileOfTheProgramsTableDecodes) {
  // Empty in a build without the web application; then there is nothing to check.
  const app::EmbeddedFileTable& table = app::embedded_web_files();
  for (const app::EmbeddedEntry& entry : table.entries()) {
    EXPECT_EQ(entry.key.front(), '/') << entry.key;
    EXPECT_TRUE(table.get(entry.key).has_value()) << entry.key;
  }
}

TEST(EmbeddedFilesTest, TheProgramsTableHasAGzipFormExactlyWhereItIsShorter) {
  const app::EmbeddedFileTable& table = app::embedded_web_files();
  for (const app::EmbeddedEntry& entry : table.entries()) {
    SCOPED_TRACE(entry.key);
    const std::optional<std::string> plain = table.get(entry.key);
    ASSERT_TRUE(plain.has_value());
    // Both sides are empty or neither is: a gzip form left out where it would be shorter fails
    // just as one kept where it does not pay.
    EXPECT_EQ(entry.gzip.empty(), app::gzip_form_if_smaller(*plain).empty());
    if (entry.gzip.empty()) continue;
    const std::string member(entry.gzip.begin(), entry.gzip.end());
    EXPECT_LT(member.size(), plain->size());
    const auto read = testing::read_member(member);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->data == *plain);
    // A gzip trailer is the CRC-32 of the plain data and then its length modulo 2^32, four
    // little-endian bytes each. The size check guards the reads at offsets 0 and 4.
    ASSERT_EQ(read->trailer.size(), 8u);
    EXPECT_EQ(testing::read_le32(read->trailer, 0), app::crc32(*plain));
    EXPECT_EQ(testing::read_le32(read->trailer, 4), static_cast<std::uint32_t>(plain->size()));
  }
}

}  // namespace
}  // namespace zelvorin
