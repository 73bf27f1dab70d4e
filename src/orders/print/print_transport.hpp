#pragma once
// The network side of printing: one delivery attempt of a byte stream to a printer's TCP port.
// A printer that is switched off, unplugged or unknown costs its caller one bounded wait and never
// a hang: resolving a host name, connecting and each blocked write are each bounded by
// kPrinterTimeout. Safe on any thread; it touches no database and holds no lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/records/print_stock_records.hpp"

namespace zelvorin::print {

inline constexpr std::chrono::milliseconds kPrinterTimeout{800};

inline constexpr std::string_view kUnresolved = "yazıcı adresi çözülemedi";
inline constexpr std::string_view kConnectFailed = "yazıcıya bağlanılamadı";
inline constexpr std::string_view kTimeoutNotSet = "yazıcı zaman aşımı ayarlanamadı";
inline constexpr std::string_view kSendFailed = "yazıcıya gönderilemedi";

// Sends the bytes to the printer's host and port and closes the connection; answers nothing on
// success and one of the four texts above on failure, without the system's detail. The host may
// be an IPv4 or IPv6 literal (an IPv6 one with or without brackets) or a name for the system's
// resolver; only the first resolved address is tried, once. Nothing is read from the printer.
//
// A literal is parsed on the spot and never waits. A name is looked up on a short-lived thread of
// its own, because the system resolver cannot be cancelled or bounded by its caller: the attempt
// waits for it at most kPrinterTimeout and then gives up, leaving the thread to finish by itself.
// At most a few such lookups may be outstanding at once; beyond that a name fails at once, so a
// dead name server under steady printing cannot pile up threads.
std::optional<std::string> send_to_printer(const db::Printer& printer,
                                           std::span<const std::uint8_t> bytes);

}  // namespace zelvorin::print
