// The web-file fallback: embedded files first with the index page for any path they lack, then a
// guarded web folder on disk, then the plain text.

#include "lan/static_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lan/server.hpp"
#include "support/files.hpp"
#include "support/test_support.hpp"

namespace zelvorin::testing {
namespace {

// A lookup over a small table that records what it was asked. A client that accepts Brotli gets
// the file's "stored" form: its bytes behind a "br:" mark; one that takes gzip gets its bytes
// behind a "gz:" mark, except for the files listed as having no gzip form, which go out plain.
struct FakeAssets {
  // Maps a path without a leading slash to its plain body and its content type, in that order.
  std::map<std::string, std::pair<std::string, std::string>> files;
  std::set<std::string> without_gzip;
  // Paths in the order they were asked for, misses included. Tests clear it between requests so
  // that it holds one request's lookups.
  std::vector<std::string> asked;
  lan::AssetLookup lookup() {
    // The lambda holds a pointer to this object, not a copy of the table. The FakeAssets must
    // therefore outlive the lookup, and files changed after lookup() are still seen.
    return [this](std::string_view path,
                  lan::ContentCoding accepted) -> std::optional<lan::AssetFile> {
      // Recorded before the search, so a path the table lacks still shows up in the list.
      asked.emplace_back(path);
      auto it = files.find(std::string(path));
      if (it == files.end()) return std::nullopt;
      if (accepted == lan::ContentCoding::Brotli) {
        return lan::AssetFile{"br:" + it->second.first, it->second.second,
                              lan::ContentCoding::Brotli};
      }
      if (accepted == lan::ContentCoding::Gzip && !without_gzip.contains(it->first)) {
        return lan::AssetFile{"gz:" + it->second.first, it->second.second,
                              lan::ContentCoding::Gzip};
      }
      // Reached when the caller accepts only the plain form, or accepts gzip and the file has
      // none. The coding names the form really returned, which may differ from the one accepted.
      return lan::AssetFile{it->second.first, it->second.second, lan::ContentCoding::Identity};
    };
  }
};

// Walks the whole header list instead of stopping at the first match, so a header sent twice fails
// the test that asked for it. Names are compared exactly, upper and lower case included; a header
// that is absent gives nullopt.
std::optional<std::string> header_of(const lan::Response& response, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : response.headers) {
    if (key == name) {
      EXPECT_FALSE(found.has_value()) << "twice: " << name;
      found = value;
    }
  }
  return found;
}

// 31536000 seconds is 365 days of 86400 seconds.
constexpr std::string_view kYear = "public, max-age=31536000, immutable";

// Only what follows the last dot of the last path component counts, so a.min.js is a script while
// dir.js/file has no extension. Case matters (a.JS is not a script), and a name that is nothing
// but a leading dot and a word, such as .html, has no extension either. Whatever is not recognised
// becomes application/octet-stream.
TEST(LanContentType, ByExactExtension) {
  for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
           {"index.html", "text/html; charset=utf-8"},
           {"assets/app.css", "text/css; charset=utf-8"},
           {"assets/app.js", "text/javascript; charset=utf-8"},
           {"a.min.js", "text/javascript; charset=utf-8"},
           {"manifest.json", "application/json"},
           {"logo.png", "image/png"},
           {"icon.svg", "image/svg+xml"},
           {"favicon.ico", "image/x-icon"},
           {"font.woff2", "font/woff2"},
           {"a.JS", "application/octet-stream"},
           {"photo.jpg", "application/octet-stream"},
           {"README", "application/octet-stream"},
           {".html", "application/octet-stream"},
           {"dot.", "application/octet-stream"},
           {"dir.js/file", "application/octet-stream"}}) {
    EXPECT_EQ(lan::content_type_for(name), type) << name;
  }
}

TEST(LanEmbeddedFiles, LookedUpWithoutLeadingSlashAndIndexForAnyOtherPath) {
  FakeAssets assets;
  assets.files["index.html"] = {"<html>app</html>", "text/html; charset=utf-8"};
  assets.files["assets/app.js"] = {"js()", "text/javascript; charset=utf-8"};
  const lan::AssetLookup lookup = assets.lookup();

  // No web folder is passed, so each answer here can come only from the table. The accepted coding
  // is left out as well, and the unmarked bodies show that this means the plain form.
  const lan::Response root = lan::handle_static_file(std::nullopt, lookup, "/");
  const lan::Response index = lan::handle_static_file(std::nullopt, lookup, "/index.html");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, "<html>app</html>");
  EXPECT_EQ(root.body, index.body);
  EXPECT_EQ(root.content_type, "text/html; charset=utf-8");

  assets.asked.clear();
  // Both leading slashes and the query are cut before the lookup: //assets/app.js?v=2 is asked for
  // as assets/app.js.
  const lan::Response script = lan::handle_static_file(std::nullopt, lookup, "//assets/app.js?v=2");
  EXPECT_EQ(script.body, "js()");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  // Comparing the whole list also proves that a hit takes a single lookup and that the index page
  // is not asked for in addition.
  EXPECT_EQ(assets.asked, std::vector<std::string>{"assets/app.js"});

  // Unknown pages, an unknown api path and a path with dots are treated alike: each misses in the
  // table and gets the index page with status 200, not 404.
  for (const char* page : {"/kiosk/abc", "/qr/T1", "/api/nothing", "/../etc/passwd"}) {
    assets.asked.clear();
    const lan::Response answer = lan::handle_static_file(std::nullopt, lookup, page);
    EXPECT_EQ(answer.status, 200) << page;
    EXPECT_EQ(answer.body, "<html>app</html>") << page;
    // Only the last lookup is pinned; what was asked before the index page is left open.
    EXPECT_EQ(assets.asked.back(), "index.html") << page;
  }
}

// A content-named file sits directly in a folder called assets and is named as a non-empty name, a
// dash, eight hash characters and an extension. The hash may itself contain a dash or an
// underscore: in style-u9Rij7-l.css it is u9Rij7-l, so splitting at the last dash would find only
// one character and miss it.
TEST(LanEmbeddedFiles, ContentNamedFilesAreKeptForAYearAndEverythingElseRevalidated) {
  const struct {
    const char* path;
    bool hashed;
  } cases[] = {
      {"assets/index-CmEjksQ_.js", true},
      {"assets/style-u9Rij7-l.css", true},
      {"assets/a-12345678.woff2", true},
      {"deep/assets/logo-AbCdEf09.png", true},
      {"index.html", false},
      {"favicon.svg", false},
      {"assets/app.js", false},
      {"assets/-12345678.js", false},         // no name before the hash
      {"assets/index-1234567.js", false},     // seven characters
      {"assets/index_12345678.js", false},    // no dash before the hash
      {"assets/index-1234567$.js", false},    // not a hash character
      {"assets/index-12345678", false},       // no extension
      {"index-CmEjksQ_.js", false},           // outside the assets folder
      {"myassets/index-CmEjksQ_.js", false},  // a folder that only ends like it
      {"assets/sub/index-CmEjksQ_.js", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lan::has_content_hash(c.path), c.hashed) << c.path;
    // The lifetime must follow the same verdict as has_content_hash, so both are checked on each
    // path. A wrong yes would let browsers keep a file for a year although its name does not
    // change with its content.
    EXPECT_EQ(lan::cache_control_for(c.path), c.hashed ? kYear : "no-cache") << c.path;
  }
}

// Brotli is tried first, then gzip, then the plain form. A coding is taken if its weight is above
// zero and not below the weight given to identity, by name or through the wildcard. In "br;q=0.2,
// identity;q=0.5, gzip", Brotli loses with 0.2 against 0.5 and gzip wins with its default of 1;
// with gzip;q=0.4 both lose and the plain form is left. In "*;q=0.9, br;q=0.5" the wildcard gives
// 0.9 to identity and to gzip, so Brotli falls out and gzip holds the tie.
TEST(LanEmbeddedFiles, AcceptEncodingDecidesTheForm) {
  using Fields = std::vector<std::string_view>;
  constexpr auto kBr = lan::ContentCoding::Brotli;
  constexpr auto kGzip = lan::ContentCoding::Gzip;
  constexpr auto kPlain = lan::ContentCoding::Identity;
  const struct {
    Fields fields;
    lan::ContentCoding coding;
  } cases[] = {
      {{}, kPlain},
      {{""}, kPlain},
      {{"br"}, kBr},
      {{"gzip, deflate, br, zstd"}, kBr},
      {{"gzip, deflate"}, kGzip},  // a phone's browser over plain http
      {{"BR"}, kBr},
      {{"br;q=0"}, kPlain},
      {{"br; q=0.000"}, kPlain},
      {{"br;Q=0"}, kPlain},
      {{"br;q=0.001"}, kBr},
      {{"br ; q=1.000"}, kBr},
      {{"br;q=1.5"}, kPlain},     // not a weight: the member counts as absent
      {{"br;q=0.0001"}, kPlain},  // four decimals
      {{"br;q="}, kPlain},
      {{"br;level=5"}, kPlain},
      {{"*"}, kBr},
      {{"*;q=0"}, kPlain},
      {{"*;q=0, br"}, kBr},
      {{"br;q=0, *"}, kGzip},  // the coding's own weight comes before the wildcard's
      {{"br, br;q=0"}, kBr},   // the first mention holds
      {{"gzip", "br"}, kBr},   // several fields form one list
      {{",, br ,"}, kBr},
      {{"identity;q=1, br;q=0.5"}, kPlain},
      {{"identity;q=0.5, br;q=0.5"}, kBr},
      {{"br;q=0.5"}, kBr},  // the plain form, not mentioned, does not compete
      {{"*;q=0.9, br;q=0.5"}, kGzip},
      {{"b r"}, kPlain},
      // gzip, when Brotli is not taken.
      {{"gzip"}, kGzip},
      {{"GZip"}, kGzip},
      {{"x-gzip"}, kGzip},
      {{"X-GZIP;q=0.5"}, kGzip},
      {{"deflate"}, kPlain},
      {{"gzip;q=0"}, kPlain},
      {{"gzip;q=0.000, deflate"}, kPlain},
      {{"gzip;q=0.001"}, kGzip},
      {{"gzip;q=0.0001"}, kPlain},
      {{"gzip;q=1.001"}, kPlain},
      {{"gzip;level=9"}, kPlain},
      {{"gzip;q=0, *"}, kBr},  // the wildcard still stands for Brotli
      {{"gzip;q=0, br;q=0, *"}, kPlain},
      {{"*;q=0, gzip"}, kGzip},
      {{"br;q=0, gzip"}, kGzip},
      {{"gzip, gzip;q=0"}, kGzip},
      {{"x-gzip;q=0, gzip"}, kPlain},  // one coding by either name: the first mention holds
      {{"gzip;q=0", "x-gzip"}, kPlain},
      {{"deflate", "gzip"}, kGzip},
      {{"identity;q=1, gzip;q=0.5"}, kPlain},
      {{"identity;q=0.5, gzip;q=0.5"}, kGzip},
      {{"br;q=0.2, identity;q=0.5, gzip"}, kGzip},
      {{"br;q=0.2, identity;q=0.5, gzip;q=0.4"}, kPlain},
      // Brotli, the shorter form, whenever it is accepted.
      {{"gzip;q=1, br;q=0.5"}, kBr},
      {{"gzip;q=0.5, *;q=0.9"}, kBr},
      {{"g zip"}, kPlain},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each field gets its own brackets, so a failure tells two fields, [gzip][br], from one list,
    // [gzip, br], and an empty field, [], from no field at all.
    for (std::string_view field : c.fields) shown += "[" + std::string(field) + "]";
    EXPECT_EQ(lan::preferred_coding(c.fields), c.coding) << shown;
  }

  // The same choice made from whole requests: the header name matches in upper or lower case but
  // only as a whole, and repeated fields are read together. In the fifth request the first field
  // only refuses Brotli, and gzip comes from the second.
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    lan::ContentCoding coding;
  } requests[] = {
      {{{"accept-encoding", "gzip"}, {"X-Other", "br"}, {"Accept-Encoding", "br"}}, kBr},
      {{{"Accept-Encoding", "br;q=0"}}, kPlain},
      {{{"Accept-Encoding", "gzip, deflate"}}, kGzip},
      {{{"ACCEPT-ENCODING", "x-gzip"}}, kGzip},
      {{{"Accept-Encoding", "br;q=0"}, {"Accept-Encoding", "gzip"}}, kGzip},
      {{{"Accept-Encodings", "gzip"}}, kPlain},
      {{{"X-Accept-Encoding", "gzip"}, {"Content-Encoding", "gzip"}}, kPlain},
  };
  for (const auto& r : requests) {
    lan::Request request;
    for (const auto& [name, value] : r.headers) request.headers.emplace_back(name, value);
    // The message takes the first header's value, so each request in the table needs at least one
    // header.
    EXPECT_EQ(lan::accepted_coding(request), r.coding) << r.headers.front().second;
  }
}

TEST(LanEmbeddedFiles, EitherFormCarriesItsCodingVaryAndCacheLifetime) {
  FakeAssets assets;
  assets.files["index.html"] = {"<html>app</html>", "text/html; charset=utf-8"};
  assets.files["assets/index-CmEjksQ_.js"] = {"js()", "text/javascript; charset=utf-8"};
  assets.files["assets/logo-AbCdEf09.png"] = {"png", "image/png"};
  assets.without_gzip = {"assets/logo-AbCdEf09.png"};
  const lan::AssetLookup lookup = assets.lookup();
  // A typed empty optional for the table below, meaning that no Content-Encoding header may be
  // sent.
  const std::optional<std::string> none;
  const struct {
    const char* target;
    lan::ContentCoding accepted;
    const char* body;
    std::string_view cache;
    std::optional<std::string> encoding;
  } cases[] = {
      {"/assets/index-CmEjksQ_.js", lan::ContentCoding::Brotli, "br:js()", kYear, "br"},
      {"/assets/index-CmEjksQ_.js", lan::ContentCoding::Identity, "js()", kYear, none},
      {"/", lan::ContentCoding::Brotli, "br:<html>app</html>", "no-cache", "br"},
      {"/index.html", lan::ContentCoding::Identity, "<html>app</html>", "no-cache", none},
      // A content-named path that the table lacks is the index page, and cached as one.
      {"/assets/index-AAAAAAAA.js", lan::ContentCoding::Brotli, "br:<html>app</html>", "no-cache",
       "br"},
      {"/qr/T1", lan::ContentCoding::Identity, "<html>app</html>", "no-cache", none},
      // The gzip form, where the file has one, with the same lifetime.
      {"/assets/index-CmEjksQ_.js", lan::ContentCoding::Gzip, "gz:js()", kYear, "gzip"},
      {"/", lan::ContentCoding::Gzip, "gz:<html>app</html>", "no-cache", "gzip"},
      {"/qr/T1", lan::ContentCoding::Gzip, "gz:<html>app</html>", "no-cache", "gzip"},
      {"/assets/index-AAAAAAAA.js", lan::ContentCoding::Gzip, "gz:<html>app</html>", "no-cache",
       "gzip"},
      // A file without a gzip form goes out plain to a gzip client, still varying.
      {"/assets/logo-AbCdEf09.png", lan::ContentCoding::Gzip, "png", kYear, none},
      {"/assets/logo-AbCdEf09.png", lan::ContentCoding::Brotli, "br:png", kYear, "br"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(static_cast<int>(c.accepted)));
    // The accepted coding is handed over directly, so this test does not depend on how
    // Accept-Encoding is parsed.
    const lan::Response answer =
        lan::handle_static_file(std::nullopt, lookup, c.target, c.accepted);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(header_of(answer, "Cache-Control"), std::string(c.cache));
    // Expected on the plain form too: without it a shared cache could store one form and hand it
    // to a client that asked for another.
    EXPECT_EQ(header_of(answer, "Vary"), "Accept-Encoding");
    // Compares two optionals, so a plain answer that carries the header fails just as a coded one
    // without it does.
    EXPECT_EQ(header_of(answer, "Content-Encoding"), c.encoding);
  }
}

// The line break in the type would end the Content-Type header and start a Set-Cookie header of
// its own. The answer is an empty 500, and none of the file's body is sent.
TEST(LanEmbeddedFiles, AContentTypeThatCannotBeAHeaderGives500) {
  FakeAssets assets;
  assets.files["index.html"] = {"x", "text/html\r\nSet-Cookie: a=b"};
  const lan::Response answer = lan::handle_static_file(std::nullopt, assets.lookup(), "/");
  EXPECT_EQ(answer.status, 500);
  EXPECT_TRUE(answer.body.empty());
}

// Lays out a web folder called dist inside the temporary folder, with a secret file next to it.
// Tests that expect the index page can thus tell it from a file read outside the web folder.
class LanWebFolderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    folder_ = dir() / "dist";
    write_file(folder_ / "index.html", "<html>index</html>");
    write_file(folder_ / "assets" / "app.js", "app()");
    write_file(folder_ / "a.JS", "upper()");
    write_file(dir() / "secret.txt", "secret");
    // The link's own path lies inside the web folder and only its target is outside, so a check of
    // the path's text alone would let it through.
    std::filesystem::create_symlink(dir() / "secret.txt", folder_ / "link.txt");
  }
  // Without a second argument the lookup is empty, so the request goes straight to the folder on
  // disk.
  lan::Response get(std::string_view target, const lan::AssetLookup& assets = {}) {
    return lan::handle_static_file(folder_, assets, target);
  }
  std::filesystem::path folder_;
};

TEST_F(LanWebFolderTest, ServesItsFilesWithTheirContentTypes) {
  const lan::Response script = get("/assets/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "app()");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");

  // The file is found under its exact name, but its upper-case extension is not a known one, so it
  // goes out as plain bytes.
  const lan::Response upper = get("/a.JS");
  EXPECT_EQ(upper.body, "upper()");
  EXPECT_EQ(upper.content_type, "application/octet-stream");

  EXPECT_EQ(get("/").body, get("/index.html").body);
}

TEST_F(LanWebFolderTest, FilesOnDiskGoOutAsTheyAreWithTheirCacheLifetime) {
  write_file(folder_ / "assets" / "index-CmEjksQ_.js", "hashed()");
  const struct {
    const char* target;
    const char* body;
    std::string_view cache;
  } cases[] = {
      {"/assets/index-CmEjksQ_.js", "hashed()", kYear},
      {"/assets/../assets/index-CmEjksQ_.js", "hashed()", kYear},
      {"/assets/app.js", "app()", "no-cache"},
      {"/", "<html>index</html>", "no-cache"},
      {"/assets/index-AAAAAAAA.js", "<html>index</html>", "no-cache"},
  };
  for (const auto& c : cases) {
    // Both codings are offered to show that neither changes what is sent from disk.
    for (const auto accepted : {lan::ContentCoding::Brotli, lan::ContentCoding::Gzip}) {
      SCOPED_TRACE(std::string(c.target) + " " + std::to_string(static_cast<int>(accepted)));
      const lan::Response answer = lan::handle_static_file(folder_, {}, c.target, accepted);
      EXPECT_EQ(answer.body, c.body);
      EXPECT_EQ(header_of(answer, "Cache-Control"), std::string(c.cache));
      EXPECT_FALSE(header_of(answer, "Content-Encoding").has_value());
      // The bytes are the same whatever the client accepts, so there is nothing for a cache to
      // vary on.
      EXPECT_FALSE(header_of(answer, "Vary").has_value());
    }
  }
}

// The lookup exists here but finds neither the path nor index.html, and only then is the disk
// tried. With an embedded index page, a missing script would be answered by that page and the
// folder never reached.
TEST_F(LanWebFolderTest, UsedWhenTheEmbeddedFilesHaveNotEvenTheIndex) {
  FakeAssets empty;
  EXPECT_EQ(get("/assets/app.js", empty.lookup()).body, "app()");
}

TEST_F(LanWebFolderTest, NoPathReadsOutsideTheFolder) {
  // Climbs out of the folder in plain, percent-encoded and mixed spelling, then the link, a
  // folder, missing names, and a file used as if it were a folder.
  for (const char* target :
       {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt",
        "/assets%2f..%2f..%2fsecret.txt", "/%2E%2E%2Fsecret.txt", "/link.txt", "/assets",
        "/missing.js", "/kiosk/abc", "/assets/app.js/.."}) {
    const lan::Response answer = get(target);
    // A refused path looks just like a missing one: status 200 with the index page, so the answer
    // does not reveal whether the file outside exists.
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_EQ(answer.body, "<html>index</html>") << target;
    EXPECT_EQ(answer.content_type, "text/html; charset=utf-8") << target;
  }
}

TEST_F(LanWebFolderTest, GuardAcceptsOnlyRegularFilesInsideByWholeComponents) {
  // A sibling folder whose name merely begins with the web folder's name is outside it.
  write_file(dir() / "dist-other" / "x.js", "other");
  // As text, the path of dist-other begins with the path of dist; only a comparison by whole path
  // components keeps the two apart.
  EXPECT_FALSE(lan::guard_static_path(folder_, folder_ / "../dist-other/x.js"));
  EXPECT_FALSE(lan::guard_static_path(folder_, folder_ / "assets"));
  EXPECT_FALSE(lan::guard_static_path(folder_, folder_ / "nothing"));
  // The file itself exists, but a root folder that does not exist contains nothing, so the guard
  // refuses.
  EXPECT_FALSE(lan::guard_static_path(dir() / "no-folder", folder_ / "index.html"));
  // Root and file are both given in unclean form. The guard resolves the two before comparing them
  // and returns the canonical path rather than the one it was given.
  EXPECT_EQ(lan::guard_static_path(folder_ / "assets" / "..", folder_ / "assets/./app.js"),
            std::filesystem::canonical(folder_ / "assets" / "app.js"));
}

TEST_F(LanWebFolderTest, AFolderWithoutIndexAnswers404) {
  // Takes away the page that other missing paths fall back to. With a folder given but no index in
  // it the answer is an empty 404, unlike the plain text sent when there is no folder at all.
  std::filesystem::remove(folder_ / "index.html");
  const lan::Response answer = get("/missing");
  EXPECT_EQ(answer.status, 404);
  EXPECT_TRUE(answer.body.empty());
}

TEST(LanNoInterface, PlainTextWhenThereAreNoFiles) {
  // Neither a folder nor a lookup is given, so even the root path has only the fixed text left,
  // still with status 200.
  const lan::Response answer = lan::handle_static_file(std::nullopt, {}, "/");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(answer.body, "Zelvorin LAN açık. Arayüz için dist klasörü gerekli.");
}

using LanDistFolderTest = TempDirTest;

// Candidates are tried in the order given, and one counts only if its index.html is a regular
// file: missing does not exist, a is empty, and d has a folder by that name. Both b and c would
// do, so b shows that the order decides.
TEST_F(LanDistFolderTest, FirstCandidateWithAnIndexFileWinsUnchanged) {
  write_file(dir() / "b" / "index.html", "b");
  write_file(dir() / "c" / "index.html", "c");
  std::filesystem::create_directories(dir() / "a");
  std::filesystem::create_directories(dir() / "d" / "index.html");  // a folder, not a file
  // Path equality compares component by component, so a/../b is not equal to b. Expecting this
  // spelling proves that the winner is returned as it was passed in, not normalised.
  const std::filesystem::path b_unclean = dir() / "a" / ".." / "b";
  EXPECT_EQ(
      lan::pick_dist_folder({dir() / "missing", dir() / "a", dir() / "d", b_unclean, dir() / "c"}),
      b_unclean);
  EXPECT_FALSE(lan::pick_dist_folder({dir() / "a", dir() / "d"}));
  // An empty list is allowed and gives no folder, the same as a list where no candidate qualifies.
  EXPECT_FALSE(lan::pick_dist_folder({}));
}

TEST_F(LanDistFolderTest, EnvironmentFolderComesFirst) {
  write_file(dir() / "env" / "index.html", "env");
  write_file(dir() / "resource" / "dist" / "index.html", "resource");
  ::setenv("ZELVORIN_DIST", (dir() / "env").c_str(), 1);
  // Both places hold an index file, so only the order can decide between them. The check does not
  // stop the test on failure, so the variable, which belongs to the whole process, is still
  // removed afterwards and does not leak into later tests.
  EXPECT_EQ(lan::locate_dist_folder(dir() / "resource"), dir() / "env");
  ::unsetenv("ZELVORIN_DIST");
}

}  // namespace
}  // namespace zelvorin::testing
