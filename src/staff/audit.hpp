#pragma once
// The audit log: the shared writer every subsystem calls inside its own transaction, the
// vocabulary of action codes and entity types, and the activity texts with which the audit list
// describes a record. The writer runs on the caller's connection under the caller's lock; the
// activity texts are pure functions of a record and the lookups handed to them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/connection.hpp"

namespace zelvorin::audit {

// Action codes.
inline constexpr std::string_view kOrderOpened = "ORDER_OPENED";
inline constexpr std::string_view kOrderClosed = "ORDER_CLOSED";
inline constexpr std::string_view kOrderCancelled = "ORDER_CANCELLED";
inline constexpr std::string_view kBillRequested = "BILL_REQUESTED";
inline constexpr std::string_view kItemAdded = "ITEM_ADDED";
inline constexpr std::string_view kItemQuantityChanged = "ITEM_QUANTITY_CHANGED";
inline constexpr std::string_view kItemNoteChanged = "ITEM_NOTE_CHANGED";
inline constexpr std::string_view kItemModifiersChanged = "ITEM_MODIFIERS_CHANGED";
inline constexpr std::string_view kItemVoided = "ITEM_VOIDED";
inline constexpr std::string_view kItemComped = "ITEM_COMPED";
inline constexpr std::string_view kDiscountApplied = "DISCOUNT_APPLIED";
inline constexpr std::string_view kKitchenSent = "KITCHEN_SENT";
inline constexpr std::string_view kTableTransferred = "TABLE_TRANSFERRED";
inline constexpr std::string_view kTableMerge = "TABLE_MERGE";
inline constexpr std::string_view kPaymentAdded = "PAYMENT_ADDED";
inline constexpr std::string_view kPaymentRefunded = "PAYMENT_REFUNDED";
inline constexpr std::string_view kPaymentCorrected = "PAYMENT_CORRECTED";
inline constexpr std::string_view kTipAdded = "TIP_ADDED";
inline constexpr std::string_view kCashOpened = "CASH_OPENED";
inline constexpr std::string_view kCashClosed = "CASH_CLOSED";
inline constexpr std::string_view kCashIn = "CASH_IN";
inline constexpr std::string_view kCashOut = "CASH_OUT";
inline constexpr std::string_view kDrawerOpened = "DRAWER_OPENED";
inline constexpr std::string_view kTicketDone = "TICKET_DONE";
inline constexpr std::string_view kModifierSaved = "MODIFIER_SAVED";
inline constexpr std::string_view kModifierGroupSaved = "MODIFIER_GROUP_SAVED";
inline constexpr std::string_view kPermissionsSaved = "PERMISSIONS_SAVED";
inline constexpr std::string_view kMenuImported = "MENU_IMPORTED";
inline constexpr std::string_view kBackupRestored = "BACKUP_RESTORED";
inline constexpr std::string_view kShiftEdited = "SHIFT_EDITED";
inline constexpr std::string_view kPurchaseSaved = "PURCHASE_SAVED";
inline constexpr std::string_view kPurchaseCancelled = "PURCHASE_CANCELLED";
inline constexpr std::string_view kDocumentIssued = "DOCUMENT_ISSUED";
inline constexpr std::string_view kDeliveryUpdated = "DELIVERY_UPDATED";
inline constexpr std::string_view kGiftCardSold = "GIFT_CARD_SOLD";
inline constexpr std::string_view kDebtCollected = "DEBT_COLLECTED";

// Entity types.
inline constexpr std::string_view kEntityOrder = "order";
inline constexpr std::string_view kEntityOrderItem = "order_item";
inline constexpr std::string_view kEntityPayment = "payment";
inline constexpr std::string_view kEntityCashSession = "cash_session";
inline constexpr std::string_view kEntityDrawer = "drawer";
inline constexpr std::string_view kEntityKitchenTicket = "kitchen_ticket";
inline constexpr std::string_view kEntityModifier = "modifier";
inline constexpr std::string_view kEntityModifierGroup = "modifier_group";
inline constexpr std::string_view kEntitySettings = "settings";
inline constexpr std::string_view kEntityMenu = "menu";
inline constexpr std::string_view kEntityBackup = "backup";
inline constexpr std::string_view kEntityShift = "shift";
inline constexpr std::string_view kEntityPurchase = "purchase";
inline constexpr std::string_view kEntityGiftCard = "gift_card";
inline constexpr std::string_view kEntityCustomer = "customer";

// Writes one audit_logs row stamped with the clock: details as compact JSON text with its keys in
// ascending byte order ("{}" for an empty object). Runs inside the caller's transaction; a failure
// of the clock or of the insert is thrown, and the caller's action then rolls back with it.
void log_action(db::Connection& connection, std::string_view action, std::string_view entity_type,
                std::int64_t entity_id, nlohmann::json details,
                std::optional<std::int64_t> staff_id,
                std::optional<std::int64_t> approved_by_staff_id);

// What the activity texts need to name tables: every table that has a zone, as
// "zone · table", the table of every order that has one, and the customer label of the takeaway
// orders (orders without a table) that the described records concern.
struct TableLookups {
  std::unordered_map<std::int64_t, std::string> table_labels;
  std::unordered_map<std::int64_t, std::int64_t> order_tables;
  std::unordered_map<std::int64_t, std::string> order_labels;
};

// The described part of one audit list line.
struct Activity {
  std::string detail;
  std::optional<std::string> table_label;
  std::optional<std::string> product_name;
  std::optional<std::string> reason;
  std::optional<std::int64_t> amount_kurus;
};

// The stored details text of a record as the activity texts read it: text that does not parse,
// or is no object, counts as an empty object; a discount, whose details carry no order id, gets
// its entity (the order) as `order_id`.
nlohmann::json read_details(std::string_view action, std::int64_t entity_id,
                            std::string_view details_text);

// The order a record's details (as read_details gives them) name, when `order_id` counts.
std::optional<std::int64_t> order_of_details(const nlohmann::json& details);

// Describes one record from its code and its details as read_details gives them. Every value
// that is missing or of another kind becomes null, so this never fails.
Activity describe_activity(std::string_view action, const nlohmann::json& details,
                           const TableLookups& lookups);
// The same from the record's entity id and stored details text.
Activity describe_activity(std::string_view action, std::int64_t entity_id,
                           std::string_view details_text, const TableLookups& lookups);

}  // namespace zelvorin::audit
