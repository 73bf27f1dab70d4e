#pragma once
// The staff module actions of the QR tables: the token list and its renewal for the QR sheet, and
// the open guest requests with their answer for the request strip.

#include "core/actions.hpp"

namespace zelvorin::qr {

// Adds `qr_tables`, `renew_qr`, `qr_requests` and `answer_qr` to the table.
void register_actions(modules::ActionTable& table);

}  // namespace zelvorin::qr
