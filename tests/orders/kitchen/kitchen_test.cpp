// Sending lines to the kitchen and the life of kitchen tickets: which tickets a send makes and in
// what order, how set menus split over their stations, the labels that tell a station where an
// order goes, and relabelling, moving, voiding and finishing tickets. Orders and lines come from
// the scenario kit, through the order screen's own operations.

#include "orders/kitchen/kitchen.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/transaction.hpp"
#include "orders/kitchen/kitchen_send.hpp"
#include "support/test_support.hpp"

namespace zelvorin {
namespace {

// Pins the whole suite to one fixed moment, so the times stored on tickets and audit records can
// be compared exactly. A test either sends real order lines and inspects the tickets that come
// out, or writes tickets directly with a label, course and time of its choosing and then runs one
// ticket operation on them. Either way the result is read back from the database, mostly through
// kitchen::load_ticket. Refusals are checked by error kind and message, and usually also by
// showing that rows and counts stayed as they were.
constexpr std::int64_t kNow = 1'750'000'000;

class KitchenTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Set after the base set-up, so each test starts at kNow. Tests that need a later moment move
    // the clock themselves once their rows are in place.
    db::set_clock_unix_seconds(kNow);
  }

  // A line added as the order screen adds it, put into its course when it has one.
  std::int64_t line(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity,
                    std::int64_t course = 0, std::optional<std::string> note = std::nullopt,
                    std::vector<testing::ModifierId> modifiers = {}) {
    const std::int64_t id = cafe().add(order_id, {product_id, quantity, note, modifiers});
    // Course 0 stands for no course, so the second step is skipped. A line with a course is first
    // added without one, which matters when the order already holds an equal plain line that the
    // add could grow.
    if (course != 0) cafe().set_course(id, course);
    return id;
  }
  // A line already sent, of a product that prints nowhere, so that its send made no ticket of its
  // own beside the ones a test makes by hand.
  std::int64_t sent_line(std::int64_t order_id) {
    const std::int64_t id =
        cafe().add(order_id, cafe().product_at(db::PrinterTarget::None, "Servis"));
    // This sends every pending line of the order, not just the new one, so call it before adding
    // lines that should stay pending.
    cafe().send(order_id);
    return id;
  }
  // A dine-in order on no table or on a table that is gone: no operation opens one, so it is
  // written by hand.
  std::int64_t tableless_dine_in(std::optional<std::int64_t> table_id) {
    // An empty table_id is stored as NULL. An id with no table behind it gets past the foreign key
    // only while enforcement is off, so the caller has to switch that off around the call.
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type)\n"
        "VALUES (?1, 'OPEN', 0, 0, ?2, 'DINE_IN')",
        table_id, kNow);
    // Read straight after the insert, because the next insert on this connection would replace the
    // value.
    return conn().last_insert_rowid();
  }
  // A takeaway order whose stored label is exactly the one given (blank, padded or none), as an
  // older program or an import may have left it: the opening operation trims and fills labels.
  std::int64_t takeaway_labelled(std::optional<std::string> customer_label) {
    conn().execute(
        "INSERT INTO orders (table_id, status, total_kurus, paid_kurus, created_at, order_type,\n"
        "  customer_label)\n"
        "VALUES (NULL, 'OPEN', 0, 0, ?1, 'TAKEAWAY', ?2)",
        kNow, customer_label);
    return conn().last_insert_rowid();
  }
  std::int64_t count(const char* sql) { return conn().query_int64(sql); }
  std::vector<db::KitchenTicket> tickets_of(std::int64_t order_id) {
    std::vector<db::KitchenTicket> tickets;
    std::vector<std::int64_t> ids;
    // The ids are collected before any ticket is loaded, so load_ticket's own queries do not run
    // inside this open row loop. Ordering by id gives the tickets in the order they were created,
    // and the tests index the result on that basis.
    conn().for_each_row(
        "SELECT id FROM kitchen_tickets WHERE order_id = ?1 ORDER BY id",
        [&](const db::Statement& row) { ids.push_back(row.int64(0)); }, order_id);
    for (std::int64_t id : ids) tickets.push_back(kitchen::load_ticket(conn(), id));
    return tickets;
  }
  std::int64_t course_of(std::int64_t ticket_id) {
    return conn().query_int64("SELECT course FROM kitchen_tickets WHERE id = ?1", ticket_id);
  }
  // Writes a ticket without going through a send, so the order's lines keep their status. Label
  // and course are passed separately and may disagree, which the relabelling test uses. One order
  // line may also stand on several tickets made this way.
  std::int64_t ticket(std::int64_t order_id, db::PrinterTarget station, std::string_view label,
                      std::int64_t course, std::int64_t created_at,
                      std::vector<std::int64_t> item_ids) {
    std::vector<kitchen::NewTicketLine> lines;
    for (std::int64_t item_id : item_ids) {
      lines.push_back({"Ürün " + std::to_string(item_id), "", std::nullopt, item_id, 1, station});
    }
    return kitchen::create_ticket(conn(), order_id, station, label, course, created_at, lines);
  }
};

// Holds what differs from line to line. The ticket id and the open status are the same for a whole
// fresh ticket, so expect_lines checks those itself.
struct ExpectedLine {
  std::string product_name;
  std::int64_t quantity;
  std::string modifiers_text;
  std::optional<std::string> note;
  std::int64_t order_item_id;
};

void expect_lines(const db::KitchenTicket& ticket, const std::vector<ExpectedLine>& expected) {
  // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
  // helper, so the calling test carries on with its next check.
  ASSERT_EQ(ticket.items.size(), expected.size()) << "ticket " << ticket.id;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("ticket " + std::to_string(ticket.id) + " line " + std::to_string(i));
    const db::KitchenTicketItem& item = ticket.items[i];
    EXPECT_EQ(item.product_name, expected[i].product_name);
    EXPECT_EQ(item.quantity, expected[i].quantity);
    EXPECT_EQ(item.modifiers_text, expected[i].modifiers_text);
    EXPECT_EQ(item.note, expected[i].note);
    EXPECT_EQ(item.order_item_id, expected[i].order_item_id);
    EXPECT_EQ(item.ticket_id, ticket.id);
    EXPECT_EQ(item.status, db::TicketLineStatus::Open);
  }
}

TEST_F(KitchenTest, SendMakesOneTicketPerCourseAndStationBarFirstAndMarksEveryLineSent) {
  const std::int64_t order = cafe().table_order(cafe().table("Bahçe", "Masa 4"));
  const std::int64_t napkin = cafe().product_at(db::PrinterTarget::None, "Peçete");
  // A line sent before: its ticket is the one already there, and the send leaves it alone.
  line(order, cafe().seeded_product("Ayran"), 1);
  // This first send gives the Ayran its own ticket and audit record. The count taken next is the
  // point where the second send's tickets begin, and it is why two KITCHEN_SENT records are
  // expected at the end.
  cafe().send(order);
  const std::size_t tickets_before = tickets_of(order).size();
  // Added out of course order: the send orders by course, then by line id.
  const std::int64_t main_dish = line(order, cafe().seeded_product("Tavuklu Sandviç"), 1, 2);
  const std::int64_t latte =
      line(order, cafe().seeded_product("Latte"), 2, 0, "sıcak olsun",
           {cafe().seeded_modifier("Büyük Boy"), cafe().seeded_modifier("Yulaf Sütü")});
  const std::int64_t brownie = line(order, cafe().seeded_product("Brownie"), 1, 0);
  const std::int64_t napkins = line(order, napkin, 3, 0);
  const std::int64_t lemonade = line(order, cafe().seeded_product("Limonata"), 1, 2);
  const std::int64_t espresso = line(order, cafe().seeded_product("Espresso"), 1, 0);

  const db::OrderDetails details = ops::send_to_kitchen(conn(), order);

  for (const db::OrderItem& item : details.items) {
    EXPECT_EQ(item.status, db::ItemStatus::SentToKitchen) << item.product_name;
  }
  const std::vector<db::KitchenTicket> all_tickets = tickets_of(order);
  // Skips the tickets of the first send. This works because tickets_of sorts by id and new tickets
  // get higher ids.
  const std::vector<db::KitchenTicket> tickets(
      all_tickets.begin() + static_cast<std::ptrdiff_t>(tickets_before), all_tickets.end());
  ASSERT_EQ(tickets.size(), 4u);
  struct ExpectedTicket {
    db::PrinterTarget station;
    std::int64_t course;
    const char* label;
  };
  // In course 2 the sandwich for the kitchen was added before the lemonade for the bar, yet the
  // bar ticket is expected first. The station order is therefore fixed within a course and does
  // not follow the lines. Course 0 adds nothing to the label.
  const ExpectedTicket expected[] = {
      {db::PrinterTarget::Bar, 0, "Bahçe · Masa 4"},
      {db::PrinterTarget::Kitchen, 0, "Bahçe · Masa 4"},
      {db::PrinterTarget::Bar, 2, "Bahçe · Masa 4 · Ana yemek"},
      {db::PrinterTarget::Kitchen, 2, "Bahçe · Masa 4 · Ana yemek"},
  };
  for (std::size_t i = 0; i < tickets.size(); ++i) {
    SCOPED_TRACE("ticket " + std::to_string(i));
    EXPECT_EQ(tickets[i].printer_target, expected[i].station);
    EXPECT_EQ(course_of(tickets[i].id), expected[i].course);
    EXPECT_EQ(tickets[i].place_label, expected[i].label);
    EXPECT_EQ(tickets[i].status, db::TicketStatus::Open);
    EXPECT_EQ(tickets[i].created_at, kNow);
    EXPECT_EQ(tickets[i].done_at, std::nullopt);
  }
  // Latte and espresso share the ticket although the brownie and the napkins were added between
  // them. Lines for one station are gathered across the course and keep their id order.
  expect_lines(tickets[0], {{"Latte", 2, "Büyük Boy, Yulaf Sütü", "sıcak olsun", latte},
                            {"Espresso", 1, "", std::nullopt, espresso}});
  expect_lines(tickets[1], {{"Brownie", 1, "", std::nullopt, brownie}});
  expect_lines(tickets[2], {{"Limonata", 1, "", std::nullopt, lemonade}});
  expect_lines(tickets[3], {{"Tavuklu Sandviç", 1, "", std::nullopt, main_dish}});

  // The six ids run by course and then by line id: latte, brownie, napkins and espresso, then the
  // sandwich and the lemonade. The napkins count as sent although no ticket carries them.
  // nlohmann::json sorts object keys, so comparing the dump holds the stored text to that key
  // order and to compact spacing.
  const nlohmann::json audit_details = {
      {"count", 6},
      {"item_ids", {latte, brownie, napkins, espresso, main_dish, lemonade}},
      {"ticket_ids", {tickets[0].id, tickets[1].id, tickets[2].id, tickets[3].id}}};
  // The second send's record, after the first send's.
  auto audit = conn().prepare(
      "SELECT entity_type, entity_id, details, staff_id, approved_by_staff_id\n"
      "FROM audit_logs WHERE action = 'KITCHEN_SENT' ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(audit.step());
  EXPECT_EQ(audit.text(0), "order");
  EXPECT_EQ(audit.int64(1), order);
  EXPECT_EQ(audit.text(2), audit_details.dump());
  EXPECT_TRUE(audit.is_null(3));
  EXPECT_TRUE(audit.is_null(4));
  // One record per send, however many tickets the send made.
  EXPECT_EQ(cafe().audit_count("KITCHEN_SENT"), 2);
}

TEST_F(KitchenTest, SetMenuGoesOutAsItsPartsEachAtItsOwnStation) {
  const std::int64_t order = cafe().takeaway("Ayşe");
  // The set menu's own category prints nowhere: only its parts' categories decide.
  const testing::CategoryId menus = cafe().category("Menüler", db::PrinterTarget::None);
  const std::int64_t menu = cafe().product(menus, "Öğle Menüsü", 1000);
  const std::int64_t plain_menu = cafe().product(menus, "Kahvaltı Menüsü", 1000);
  const testing::ModifierId less_ice =
      cafe().modifier(cafe().modifier_group("Buz", {menus}), "Az Buzlu");
  const std::int64_t sandwich = cafe().seeded_product("Tavuklu Sandviç");
  const std::int64_t brownie = cafe().seeded_product("Brownie");
  const std::int64_t lemonade = cafe().seeded_product("Limonata");
  // The ordering check below needs this. If the sandwich had the lower id, the order in which the
  // parts are saved and the order of their product ids would no longer be told apart for these
  // two.
  ASSERT_LT(brownie, sandwich);
  // Saved out of product order: parts follow their product ids.
  cafe().set_menu(menu, {{sandwich, 2}, {lemonade, 1}, {brownie, 1}});
  cafe().set_menu(plain_menu, {{lemonade, 3}});

  // Two menus are ordered, so each part's count doubles: 2 × 2 sandwiches make 4, 2 × 1 lemonades
  // make 2 and 2 × 1 brownies make 2. The menu's note and modifier are repeated on every part,
  // since each station sees only its own ticket.
  const std::int64_t lunch = line(order, menu, 2, 0, "acısız", {less_ice});
  const std::int64_t breakfast = line(order, plain_menu, 1);

  ops::send_to_kitchen(conn(), order);

  const std::vector<db::KitchenTicket> tickets = tickets_of(order);
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(tickets[0].printer_target, db::PrinterTarget::Bar);
  EXPECT_EQ(tickets[0].place_label, "Ayşe");
  // The lemonades of the two menus stay separate lines, 2 and 3, and are not added up to 5. Each
  // ticket line points back to one order line, and its modifiers text starts with the name of the
  // menu it came from.
  expect_lines(tickets[0], {{"Limonata", 2, "Öğle Menüsü · Az Buzlu", "acısız", lunch},
                            {"Limonata", 3, "Kahvaltı Menüsü", std::nullopt, breakfast}});
  EXPECT_EQ(tickets[1].printer_target, db::PrinterTarget::Kitchen);
  expect_lines(tickets[1], {{"Brownie", 2, "Öğle Menüsü · Az Buzlu", "acısız", lunch},
                            {"Tavuklu Sandviç", 4, "Öğle Menüsü · Az Buzlu", "acısız", lunch}});
  EXPECT_EQ(cafe().line_status(lunch), "SENT_TO_KITCHEN");
  EXPECT_EQ(cafe().line_status(breakfast), "SENT_TO_KITCHEN");
}

TEST_F(KitchenTest, LinesOfStationNoneAreSentWithoutATicket) {
  const std::int64_t order = cafe().table_order(cafe().table("Salon", "Masa 1"));
  const std::int64_t napkin = cafe().product_at(db::PrinterTarget::None, "Peçete");
  // The starter line first, so that the plain one is a line of its own and does not grow it.
  const std::int64_t second = line(order, napkin, 2, 1);
  const std::int64_t first = line(order, napkin, 1);

  const db::OrderDetails details = ops::send_to_kitchen(conn(), order);

  ASSERT_EQ(details.items.size(), 2u);
  EXPECT_EQ(details.items[0].status, db::ItemStatus::SentToKitchen);
  EXPECT_EQ(details.items[1].status, db::ItemStatus::SentToKitchen);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_tickets"), 0);
  // The plain line has the higher id but comes first, because course 0 goes before course 1. The
  // empty list is spelled as json::array() because an empty braced list does not become an array
  // in nlohmann::json.
  const nlohmann::json audit_details = {
      {"count", 2}, {"item_ids", {first, second}}, {"ticket_ids", nlohmann::json::array()}};
  EXPECT_EQ(conn().query_text("SELECT details FROM audit_logs WHERE action = 'KITCHEN_SENT'"),
            audit_details.dump());
}

TEST_F(KitchenTest, OneCourseAtATimeLeavesTheOtherCoursesWaiting) {
  const std::int64_t order = cafe().table_order(cafe().table("Salon", "Masa 2"));
  const std::int64_t starter = line(order, cafe().seeded_product("Kruvasan"), 1, 1);
  const std::int64_t dessert = line(order, cafe().seeded_product("Cheesecake"), 1, 3);

  db::OrderDetails details = ops::send_pending_to_kitchen(conn(), order, 1);

  EXPECT_EQ(cafe().line_status(starter), "SENT_TO_KITCHEN");
  EXPECT_EQ(cafe().line_status(dessert), "PENDING");
  ASSERT_EQ(tickets_of(order).size(), 1u);
  EXPECT_EQ(tickets_of(order)[0].place_label, "Salon · Masa 2 · Başlangıç");
  EXPECT_EQ(details.order.id, order);

  // Course 2 has no lines while the dessert still waits in course 3. The refusal looks only at the
  // course asked for, and uses the same message as an order with nothing to send at all.
  EXPECT_DB_ERROR(ops::send_pending_to_kitchen(conn(), order, 2), ErrorKind::RuleRefused,
                  "gönderilecek ürün yok");
  EXPECT_EQ(cafe().line_status(dessert), "PENDING");
}

TEST_F(KitchenTest, SendRefusesAndWritesNothing) {
  const std::int64_t napkin = cafe().product_at(db::PrinterTarget::None, "Peçete");
  const std::int64_t latte = cafe().seeded_product("Latte");
  const std::int64_t empty = cafe().table_order(cafe().table("Salon", "Masa 3"));
  const std::int64_t already_sent = cafe().table_order(cafe().table("Salon", "Masa 4"));
  line(already_sent, latte, 1);
  cafe().send(already_sent);
  const std::int64_t closed = cafe().paid_order(cafe().table("Salon", "Masa 5"), {{latte}}).id;
  const std::int64_t cancelled = cafe().table_order(cafe().table("Salon", "Masa 6"));
  cafe().void_line(line(cancelled, latte, 1));
  cafe().cancel(cancelled);
  // The second part's pieces overflow after the first line was already marked and its ticket
  // lines built: the whole send must roll back. Adding such a line overflows already, so the
  // huge line and its part are written by hand.
  const std::int64_t overflowing = cafe().table_order(cafe().table("Salon", "Masa 7"));
  // Added before the huge line and in the same course, so the send reaches it first. Finding it
  // still pending at the end is what proves the rollback.
  const std::int64_t fine = line(overflowing, napkin, 1);
  const std::int64_t dev_menu = cafe().product_at(db::PrinterTarget::None, "Dev Menü");
  // The quantity is 2^62. Two pieces per menu make 2^63, one more than a signed 64-bit integer
  // holds, while the quantity alone still fits. The zero price keeps the line's amount at zero, so
  // only the count of pieces overflows.
  conn().execute(
      "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus,\n"
      "  status, created_at)\n"
      "VALUES (?1, ?2, 'Dev Menü', ?3, 0, 'PENDING', ?4)",
      overflowing, dev_menu, std::numeric_limits<std::int64_t>::max() / 2 + 1, kNow);
  const std::int64_t huge = conn().last_insert_rowid();
  conn().execute(
      "INSERT INTO order_item_components (order_item_id, product_id, product_name, qty)\n"
      "VALUES (?1, ?2, 'Latte', 2)",
      huge, latte);

  // Counted after all the orders are arranged, because arranging them already makes tickets and
  // audit records. From here on only refused sends run, so both counts must stay the same.
  const std::int64_t tickets_before = count("SELECT COUNT(*) FROM kitchen_tickets");
  const std::int64_t audits_before = count("SELECT COUNT(*) FROM audit_logs");
  struct Case {
    std::int64_t order_id;
    ErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {empty, ErrorKind::RuleRefused, "gönderilecek ürün yok"},
      {already_sent, ErrorKind::RuleRefused, "gönderilecek ürün yok"},
      {closed, ErrorKind::RuleRefused, "sipariş açık değil"},
      {cancelled, ErrorKind::RuleRefused, "sipariş açık değil"},
      {overflowing, ErrorKind::InvalidInput, "adet taştı"},
      {999999, ErrorKind::NotFound, "sipariş bulunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_DB_ERROR(ops::send_to_kitchen(conn(), c.order_id), c.kind, c.message);
    // A transaction left open by one refusal would carry over into the next case, so this is
    // checked after each one.
    EXPECT_FALSE(conn().in_transaction());
  }
  EXPECT_EQ(cafe().line_status(fine), "PENDING");
  EXPECT_EQ(cafe().line_status(huge), "PENDING");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_tickets"), tickets_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits_before);
}

TEST_F(KitchenTest, PlaceAndCourseLabels) {
  struct Case {
    std::int64_t order_id;
    const char* label;
  };
  // A stored takeaway label is tested for being blank but is not trimmed: " Ayşe " keeps its
  // spaces, while spaces around a tab count as blank and give "Gel-Al". A dine-in order with no
  // table falls back to "Masa".
  const Case places[] = {
      {cafe().table_order(cafe().table("Bahçe", "Masa 4")), "Bahçe · Masa 4"},
      {tableless_dine_in(std::nullopt), "Masa"},
      {cafe().takeaway("Gel-Al #7"), "Gel-Al #7"},
      {takeaway_labelled(" Ayşe "), " Ayşe "},
      {takeaway_labelled(" \t "), "Gel-Al"},
      {takeaway_labelled(""), "Gel-Al"},
      {takeaway_labelled(std::nullopt), "Gel-Al"},
  };
  for (const Case& c : places) {
    EXPECT_EQ(kitchen::place_label(conn(), c.order_id), c.label);
  }

  struct CourseCase {
    std::int64_t course;
    const char* label;
  };
  // Only courses 1 to 3 have a name to append. Any other number tried here, 4 and -1 included,
  // returns the place label unchanged and raises no error.
  const CourseCase courses[] = {
      {0, "Bahçe · Masa 4"},
      {1, "Bahçe · Masa 4 · Başlangıç"},
      {2, "Bahçe · Masa 4 · Ana yemek"},
      {3, "Bahçe · Masa 4 · Tatlı"},
      {4, "Bahçe · Masa 4"},
      {-1, "Bahçe · Masa 4"},
  };
  for (const CourseCase& c : courses) {
    EXPECT_EQ(kitchen::course_label("Bahçe · Masa 4", c.course), c.label) << c.course;
  }

  EXPECT_DB_ERROR(kitchen::place_label(conn(), 999999), ErrorKind::NotFound, "adisyon bulunamadı");
  conn().execute_script("PRAGMA foreign_keys = OFF");
  const std::int64_t lost_table = tableless_dine_in(424242);
  conn().execute_script("PRAGMA foreign_keys = ON");
  EXPECT_DB_ERROR(kitchen::place_label(conn(), lost_table), ErrorKind::NotFound, "masa bulunamadı");
}

TEST_F(KitchenTest, TransferAndMergeRelabelOnlyWaitingTickets) {
  const std::int64_t order = cafe().table_order(cafe().table("Bahçe", "Masa 4"));
  const std::int64_t item = sent_line(order);
  const std::int64_t at_once =
      ticket(order, db::PrinterTarget::Bar, "Bahçe · Masa 4", 0, kNow, {item});
  const std::int64_t dessert =
      ticket(order, db::PrinterTarget::Bar, "Bahçe · Masa 4 · Tatlı", 3, kNow, {item});
  const std::int64_t finished =
      ticket(order, db::PrinterTarget::Bar, "Bahçe · Masa 4", 0, kNow, {item});
  // Course 7 has no name and the label matches no place, so a rewritten label would show at once.
  // The ticket is open, so it must still move to another order, but relabelling has to leave its
  // text alone.
  const std::int64_t odd_course = ticket(order, db::PrinterTarget::Bar, "eski", 7, kNow, {item});
  kitchen::mark_ticket_done(conn(), finished);

  // The table is changed directly in the database, so any new label can come only from the relabel
  // call. That call reads the order's current table, so the update has to come first.
  conn().execute("UPDATE orders SET table_id = ?1 WHERE id = ?2", cafe().table("Bahçe", "Masa 5"),
                 order);
  kitchen::relabel_open_tickets(conn(), order);

  EXPECT_EQ(kitchen::load_ticket(conn(), at_once).place_label, "Bahçe · Masa 5");
  EXPECT_EQ(kitchen::load_ticket(conn(), dessert).place_label, "Bahçe · Masa 5 · Tatlı");
  EXPECT_EQ(kitchen::load_ticket(conn(), finished).place_label, "Bahçe · Masa 4");
  EXPECT_EQ(kitchen::load_ticket(conn(), odd_course).place_label, "eski");

  const std::int64_t target = cafe().table_order(cafe().table("Teras", "Masa 1"));
  // Moving changes the owning order and the label in one call. The dessert ticket gets the
  // target's place but keeps its course ending, while the finished ticket stays with the old order
  // under its old label.
  kitchen::move_open_tickets(conn(), order, target);

  EXPECT_EQ(kitchen::load_ticket(conn(), at_once).order_id, target);
  EXPECT_EQ(kitchen::load_ticket(conn(), at_once).place_label, "Teras · Masa 1");
  EXPECT_EQ(kitchen::load_ticket(conn(), dessert).place_label, "Teras · Masa 1 · Tatlı");
  EXPECT_EQ(kitchen::load_ticket(conn(), odd_course).order_id, target);
  EXPECT_EQ(kitchen::load_ticket(conn(), finished).order_id, order);
  EXPECT_EQ(kitchen::load_ticket(conn(), finished).place_label, "Bahçe · Masa 4");
}

TEST_F(KitchenTest, MarkTicketDoneFinishesOnceWithItsAuditRecord) {
  const std::int64_t order = cafe().table_order(cafe().table("Bahçe", "Masa 4"));
  const std::int64_t item = sent_line(order);
  const std::int64_t id =
      ticket(order, db::PrinterTarget::Kitchen, "Bahçe · Masa 4", 0, kNow - 60, {item});
  // The ticket was created at kNow - 60 and is finished at kNow + 90. With the two times apart,
  // done_at and the audit time can match only if they come from the clock at the moment of
  // finishing.
  db::set_clock_unix_seconds(kNow + 90);

  const db::KitchenTicket done = kitchen::mark_ticket_done(conn(), id);

  EXPECT_EQ(done.status, db::TicketStatus::Done);
  EXPECT_EQ(done.done_at, kNow + 90);
  EXPECT_EQ(done.items.size(), 1u);
  const auto expected_details = nlohmann::json{
      {"order_id", order}, {"place_label", "Bahçe · Masa 4"}, {"printer_target", "KITCHEN"}};
  auto audit = conn().prepare(
      "SELECT entity_type, entity_id, details, created_at, staff_id, approved_by_staff_id\n"
      "FROM audit_logs WHERE action = 'TICKET_DONE'");
  ASSERT_TRUE(audit.step());
  EXPECT_EQ(audit.text(0), "kitchen_ticket");
  EXPECT_EQ(audit.int64(1), id);
  EXPECT_EQ(audit.text(2), expected_details.dump());
  EXPECT_EQ(audit.int64(3), kNow + 90);
  EXPECT_TRUE(audit.is_null(4));
  EXPECT_TRUE(audit.is_null(5));
  EXPECT_FALSE(audit.step());

  // Finishing is not repeatable: a second call is refused rather than accepted silently, and the
  // count at the end shows that it adds no second audit record.
  EXPECT_DB_ERROR(kitchen::mark_ticket_done(conn(), id), ErrorKind::RuleRefused,
                  "fiş zaten kapalı");
  EXPECT_DB_ERROR(kitchen::mark_ticket_done(conn(), 999999), ErrorKind::NotFound, "fiş bulunamadı");
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'TICKET_DONE'"), 1);
}

TEST_F(KitchenTest, VoidingLinesFinishesATicketOnlyWhenNothingIsLeftOnIt) {
  const std::int64_t order = cafe().table_order(cafe().table("Salon", "Masa 1"));
  const std::int64_t box = cafe().product_at(db::PrinterTarget::None, "Menü Kutusu");
  // A set menu whose parts sit on both tickets.
  cafe().set_menu(box,
                  {{cafe().seeded_product("Limonata"), 1}, {cafe().seeded_product("Brownie"), 1}});
  const std::int64_t latte = line(order, cafe().seeded_product("Latte"), 1);
  const std::int64_t mocha = line(order, cafe().seeded_product("Mocha"), 1);
  const std::int64_t combo = line(order, box, 1);
  // An empty course sends the pending lines of every course. The espresso is added afterwards, so
  // it is still pending and stands on no ticket.
  ops::send_pending_to_kitchen(conn(), order, std::nullopt);
  const std::int64_t waiting = line(order, cafe().seeded_product("Espresso"), 1);
  const std::vector<db::KitchenTicket> sent = tickets_of(order);
  ASSERT_EQ(sent.size(), 2u);  // BAR: latte, mocha, lemonade; KITCHEN: brownie
  db::set_clock_unix_seconds(kNow + 30);

  // Voiding a line that is on no ticket is accepted and changes nothing, so a caller need not know
  // whether the line was ever sent.
  kitchen::void_ticket_lines(conn(), waiting);
  kitchen::void_ticket_lines(conn(), latte);
  db::KitchenTicket bar = kitchen::load_ticket(conn(), sent[0].id);
  EXPECT_EQ(bar.status, db::TicketStatus::Open);
  // A voided line stays on the ticket with its own status, so the count remains three and the
  // lines keep their positions.
  ASSERT_EQ(bar.items.size(), 3u);
  EXPECT_EQ(bar.items[0].status, db::TicketLineStatus::Void);
  EXPECT_EQ(bar.items[1].status, db::TicketLineStatus::Open);

  kitchen::void_ticket_lines(conn(), mocha);
  // Latte and mocha are void, but the set menu's lemonade is still open, and one open line keeps
  // the ticket open.
  EXPECT_EQ(kitchen::load_ticket(conn(), sent[0].id).status, db::TicketStatus::Open);

  // One order line can stand on several tickets. This single call voids the lemonade at the bar
  // and the brownie in the kitchen, each the last open line on its ticket, so both tickets finish.
  kitchen::void_ticket_lines(conn(), combo);
  bar = kitchen::load_ticket(conn(), sent[0].id);
  const db::KitchenTicket kitchen_ticket = kitchen::load_ticket(conn(), sent[1].id);
  EXPECT_EQ(bar.status, db::TicketStatus::Done);
  EXPECT_EQ(bar.done_at, kNow + 30);
  EXPECT_EQ(kitchen_ticket.status, db::TicketStatus::Done);
  EXPECT_EQ(kitchen_ticket.done_at, kNow + 30);
  // A ticket that runs empty through voids gets its done time but no TICKET_DONE record; that
  // record belongs to mark_ticket_done.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'TICKET_DONE'"), 0);
}

TEST_F(KitchenTest, OpenTicketsOfOneStationOrOfAllOldestFirst) {
  const std::int64_t order = cafe().table_order(cafe().table("Salon", "Masa 1"));
  const std::int64_t item = sent_line(order);
  // Ids and times disagree, so that the order by created_at shows.
  const std::int64_t late_kitchen =
      ticket(order, db::PrinterTarget::Kitchen, "Salon · Masa 1", 0, kNow - 10, {item});
  const std::int64_t early_bar =
      ticket(order, db::PrinterTarget::Bar, "Salon · Masa 1", 0, kNow - 50, {item});
  const std::int64_t early_kitchen =
      ticket(order, db::PrinterTarget::Kitchen, "Salon · Masa 1", 0, kNow - 50, {item});
  // The oldest ticket of all. It would head the kitchen list and the full list if finished tickets
  // were not left out.
  const std::int64_t done =
      ticket(order, db::PrinterTarget::Kitchen, "Salon · Masa 1", 0, kNow - 90, {item});
  kitchen::mark_ticket_done(conn(), done);

  auto ids = [&](std::optional<std::string_view> station) {
    std::vector<std::int64_t> out;
    for (const db::KitchenTicket& t : kitchen::get_open_kitchen_tickets(conn(), station)) {
      EXPECT_EQ(t.items.size(), 1u);
      out.push_back(t.id);
    }
    EXPECT_FALSE(conn().in_transaction());
    return out;
  };
  using Ids = std::vector<std::int64_t>;
  // Spaces around the station name are ignored. The later kitchen ticket has the lower id but
  // comes second, so created_at decides. The parentheses around Ids{...} keep the macro from
  // splitting the list at its commas.
  EXPECT_EQ(ids(" KITCHEN "), (Ids{early_kitchen, late_kitchen}));
  EXPECT_EQ(ids("BAR"), (Ids{early_bar}));
  // An empty or blank station means all stations, the same as no value. The two tickets from kNow
  // - 50 tie on time, and the bar ticket, which has the lower id, comes first.
  EXPECT_EQ(ids(""), (Ids{early_bar, early_kitchen, late_kitchen}));
  EXPECT_EQ(ids("  "), (Ids{early_bar, early_kitchen, late_kitchen}));
  EXPECT_EQ(ids(std::nullopt), (Ids{early_bar, early_kitchen, late_kitchen}));
  // NONE is a real station for products but cannot be asked for here, so it is bad input. The
  // lower-case name is refused differently: after trimming it matches no known spelling, because
  // case counts, and it is reported as an unknown value.
  EXPECT_DB_ERROR(kitchen::get_open_kitchen_tickets(conn(), "NONE"), ErrorKind::InvalidInput,
                  "fiş hedefi BAR veya KITCHEN olmalı");
  EXPECT_DB_ERROR(kitchen::get_open_kitchen_tickets(conn(), " kitchen"), ErrorKind::Database,
                  "bilinmeyen değer: kitchen");
}

TEST_F(KitchenTest, TheFirstLineInTicketOrderThatDoesNotReadDecidesTheSend) {
  // Ways a stored line can fail to become ticket lines; ?1 is the line's id.
  struct Damage {
    const char* name;
    const char* sql;
  };
  const Damage damages[] = {
      {"a station that is no spelling",
       "UPDATE categories SET printer_target = 'bar' WHERE id = (\n"
       "SELECT p.category_id FROM products AS p INNER JOIN order_items AS i\n"
       "ON i.product_id = p.id WHERE i.id = ?1)"},
      {"a quantity that is no integer", "UPDATE order_items SET quantity = 'x' WHERE id = ?1"},
      {"a modifier name stored as bytes",
       "INSERT INTO order_item_modifiers (order_item_id, modifier_id, modifier_name,\n"
       "price_delta_kurus) VALUES (?1, (SELECT MIN(id) FROM modifiers), X'00', 0)"},
      {"a set-menu part whose count is no integer",
       "INSERT INTO order_item_components (order_item_id, product_id, product_name, qty)\n"
       "VALUES (?1, (SELECT MIN(id) FROM products), 'Parça', 'x')"},
  };
  // The schema's own CHECKs would refuse some of these values; a damaged file need not have them.
  conn().execute_script("PRAGMA ignore_check_constraints = ON");
  int made = 0;
  // The counter gives each product a new name, so every call adds a line of its own. In the pairs
  // below the two lines also use different stations and hence different categories, so damaging
  // one line's category leaves the other's alone.
  const auto new_line = [&](std::int64_t order, db::PrinterTarget station, std::int64_t course) {
    return line(order, cafe().product_at(station, "Ürün " + std::to_string(++made)), 1, course);
  };
  for (const Damage& first : damages) {
    // The refusal of an order whose only line has this damage.
    const std::int64_t alone = tableless_dine_in(std::nullopt);
    conn().execute(first.sql, new_line(alone, db::PrinterTarget::Kitchen, 0));
    // The expected text is taken from a real refusal rather than written out, so the test holds
    // whatever the wording is. An empty text would mean that this damage did not stop the send,
    // and the pairs below would prove nothing.
    std::string expected;
    try {
      ops::send_to_kitchen(conn(), alone);
    } catch (const db::DbError& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty()) << first.name;

    for (const Damage& second : damages) {
      // Four kinds of damage make twelve ordered pairs. A kind is not paired with itself, since
      // both lines could then give the same message and the test could not tell which one decided.
      if (&first == &second) continue;
      SCOPED_TRACE(std::string(first.name) + " before " + second.name);
      const std::int64_t order = tableless_dine_in(std::nullopt);
      // The line added first goes out last: its course comes after the other line's. Both are
      // added before either is damaged, since adding reads the order's lines.
      const std::int64_t late = new_line(order, db::PrinterTarget::Bar, 2);
      const std::int64_t early = new_line(order, db::PrinterTarget::Kitchen, 0);
      // The late line is damaged first, so neither the order of adding nor the order of damaging
      // favours the early line. Only its course puts it first, and the refusal must carry its
      // message.
      conn().execute(second.sql, late);
      conn().execute(first.sql, early);
      const std::int64_t tickets_before = count("SELECT COUNT(*) FROM kitchen_tickets");
      EXPECT_DB_ERROR(ops::send_to_kitchen(conn(), order), ErrorKind::Database, expected);
      EXPECT_EQ(cafe().line_status(early), "PENDING");
      EXPECT_EQ(count("SELECT COUNT(*) FROM kitchen_tickets"), tickets_before);
    }
  }
}

}  // namespace
}  // namespace zelvorin
