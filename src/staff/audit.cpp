#include "staff/audit.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/clock.hpp"
#include "core/enums.hpp"
#include "core/json_int.hpp"
#include "core/records/record.hpp"

namespace zelvorin::audit {

namespace {

// Where the table_label of a line comes from.
enum class TableSource {
  Record,           // the record's table_id, else the table of its order, else customer_label
  Order,            // the table of the order only
  OrderOrCustomer,  // the table of the order, else customer_label
  Pair,             // the two tables of a move, "masa" for one that cannot be named
};

struct Rule {
  std::string_view code;
  std::string_view detail;
  bool method_suffix;
  TableSource table;
  const char* product_key;  // nullptr: always null
  const char* reason_key;
  const char* amount_key;
  const char* pair_from = nullptr;
  const char* pair_to = nullptr;
};

constexpr std::array<Rule, 14> kRules = {{
    {kItemVoided, "Ürün iptal", false, TableSource::Order, "product_name", "reason",
     "line_total_kurus"},
    {kItemComped, "İkram", true, TableSource::Record, "product_name", "reason", "line_total_kurus"},
    {kDiscountApplied, "İndirim uygulandı", true, TableSource::Record, "product_name", "reason",
     "discount_kurus"},
    {kPaymentAdded, "Tahsilat", false, TableSource::OrderOrCustomer, nullptr, "method",
     "amount_kurus"},
    {kPaymentRefunded, "İade", true, TableSource::Record, "product_name", "reason", "amount_kurus"},
    {kPaymentCorrected, "Ödeme düzeltildi", true, TableSource::Record, "product_name", "reason",
     "amount_kurus"},
    {kTableTransferred, "Masa taşındı", false, TableSource::Pair, nullptr, nullptr, nullptr,
     "from_table_id", "to_table_id"},
    {kTableMerge, "Masalar birleştirildi", false, TableSource::Pair, nullptr, nullptr,
     "moved_total_kurus", "source_table_id", "target_table_id"},
    {kOrderCancelled, "Boş adisyon kapatıldı", true, TableSource::Record, "product_name", "reason",
     nullptr},
    {kCashOpened, "Kasa açıldı", true, TableSource::Record, "product_name", "reason",
     "opening_float_kurus"},
    {kCashClosed, "Kasa kapandı, fark", true, TableSource::Record, "product_name", "reason",
     "difference_kurus"},
    {kCashIn, "Kasaya giriş", true, TableSource::Record, "product_name", "reason", "amount_kurus"},
    {kCashOut, "Kasadan çıkış", true, TableSource::Record, "product_name", "reason",
     "amount_kurus"},
    {kBackupRestored, "Yedek geri yüklendi", true, TableSource::Record, "product_name", "reason",
     nullptr},
}};

// ORDER_CLOSED, and every code that has no rule of its own.
constexpr Rule kClosedRule = {kOrderClosed, "Adisyon kapandı", false,        TableSource::Record,
                              nullptr,      nullptr,           "total_kurus"};

constexpr std::string_view kUnnamedTable = "masa";
constexpr std::string_view kArrow = " → ";

const Rule& rule_for(std::string_view action) {
  for (const Rule& rule : kRules) {
    if (rule.code == action) return rule;
  }
  return kClosedRule;
}

// An id or amount counts only as a JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer_at(const nlohmann::json& details, const char* key) {
  if (key == nullptr) return std::nullopt;
  const auto it = details.find(key);
  if (it == details.end()) return std::nullopt;
  return db::json_int64(*it);
}

std::optional<std::string> text_at(const nlohmann::json& details, const char* key) {
  if (key == nullptr) return std::nullopt;
  const auto it = details.find(key);
  if (it == details.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> label_of_table(const TableLookups& lookups,
                                          std::optional<std::int64_t> table_id) {
  if (!table_id) return std::nullopt;
  const auto it = lookups.table_labels.find(*table_id);
  if (it == lookups.table_labels.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> label_of_order(const TableLookups& lookups,
                                          std::optional<std::int64_t> order_id) {
  if (!order_id) return std::nullopt;
  const auto it = lookups.order_tables.find(*order_id);
  if (it == lookups.order_tables.end()) return std::nullopt;
  return label_of_table(lookups, it->second);
}

// The customer label of a takeaway order the record names; an order with a table, or one the
// lookups do not hold, has none.
std::optional<std::string> customer_label_of_order(const TableLookups& lookups,
                                                   std::optional<std::int64_t> order_id) {
  if (!order_id) return std::nullopt;
  const auto it = lookups.order_labels.find(*order_id);
  if (it == lookups.order_labels.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> table_label(const Rule& rule, const nlohmann::json& details,
                                       const TableLookups& lookups) {
  switch (rule.table) {
    case TableSource::Record:
      if (auto label = label_of_table(lookups, integer_at(details, "table_id"))) return label;
      [[fallthrough]];
    case TableSource::OrderOrCustomer: {
      const std::optional<std::int64_t> order_id = integer_at(details, "order_id");
      if (auto label = label_of_order(lookups, order_id)) return label;
      if (auto label = text_at(details, "customer_label")) return label;
      // Payments, refunds, corrections, comps and discounts carry no label of their own: a
      // takeaway order is named by its customer label as the order holds it.
      return customer_label_of_order(lookups, order_id);
    }
    case TableSource::Order:
      return label_of_order(lookups, integer_at(details, "order_id"));
    case TableSource::Pair: {
      const auto from = label_of_table(lookups, integer_at(details, rule.pair_from));
      const auto to = label_of_table(lookups, integer_at(details, rule.pair_to));
      std::string label(from ? *from : std::string(kUnnamedTable));
      label += kArrow;
      label += to ? *to : std::string(kUnnamedTable);
      return label;
    }
  }
  return std::nullopt;
}

// ": " and the labels of from_method and to_method, each only when it is a text.
std::string method_suffix(const nlohmann::json& details) {
  std::string joined;
  for (const char* key : {"from_method", "to_method"}) {
    if (auto method = text_at(details, key)) {
      if (!joined.empty()) joined += kArrow;
      joined += db::payment_method_label_of(*method);
    }
  }
  return joined.empty() ? joined : ": " + joined;
}

}  // namespace

void log_action(db::Connection& connection, std::string_view action, std::string_view entity_type,
                std::int64_t entity_id, nlohmann::json details,
                std::optional<std::int64_t> staff_id,
                std::optional<std::int64_t> approved_by_staff_id) {
  const std::int64_t now = db::now_unix_seconds();
  const std::string text = db::json_text(details);
  connection.execute(
      "INSERT INTO audit_logs (action, entity_type, entity_id, details, created_at, staff_id,\n"
      "  approved_by_staff_id)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      action, entity_type, entity_id, text, now, staff_id, approved_by_staff_id);
}

nlohmann::json read_details(std::string_view action, std::int64_t entity_id,
                            std::string_view details_text) {
  nlohmann::json details = nlohmann::json::parse(details_text, nullptr, false);
  if (!details.is_object()) details = nlohmann::json::object();
  // A discount's details carry no order id: the order is the record's entity.
  if (action == kDiscountApplied) details["order_id"] = entity_id;
  return details;
}

std::optional<std::int64_t> order_of_details(const nlohmann::json& details) {
  return integer_at(details, "order_id");
}

Activity describe_activity(std::string_view action, std::int64_t entity_id,
                           std::string_view details_text, const TableLookups& lookups) {
  return describe_activity(action, read_details(action, entity_id, details_text), lookups);
}

Activity describe_activity(std::string_view action, const nlohmann::json& details,
                           const TableLookups& lookups) {
  const Rule& rule = rule_for(action);
  Activity activity;
  activity.detail = std::string(rule.detail);
  if (rule.method_suffix) activity.detail += method_suffix(details);
  activity.table_label = table_label(rule, details, lookups);
  activity.product_name = text_at(details, rule.product_key);
  activity.reason = text_at(details, rule.reason_key);
  activity.amount_kurus = integer_at(details, rule.amount_key);
  return activity;
}

}  // namespace zelvorin::audit
