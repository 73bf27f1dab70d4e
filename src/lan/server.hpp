#pragma once
// Starting the LAN server: tablets, phones and displays on the café's network reach the same
// application and command table as the window. start_server runs on the main thread during
// start-up; the server then lives on its own thread ("zelvorin-lan") with its own database handle
// until the process ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/records/floor_records.hpp"
#include "lan/connection_table.hpp"

namespace zelvorin::lan {

// The content coding of a web file's bytes: as they are, one Brotli stream, or one gzip member.
enum class ContentCoding { Identity, Brotli, Gzip };

// A web file as a lookup answers it: its bytes in the coding named and its content type.
struct AssetFile {
  std::string bytes;
  std::string content_type;
  ContentCoding coding = ContentCoding::Identity;
};

// A web file by path (without a leading "/"), or nothing. `accepted` is the coding the client
// takes (Brotli or gzip): the lookup may then answer a stored form in it as it is, or the decoded
// bytes where it keeps no such form; with Identity it answers the decoded bytes. Called from any
// LAN thread.
using AssetLookup =
    std::function<std::optional<AssetFile>(std::string_view path, ContentCoding accepted)>;

// The address the listener binds: an IPv4 address text ("0.0.0.0") and a port (0: any free one).
struct BindAddress {
  std::string address = "0.0.0.0";
  std::uint16_t port = 8788;
};

// The nice value of the LAN server's threads (unless they start at a lower priority still), so
// that on a busy machine the till's own work comes first and the tablets' requests take the rest.
inline constexpr int kLanThreadNice = 5;

// The status of a LAN server that is not running, with the reason.
db::LanStatus make_disabled_status(std::string message);

// The web build's folder on disk, the first candidate that holds an index.html: ZELVORIN_DIST,
// dist and ../dist beside the current directory, then beside the executable, then the given
// folder's dist and the given folder itself.
std::optional<std::filesystem::path> locate_dist_folder(
    const std::optional<std::filesystem::path>& resource_folder);

// The first of the candidate folders that holds a regular file "index.html" directly inside,
// unchanged (not made canonical); nothing when none does.
std::optional<std::filesystem::path> pick_dist_folder(
    const std::vector<std::filesystem::path>& candidates);

// Opens the server's own database handle on the path, binds the listener and starts the server
// thread, with the shipped connection limits (the soft file limit is raised to the hard one
// first, and the connections may take all of it but a reserve). Answers the running status with the
// bound port and the URLs; throws db::DbError with the failure text ("LAN açılamadı: ...") when any
// step fails, leaving nothing running.
db::LanStatus start_server(const std::filesystem::path& database_path, const BindAddress& bind,
                           std::optional<std::filesystem::path> dist_folder, AssetLookup assets);

struct LanState;

// A started LAN server. start_server makes one and lets it run until the process ends; tests make
// their own with start() and stop it by destroying it. start() and the destructor run on the
// owner's thread; state() may be used from any thread while the server runs.
class LanServer {
 public:
  // The start steps of start_server, with the same failures (db::DbError with the text). Tests
  // give shorter connection limits.
  static std::unique_ptr<LanServer> start(const std::filesystem::path& database_path,
                                          const BindAddress& bind,
                                          std::optional<std::filesystem::path> dist_folder,
                                          AssetLookup assets, const ConnectionLimits& limits = {});
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;
  // Stops the server and waits for its threads, unless it was released.
  ~LanServer();

  const db::LanStatus& status() const;
  LanState& state();
  // The server's open connections, for tests that count them.
  const ConnectionTable& connections() const;

  // Lets the server thread run on by itself for the life of the process.
  void release();

  struct Runtime;

 private:
  LanServer(std::shared_ptr<Runtime> runtime, std::thread thread);
  std::shared_ptr<Runtime> runtime_;
  std::thread thread_;
};

}  // namespace zelvorin::lan
