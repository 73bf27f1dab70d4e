/*
 * Serves the actions around the documents of closed orders: listing them, saving buyer details,
 * marking one as issued and exporting the waiting ones as JSON text. Each action checks the staff
 * member before it reads its arguments. An order needs no documents row to take part, because the
 * list query presents a missing one as a waiting receipt. issue_document moves a document to
 * ISSUED, after which save_document can no longer change it. The export leaves the status alone,
 * so an order keeps appearing in exports of its period until it is issued.
 */
#include "money/documents.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/records/order_records.hpp"
#include "core/records/record.hpp"
#include "core/settings.hpp"
#include "money/vat.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "staff/staff.hpp"

namespace zelvorin::documents {
namespace {

// Length limits handed to arg_text along with each field's name.
constexpr std::size_t kTitleChars = 120;
constexpr std::size_t kTaxNoChars = 11;
constexpr std::size_t kTaxOfficeChars = 60;
constexpr std::size_t kAddressChars = 300;
constexpr std::size_t kEmailChars = 120;
constexpr std::size_t kDocNoChars = 40;

// The left joins keep orders without a document, customer or table. A saved document's field wins
// over the customer's unless it is NULL, so a title saved as empty text stays empty instead of
// falling back to the customer's name. Orders whose discount covers the whole total are left out,
// and the end of the range is excluded.
constexpr std::string_view kDocumentListSql =
    "SELECT o.id AS order_id, o.closed_at, o.total_kurus - o.discount_kurus AS net_kurus,\n"
    "                COALESCE(t.name, o.customer_label, 'Gel-Al') AS label,\n"
    "                COALESCE(d.kind, 'RECEIPT') AS kind,\n"
    "                COALESCE(d.title, c.name, '') AS title,\n"
    "                COALESCE(d.tax_no, c.tax_no, '') AS tax_no,\n"
    "                COALESCE(d.tax_office, c.tax_office, '') AS tax_office,\n"
    "                COALESCE(d.address, c.address, '') AS address,\n"
    "                COALESCE(d.email, c.email, '') AS email,\n"
    "                COALESCE(d.status, 'WAITING') AS status,\n"
    "                COALESCE(d.doc_no, '') AS doc_no, d.issued_at\n"
    "         FROM orders AS o\n"
    "         LEFT JOIN documents AS d ON d.order_id = o.id\n"
    "         LEFT JOIN customers AS c ON c.id = o.customer_id\n"
    "         LEFT JOIN tables AS t ON t.id = o.table_id\n"
    "         WHERE o.status = 'CLOSED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
    "           AND o.total_kurus > o.discount_kurus\n"
    "         ORDER BY o.closed_at DESC";

// The closing condition applies to the update branch: for a document that is no longer WAITING the
// statement changes no row, which save_document reads as a refusal. The update leaves status,
// doc_no and issued_at untouched.
constexpr std::string_view kSaveDocumentSql =
    "INSERT INTO documents (order_id, kind, title, tax_no, tax_office, address, email, status)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'WAITING')\n"
    "         ON CONFLICT(order_id) DO UPDATE SET kind = excluded.kind, title = excluded.title,\n"
    "            tax_no = excluded.tax_no, tax_office = excluded.tax_office,\n"
    "            address = excluded.address, email = excluded.email\n"
    "         WHERE documents.status = 'WAITING'";

// The kind 'RECEIPT' is used only when no row exists yet. On a conflict the saved kind and buyer
// fields stay, because the update does not name them.
constexpr std::string_view kIssueDocumentSql =
    "INSERT INTO documents (order_id, kind, status, doc_no, issued_at)\n"
    "         VALUES (?1, 'RECEIPT', 'ISSUED', ?2, ?3)\n"
    "         ON CONFLICT(order_id) DO UPDATE SET status = 'ISSUED', doc_no = excluded.doc_no,\n"
    "            issued_at = excluded.issued_at";

std::int64_t order_id_of(const modules::ActionContext& ctx) {
  const std::optional<std::int64_t> id = modules::arg_opt_int(ctx, "order_id");
  if (!id) throw db::invalid_input_error(kOrderIdRequired);
  return *id;
}

// Answers true for empty text, so a caller that needs digits must test for emptiness itself.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Shared by the listing and the export, so both start from the same rows in the same order.
std::vector<modules::JsonRow> document_list(db::Connection& connection,
                                            const modules::DateRange& range) {
  return modules::query_json(connection, kDocumentListSql, {range.from, range.to});
}

// The order's counted lines (neither void nor comped), in the order's line order.
nlohmann::json counted_lines(const db::OrderDetails& details) {
  nlohmann::json lines = nlohmann::json::array();
  for (const db::OrderItem& item : details.items) {
    if (item.status == db::ItemStatus::Void || item.is_comp) continue;
    nlohmann::json line = nlohmann::json::object();
    line["name"] = item.product_name;
    line["quantity"] = item.quantity;
    line["total_kurus"] = item.line_total_kurus;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A failed JSON conversion is turned into a database error, so the library's own exception does
// not reach the caller.
nlohmann::json vat_rows(const std::vector<db::VatLine>& breakdown) {
  try {
    nlohmann::json rows = nlohmann::json::array();
    for (const db::VatLine& line : breakdown) rows.push_back(db::to_module_json(line));
    return rows;
  } catch (const nlohmann::json::exception&) {
    throw db::database_error(modules::kResponseUnwritable);
  }
}

}  // namespace

// An unknown id and an order that is not closed both count 0 and so get the same error.
void require_closed_order(db::Connection& connection, std::int64_t order_id) {
  if (connection.query_int64("SELECT COUNT(*) FROM orders WHERE id = ?1 AND status = 'CLOSED'",
                             order_id) != 1) {
    throw db::not_found_error(kClosedOrderOnly);
  }
}

db::DbError file_write_error() { return db::file_error(kFileUnwritable); }

nlohmann::json documents(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kDocumentsDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  return modules::json_or_error(document_list(connection, range));
}

nlohmann::json save_document(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kDocumentsDenied);
  const std::int64_t order_id = order_id_of(ctx);
  require_closed_order(connection, order_id);
  // Stays null when the payload is not an object or has no kind, so those cases and a kind that is
  // not text share one refusal. The pointer refers into ctx.payload and copies nothing.
  const nlohmann::json* kind_value = nullptr;
  if (ctx.payload.is_object()) {
    const auto it = ctx.payload.find("kind");
    if (it != ctx.payload.end()) kind_value = &*it;
  }
  if (kind_value == nullptr || !kind_value->is_string()) {
    throw db::invalid_input_error(kKindInvalid);
  }
  const std::string kind = kind_value->get<std::string>();
  // Compared exactly, with no trimming or change of case: "receipt" is refused.
  if (kind != "RECEIPT" && kind != "E_ARCHIVE" && kind != "E_INVOICE") {
    throw db::invalid_input_error(kKindInvalid);
  }
  const std::string title = modules::arg_text(ctx, "title", kTitleChars);
  const std::string tax_no = modules::arg_text(ctx, "tax_no", kTaxNoChars);
  // An empty number is allowed at this point. Otherwise it must be 10 or 11 digits: 9 digits fail
  // on length, and 10 characters with a letter among them fail on content.
  if (!tax_no.empty() && ((tax_no.size() != 10 && tax_no.size() != 11) || !all_digits(tax_no))) {
    throw db::invalid_input_error(kTaxNoInvalid);
  }
  // Runs after the number's format check, so a tax number that gets past this point for an
  // E_INVOICE is known to be well formed.
  if (kind == "E_INVOICE" && (title.empty() || tax_no.empty())) {
    throw db::invalid_input_error(kInvoiceNeedsBuyer);
  }
  const std::string tax_office = modules::arg_text(ctx, "tax_office", kTaxOfficeChars);
  const std::string address = modules::arg_text(ctx, "address", kAddressChars);
  const std::string email = modules::arg_text(ctx, "email", kEmailChars);
  const int changed = connection.execute(kSaveDocumentSql, order_id, kind, title, tax_no,
                                         tax_office, address, email);
  // Inserting a new row or updating a waiting one changes one row; 0 is left for a document
  // already issued.
  if (changed == 0) throw db::refused_error(kIssuedUnchangeable);
  return nullptr;
}

nlohmann::json issue_document(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kDocumentsDenied);
  const std::int64_t order_id = order_id_of(ctx);
  require_closed_order(connection, order_id);
  const std::string doc_no = modules::arg_text(ctx, "doc_no", kDocNoChars);
  if (doc_no.empty()) throw db::invalid_input_error(kDocNoEmpty);
  const std::int64_t now = db::now_unix_seconds();
  // Works without an earlier save_document: the statement creates the row if the order has none.
  connection.execute(kIssueDocumentSql, order_id, doc_no, now);
  // The audit row is filed under the order, not the document, and carries the number just given.
  audit::log_action(connection, audit::kDocumentIssued, audit::kEntityOrder, order_id,
                    nlohmann::json{{"doc_no", doc_no}}, ctx.staff_id, std::nullopt);
  return nullptr;
}

nlohmann::json documents_export(db::Connection& connection, const modules::ActionContext& ctx) {
  staff::require_not_waiter(connection, ctx.staff_id, kDocumentsDenied);
  const modules::DateRange range = modules::read_date_range(ctx);
  nlohmann::json list = nlohmann::json::array();
  // Rows are taken by non-const reference, because each one kept is extended in place and then
  // moved into the list.
  for (modules::JsonRow& row : document_list(connection, range)) {
    const nlohmann::json& status = row.at("status");
    // Skipped before the order is loaded, so issued documents cost no further queries.
    if (!status.is_string() || status.get<std::string>() != "WAITING") continue;
    const std::int64_t order_id = row.at("order_id").get<std::int64_t>();
    const db::OrderDetails details = ops::load_order_details(connection, order_id);
    // The list query gives only the net amount; the discount is added here from the loaded order.
    row["discount_kurus"] = details.order.discount_kurus;
    row["lines"] = counted_lines(details);
    row["vat"] = vat_rows(vat::vat_breakdown_for_order(connection, order_id));
    list.push_back(std::move(row));
  }

  nlohmann::json seller = nlohmann::json::object();
  seller["address"] = settings::get_value(connection, settings::kBusinessAddress);
  seller["tax_no"] = settings::get_value(connection, settings::kBusinessTaxNo);
  seller["tax_office"] = settings::get_value(connection, settings::kBusinessTaxOffice);
  seller["title"] = settings::get_value(connection, settings::kBusinessName);
  nlohmann::json body = nlohmann::json::object();
  body["currency"] = "TRY";
  body["documents"] = std::move(list);
  body["seller"] = std::move(seller);

  std::string text;
  try {
    // dump throws when a string is not valid UTF-8, for instance in a stored name or address. That
    // is reported as the file error, and no partial text is returned.
    text = body.dump(2);
  } catch (const nlohmann::json::exception&) {
    throw file_write_error();
  }
  nlohmann::json file = nlohmann::json::object();
  file["ext"] = "json";
  // The name joins the prefix and both dates of the range, and the extension travels separately in
  // ext.
  file["name"] = std::string(kExportFilePrefix) + range.start_date + "_" + range.end_date;
  file["text"] = std::move(text);
  return file;
}

// The two actions that write documents rows are registered with add, while the listing and the
// document export, which only read, use add_read_only. An action that starts writing has to change
// its registration too.
void register_actions(modules::ActionTable& table) {
  table.add("accounting_export", accounting_export);
  table.add_read_only("documents", documents);
  table.add("save_document", save_document);
  table.add("issue_document", issue_document);
  table.add_read_only("documents_export", documents_export);
}

}  // namespace zelvorin::documents
