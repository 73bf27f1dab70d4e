#include "guest/qr_actions.hpp"

#include "guest/qr.hpp"
#include "guest/requests.hpp"

namespace zelvorin::qr {

void register_actions(modules::ActionTable& table) {
  table.add("qr_tables", qr_tables, {{}, 0, "json[]"});
  // The waiter is refused before the table is read.
  table.add("renew_qr", renew_qr, {{modules::int_key("table_id")}, 0, "json[]"});
  table.add_read_only("qr_requests", qr_requests, {{}, {}, "json[]"});
  // An accepted order request answers the order; anything else null.
  table.add("answer_qr", answer_qr,
            {{modules::int_key("id"), modules::flag_key("accept")}, {}, "OrderResult | nothing"});
}

}  // namespace zelvorin::qr
