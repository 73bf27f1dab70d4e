// Enumeration spellings: one per value, byte for byte, and their refusals.

#include "core/enums.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

namespace zelvorin {
namespace {

using nlohmann::json;

// Reads each name into a value and spells that value again, so both directions are checked against
// the same literal. The names must be listed in enumerator order, because a name's place in the
// list is compared with the number of its value, starting at 0.
template <class E>
void expect_round_trip(std::initializer_list<const char*> names) {
  int position = 0;
  for (const char* name : names) {
    const E value = db::parse_stored<E>(name);
    EXPECT_EQ(static_cast<int>(value), position++) << name;
    EXPECT_EQ(db::spelling(value), name);
  }
  // The loop sees just the names passed in; comparing the sizes catches a spelling that exists in
  // the table but is absent from the list.
  EXPECT_EQ(db::EnumSpellings<E>::names.size(), names.size());
}

TEST(Enums, EverySpellingReadsBackToItsValueInDeclaredOrder) {
  expect_round_trip<db::ItemStatus>({"PENDING", "SENT_TO_KITCHEN", "VOID"});
  expect_round_trip<db::OrderStatus>({"OPEN", "CLOSED", "CANCELLED"});
  expect_round_trip<db::OrderType>({"DINE_IN", "TAKEAWAY"});
  expect_round_trip<db::TableStatus>({"EMPTY", "OCCUPIED", "BILL_REQUESTED"});
  expect_round_trip<db::PaymentMethod>(
      {"CASH", "CARD", "MEAL_CARD", "ACCOUNT", "GIFT_CARD", "ONLINE"});
  expect_round_trip<db::PrinterTarget>({"BAR", "KITCHEN", "NONE"});
  expect_round_trip<db::StaffRole>({"ADMIN", "CASHIER", "WAITER"});
  expect_round_trip<db::TicketStatus>({"OPEN", "DONE"});
  expect_round_trip<db::TicketLineStatus>({"OPEN", "VOID"});
  expect_round_trip<db::CashSessionStatus>({"OPEN", "CLOSED"});
}

TEST(Enums, StoredTextIsNeitherFoldedNorTrimmed) {
  // A bad stored value is reported as a Database failure with the text appended unchanged, so the
  // spaces of " CASH" stay visible in the message.
  for (const char* stored : {"cash", " CASH", "CASH ", "Cash", "", "NAKIT"}) {
    EXPECT_DB_ERROR(db::parse_payment_method(stored), ErrorKind::Database,
                    std::string("bilinmeyen değer: ") + stored);
  }
  EXPECT_DB_ERROR(db::parse_staff_role("admin"), ErrorKind::Database, "bilinmeyen değer: admin");
  EXPECT_DB_ERROR(db::parse_printer_target("RECEIPT"), ErrorKind::Database,
                  "bilinmeyen değer: RECEIPT");
  // The from_name lookups answer an empty optional for an unknown name where the parse functions
  // throw.
  EXPECT_EQ(db::printer_target_from_name("NONE"), db::PrinterTarget::None);
  EXPECT_EQ(db::staff_role_from_name("WAITERS"), std::nullopt);
}

TEST(Enums, DesktopArgumentsNeedAStringSpelling) {
  EXPECT_EQ(db::payment_method_from_json(json("MEAL_CARD"), "add_payment"),
            db::PaymentMethod::MealCard);
  // The caller passes the command name; the argument name and the accepted spellings in the
  // message come from the function for that enumeration.
  EXPECT_DB_ERROR(db::staff_role_from_json(json("BOSS"), "upsert_staff"), ErrorKind::InvalidInput,
                  "`upsert_staff` komutunun `role` argümanı geçersiz: bilinmeyen değer `BOSS`, "
                  "beklenen: `ADMIN`, `CASHIER`, `WAITER`");
  // 0 is the position of BAR, yet a number is refused: positions are not part of the desktop
  // interface.
  EXPECT_DB_ERROR(db::printer_target_from_json(json(0), "upsert_category"), ErrorKind::InvalidInput,
                  "`upsert_category` komutunun `printer_target` argümanı geçersiz: metin "
                  "bekleniyordu");
}

TEST(Enums, PaymentLabels) {
  EXPECT_EQ(db::payment_method_label_of("MEAL_CARD"), "Yemek kartı");
  EXPECT_EQ(db::payment_method_label_of("ACCOUNT"), "Veresiye");
  // An unknown method is shown as it stands instead of failing.
  EXPECT_EQ(db::payment_method_label_of("BARTER"), "BARTER");
}

}  // namespace
}  // namespace zelvorin
