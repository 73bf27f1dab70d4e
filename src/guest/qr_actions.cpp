/*
 * Binds the four action names to handlers; qr_tables is not read-only because listing inserts
 * missing tokens.
 */
#include "guest/qr_actions.hpp"

#include "guest/qr.hpp"
#include "guest/requests.hpp"

namespace zelvorin::qr {

void register_actions(modules::ActionTable& table) {
  table.add("qr_tables", qr_tables);
  table.add("renew_qr", renew_qr);
  table.add_read_only("qr_requests", qr_requests);
  table.add("answer_qr", answer_qr);
}

}  // namespace zelvorin::qr
