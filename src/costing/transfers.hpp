#pragma once
// Stock transfers between branches. Branches run separate installations and exchange stock only
// through the sub-folder "aktarim" of the shared branch folder: the sender takes the goods out of
// its stock and leaves one file per transfer there, addressed to the receiving branch by name; the
// receiver lists the files addressed to it and accepts one, which puts the goods into its stock.
// Items travel by name and unit, never by id.
//
// A transfer file must never exist without the sender's OUT moves behind it, or the receiver could
// make stock from nothing. So the sender writes the file first into a hidden folder of its own in
// the shared folder (".zelvorin-" + its slug), commits, and only then renames the file into
// "aktarim". A file left in that folder by a crash or a failed commit is settled at the next start
// and before each send: renamed into place when its id has its OUT row, removed otherwise unless it
// names another sender or cannot be read whole: another branch whose name gives the same slug
// shares the folder and settles its own files. Only this branch's own folder is ever cleaned.
//
// Files of "aktarim" come from other machines: they are read with a size limit and a nesting
// limit, and a file over either counts as one that cannot be read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions.hpp"
#include "core/connection.hpp"
#include "core/database.hpp"

namespace zelvorin::stockplan {

inline constexpr std::string_view kTransferFolderName = "aktarim";
inline constexpr std::string_view kStagingPrefix = ".zelvorin-";
// The largest transfer file read; 100 lines of long names stay far below it.
inline constexpr std::size_t kMaxTransferFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxTransferLines = 100;
inline constexpr std::int64_t kMaxTransferQty = 1'000'000'000;
inline constexpr std::size_t kBranchNameChars = 40;
inline constexpr std::size_t kTransferNoteChars = 120;
inline constexpr std::size_t kTransferIdChars = 40;
inline constexpr std::string_view kReasonTransfer = "AKTARIM";

inline constexpr std::string_view kChooseTransferFolder =
    "önce Ayarlar'dan şube adı ve ortak klasörü seç";
inline constexpr std::string_view kTransferFolderFailed = "aktarım klasörü açılamadı";
inline constexpr std::string_view kTransferFolderUnreadable = "aktarım klasörü okunamadı";
inline constexpr std::string_view kTransferNotFound = "aktarım bulunamadı";
inline constexpr std::string_view kTransferNotForUs = "aktarım bu şubeye değil";
inline constexpr std::string_view kTransferAccepted = "aktarım zaten kabul edildi";
inline constexpr std::string_view kTransferToSelf = "şube kendisine aktarım yapamaz";
inline constexpr std::string_view kTransferLineCount = "aktarımda 1 ile 100 arası kalem olmalı";
inline constexpr std::string_view kTransferSendQty = "aktarım miktarı en az 1 olmalı";
inline constexpr std::string_view kTransferAcceptQty = "aktarım miktarı geçersiz";
inline constexpr std::string_view kNotTracked = " stok takibinde değil";

struct TransferFolder {
  std::filesystem::path folder;  // branch_folder / "aktarim", created when missing
  std::string me;                // branch_name
};

// The transfer folder and this branch's name; "önce Ayarlar'dan şube adı ve ortak klasörü seç"
// without both settings or without the shared folder, "aktarım klasörü açılamadı" when "aktarim"
// cannot be created.
TransferFolder transfer_folder(db::Connection& connection);

// Above 0 when the transfer of that id was accepted here before (it has its IN row).
std::int64_t transfer_already_received(db::Connection& connection, std::string_view transfer_id);

// The local product (unit "adet", stock tracked, same name) or active ingredient (same name and
// unit) of a transfer line, the first the query yields; none without a match.
std::optional<std::int64_t> match_transfer_line(db::Connection& connection,
                                                const nlohmann::json& line);

// Action `send_transfer` (locks the handle itself: the file is renamed into place after the
// commit). Payload `to_branch`, `lines` [{item_kind, item_id, qty}], `note`; answers {"id"}.
nlohmann::json send_transfer(db::Database& database, const modules::ActionContext& ctx);
// Action `transfers`: {"ready": false}, or {"ready": true, me, incoming, history, branches}.
nlohmann::json transfers(db::Connection& connection, const modules::ActionContext& ctx);
// Action `accept_transfer`: payload `id`; answers {"ok": true}.
nlohmann::json accept_transfer(db::Connection& connection, const modules::ActionContext& ctx);

// Settles the files that sends of this branch left in its own hidden folder: renamed into
// "aktarim" when their id has its OUT row, removed otherwise unless they may be another sender's.
// Nothing when the branch is not set up. Called at start; a failure is the caller's to report.
void settle_pending_transfers(db::Database& database);

// A seam for tests: called by send_transfer after the commit and before the file is renamed into
// place. A throw there stands for the program dying at that moment: the send then fails with what
// was thrown and leaves the file where a crash would. The program installs none.
void set_after_commit_fault(std::function<void()> fault);

// Adds `send_transfer`, `transfers` and `accept_transfer`.
void register_transfer_actions(modules::ActionTable& table);

}  // namespace zelvorin::stockplan
