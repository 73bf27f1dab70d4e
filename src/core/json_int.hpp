#pragma once
// The one rule for reading an integer out of a JSON value, shared by every reader of commands,
// module payloads, results and audit details: a number written without fraction or exponent that
// fits a signed 64-bit integer. The parser keeps such numbers as integers and everything else as
// floating point; unsigned ones above the signed range do not fit. Pure; any thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace zelvorin::db {

std::optional<std::int64_t> json_int64(const nlohmann::json& value);

}  // namespace zelvorin::db
