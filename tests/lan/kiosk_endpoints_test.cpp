// The kiosk's basket route through the router on the LAN server's own handle: the body refusals
// that come before anything is looked at, the answer of the order body, the kitchen tickets
// printed after a successful basket (its note without control bytes), and an answer that no
// printer failure changes.

#include "lan/kiosk_endpoints.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "guest/qr.hpp"
#include "support/lan_test_support.hpp"
#include "support/print_listener.hpp"

namespace zelvorin::testing {
namespace {

// Posts kiosk baskets and guest ratings through the router, then checks the answer together with
// what is left behind: rows in the database and the bytes that reach a listener standing in for
// the printer. The fixture opens the kiosk with a fixed key, sets the clock and adds a kitchen
// product. A printing test then has to point the printers at its listener's port and turn the
// kitchen switch on before it posts, because the tickets go out as part of handling the basket.
// The last test uses a table's QR token instead of the kiosk key.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
// A fixed time for the café's clock, so that results do not depend on the day the tests run.
constexpr std::int64_t kNow = 1'749'988'800;

// Print data is binary, so the search runs over the raw bytes and is not ended early by a zero
// byte, as a C string search would be.
bool contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class KioskEndpointsTest : public LanTest {
 protected:
  void SetUp() override {
    LanTest::SetUp();
    cafe().at(kNow);
    settings::set_value(conn(), settings::kKiosk, "1");
    settings::set_value(conn(), settings::kKioskKey, kKey);
    // The price is in kuruş. A basket holds two of these, which gives the total of 12000 expected
    // later, and the kitchen target is what makes a basket produce a ticket.
    soup_ = cafe().product_at(db::PrinterTarget::Kitchen, "Mercimek", 6000);
  }
  // The defaults make a good request, so a test names only the part it wants to be wrong.
  static lan::Request basket_post(std::string body, std::string key = kKey,
                                  std::string content_type = "application/json") {
    lan::Request made = request("POST", "/api/kiosk/" + key, std::move(body));
    made.headers.emplace_back("Content-Type", std::move(content_type));
    return made;
  }
  // Building the body with the JSON library matters for notes with control bytes: dump writes them
  // as escapes, so the body stays valid JSON and the bytes reach the order.
  std::string basket(std::string_view note = "") const {
    return nlohmann::json{{"items", {{{"product_id", soup_}, {"quantity", 2}}}}, {"note", note}}
        .dump();
  }
  // There is no WHERE clause, so every printer row points at the same port and no ticket can go to
  // another address.
  void kitchen_printer_at(std::uint16_t port) {
    conn().execute("UPDATE printers SET host = '127.0.0.1', port = ?1, enabled = 1", port);
  }
  std::int64_t orders() { return conn().query_int64("SELECT COUNT(*) FROM orders"); }
  // Gives kind and outcome of each print job, such as KITCHEN:PRINTED, in the order the jobs were
  // created.
  std::vector<std::string> jobs() {
    std::vector<std::string> all;
    conn().for_each_row("SELECT kind || ':' || status FROM print_jobs ORDER BY id",
                        [&](const db::Statement& row) { all.push_back(row.text(0)); });
    return all;
  }

  std::int64_t soup_ = 0;
};

TEST_F(KioskEndpointsTest, BodyRefusalsComeBeforeTheKeyAndOtherMethodsAre405) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  struct Case {
    std::string content_type;
    std::string body;
    int status;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {"text/plain", basket(), 415, "Expected request with"},
      {"application/json", deep, 400, "Failed to parse the request body as JSON: nesting deeper"},
      {"application/json", "{\"items\": [", 400, "Failed to parse the request body as JSON"},
  };
  for (const Case& c : cases) {
    // Each body goes out with the right and with a wrong key and must get the same answer, which
    // shows that the body is judged before the key.
    for (const std::string& key : {std::string(kKey), std::string("yanlis")}) {
      const lan::Response answer = send(basket_post(c.body, key, c.content_type));
      EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 20);
      EXPECT_EQ(answer.content_type, lan::kPlainTextContentType);
      // Searching backwards from position 0 can match at the start only, so this is a prefix test.
      EXPECT_EQ(answer.body.rfind(c.starts, 0), 0u) << answer.body;
    }
  }
  // 128 levels are still a body, which the key then refuses.
  const lan::Response shallow =
      send(basket_post(std::string(128, '[') + std::string(128, ']'), "yanlis"));
  EXPECT_EQ(shallow.status, 400);
  EXPECT_EQ(body_of(shallow), nlohmann::json({{"error", "kiosk kapalı"}}));
  // Half of the refused bodies carried the right key, so this also covers baskets that a valid
  // kiosk sent.
  EXPECT_EQ(orders(), 0);
  EXPECT_EQ(send(request("DELETE", std::string("/api/kiosk/") + kKey)).status, 405);
  EXPECT_EQ(send(request("PUT", std::string("/api/kiosk/") + kKey)).status, 405);
}

TEST_F(KioskEndpointsTest, ASuccessfulBasketPrintsItsTicketsWithoutControlBytes) {
  testing::PrinterListener printer;
  ASSERT_TRUE(printer.valid());
  kitchen_printer_at(printer.port());
  settings::set_value(conn(), settings::kKioskSend, "1");

  const lan::Response answer = send(basket_post(basket(" sos\x1b@ yok\x1dV1 ")));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json body = body_of(answer);
  // The order's number is taken from the answer and put into the expected object, so the
  // comparison stays exact for the other fields and still fails on an extra one.
  const std::int64_t order_id = body.at("order_id").get<std::int64_t>();
  EXPECT_EQ(body,
            nlohmann::json(
                {{"call_no", 1}, {"order_id", order_id}, {"sent", true}, {"total_kurus", 12000}}));

  const auto job = printer.receive_job();
  // Stops here if no job arrived, because the checks below dereference it.
  ASSERT_TRUE(job);
  // The note as stored keeps its bytes; on paper ESC and GS are blanks, so neither starts a
  // printer command.
  EXPECT_EQ(conn().query_text("SELECT note FROM order_items WHERE order_id = ?1", order_id),
            "sos\x1b@ yok\x1dV1");
  // One blank for each control byte: the ESC before @ and the GS before V1 are replaced, not
  // dropped. The outer blanks of the posted note are already gone in the stored text.
  EXPECT_TRUE(contains(*job, "sos @ yok V1"));
  EXPECT_FALSE(contains(*job, "sos\x1b"));
  EXPECT_FALSE(contains(*job, "yok\x1d"));
  EXPECT_TRUE(contains(*job, "Kiosk #1"));
  // No second connection is waiting, so the basket was printed once.
  EXPECT_FALSE(printer.has_waiting_connection());
  EXPECT_EQ(jobs(), (std::vector<std::string>{"KITCHEN:PRINTED"}));

  // A refused basket prints nothing.
  const lan::Response refused = send(basket_post("{\"items\": []}"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_of(refused),
            nlohmann::json({{"error", "sipariş 1 ile 30 kalem arasında olmalı"}}));
  EXPECT_FALSE(printer.has_waiting_connection());
  // Still the one job of the first basket: the refusal did not even record a ticket.
  EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(KioskEndpointsTest, AnUnreachablePrinterDoesNotChangeTheAnswer) {
  // Bound but not listening: every connect is refused.
  testing::PrinterListener dead({.listen = false});
  ASSERT_TRUE(dead.valid());
  kitchen_printer_at(dead.port());
  settings::set_value(conn(), settings::kKioskSend, "1");

  const lan::Response answer = send(basket_post(basket()));
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::int64_t order_id = body_of(answer).at("order_id").get<std::int64_t>();
  // The flag says that the order went to the kitchen, not that paper came out, so it stays true
  // while the job below is FAILED.
  EXPECT_EQ(body_of(answer).at("sent"), true);
  EXPECT_EQ(jobs(), (std::vector<std::string>{"KITCHEN:FAILED"}));
  // The order stays open and usable although its ticket was not printed.
  EXPECT_EQ(conn().query_text("SELECT status FROM orders WHERE id = ?1", order_id), "OPEN");

  // Each basket prints only its own order's tickets; the failed one waits for a reprint.
  const lan::Response second = send(basket_post(basket()));
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(jobs(), (std::vector<std::string>{"KITCHEN:FAILED", "KITCHEN:FAILED"}));

  // With the kitchen switch off nothing is sent and nothing is printed.
  settings::set_value(conn(), settings::kKioskSend, "0");
  const lan::Response unsent = send(basket_post(basket()));
  ASSERT_EQ(unsent.status, 200);
  EXPECT_EQ(body_of(unsent).at("sent"), false);
  // The count stays at the two failed jobs, so the unsent basket did not create one that waits.
  EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(KioskEndpointsTest, ARatingNeedsTheTokenAndTheSwitchAndIsRefusedWithoutAJsonBody) {
  std::string token;
  const std::int64_t table = cafe().seeded_table(0);
  // Looks up the seeded table's token in the list the staff side gets, so the ratings below use a
  // code the server itself knows.
  for (const nlohmann::json& row : qr::qr_tables(conn(), {cafe().admin.id, std::nullopt, {}})) {
    if (row.at("table_id") == table) token = row.at("token").get<std::string>();
  }
  // The menu is on and the rating switch is left alone, so the first refusal can be about that
  // switch.
  settings::set_value(conn(), settings::kQrMenu, "1");
  const auto rate = [&](const std::string& code, const std::string& body,
                        const std::string& content_type = "application/json") {
    lan::Request made = request("POST", "/api/qr/" + code + "/feedback", body);
    made.headers.emplace_back("Content-Type", content_type);
    return send(made);
  };
  // Counts the ratings of all tables, so one stored under the wrong table would show too.
  const auto stored = [&] { return conn().query_int64("SELECT COUNT(*) FROM feedback"); };

  // Switched off, with a good token and a good body: refused and not stored.
  lan::Response answer = rate(token, "{\"rating\": 5}");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "değerlendirme kapalı"}}));

  settings::set_value(conn(), settings::kFeedback, "1");
  // From here on the switch is on, and each request has one fault of its own: the content type,
  // the JSON, the code, then the rating.
  answer = rate(token, "{\"rating\": 5}", "text/plain");
  EXPECT_EQ(answer.status, 415);
  answer = rate(token, std::string(129, '{'));
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.content_type, lan::kPlainTextContentType);
  answer = rate("yok", "{\"rating\": 5}");
  EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "QR kod geçersiz"}}));
  // Lies between 1 and 5 but is not a whole number; it gets the range message and is not rounded.
  answer = rate(token, "{\"rating\": 4.5}");
  EXPECT_EQ(body_of(answer), nlohmann::json({{"error", "puan 1 ile 5 arasında olmalı"}}));
  EXPECT_EQ(stored(), 0);

  answer = rate(token, "{\"rating\": 5, \"comment\": \" harika \"}");
  EXPECT_EQ(answer.status, 200) << answer.body;
  // Compares the raw text, so the answer must hold this one field and no extra spacing.
  EXPECT_EQ(answer.body, "{\"ok\":true}");
  // Reads the row back as one string: the table found from the token, the rating, and the comment
  // without its outer blanks.
  EXPECT_EQ(conn().query_text("SELECT table_id || '/' || rating || '/' || comment FROM feedback"),
            std::to_string(table) + "/5/harika");
  EXPECT_EQ(send(request("GET", "/api/qr/" + token + "/feedback")).status, 405);
}

}  // namespace
}  // namespace zelvorin::testing
