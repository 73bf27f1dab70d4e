// The loss report and the alerts of the rights module.

#include "staff/loss_report.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/json_int.hpp"
#include "core/json_rows.hpp"
#include "core/payload.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "staff/rights.hpp"

namespace zelvorin::rights {
namespace {

// Reads audit records, refunds and orders of a half-open date range and shapes them into two JSON
// answers. Both handlers check the reports right, read the range and load a NameBook before they
// walk their query rows: loss_report keeps every row as a line and adds it to the entry of the
// person behind it, while alerts turns groups and single orders into ready-made sentences. The SQL
// texts spell out the action codes by hand, so a code renamed in audit.hpp must be renamed here as
// well. No state outlives a call.
__extension__ typedef __int128 Int128;

// Voids, comps and large discounts warn; danger is kept for orders cancelled after the kitchen had
// them, and info for the drawer count.
constexpr std::string_view kLevelWarn = "warn";
constexpr std::string_view kLevelDanger = "danger";
constexpr std::string_view kLevelInfo = "info";

// Names by id, for the records that carry a member's id.
class NameBook {
 public:
  // Loads the whole staff table once, so that naming a line later costs a map lookup and no query.
  explicit NameBook(db::Connection& connection) {
    for (auto& [id, name] : staff_names(connection)) names_.emplace(id, std::move(name));
  }
  // The member's name; "Sistem" for no member and for an id that is not among the staff.
  std::string of(std::optional<std::int64_t> id) const {
    if (!id) return std::string(kSystemName);
    auto it = names_.find(*id);
    return it == names_.end() ? std::string(kSystemName) : it->second;
  }
  // For ids taken from JSON rows: null, and a value that json_int64 finds no integer in, both end
  // up as "no member" and so as the system name.
  std::string of(const nlohmann::json& id) const {
    return of(id.is_null() ? std::nullopt : db::json_int64(id));
  }

 private:
  std::unordered_map<std::int64_t, std::string> names_;
};

// The four kinds of loss, each over [?1, ?2) of its own time column, newest first.
constexpr std::string_view kLossLinesSql =
    "SELECT 'VOID' AS kind, a.entity_id AS ref_id, json_extract(a.details, '$.order_id') AS "
    "order_id,\n"
    "  COALESCE(json_extract(a.details, '$.quantity'), 1) || '× ' ||\n"
    "    COALESCE(json_extract(a.details, '$.product_name'), '') AS label,\n"
    "  COALESCE(json_extract(a.details, '$.line_total_kurus'), 0) AS amount_kurus, a.created_at,\n"
    "  a.staff_id, a.approved_by_staff_id, COALESCE(json_extract(a.details, '$.reason'), '') AS "
    "reason,\n"
    "  EXISTS (SELECT 1 FROM kitchen_ticket_items AS k WHERE k.order_item_id = a.entity_id) AS "
    "is_sent\n"
    "FROM audit_logs AS a\n"
    "WHERE a.action = 'ITEM_VOIDED' AND a.created_at >= ?1 AND a.created_at < ?2\n"
    "UNION ALL\n"
    "SELECT 'COMP', a.entity_id, json_extract(a.details, '$.order_id'),\n"
    "  COALESCE(json_extract(a.details, '$.product_name'), ''),\n"
    "  COALESCE(json_extract(a.details, '$.line_total_kurus'), 0), a.created_at, a.staff_id,\n"
    "  a.approved_by_staff_id, COALESCE(json_extract(a.details, '$.reason'), ''), 1\n"
    "FROM audit_logs AS a\n"
    "WHERE a.action = 'ITEM_COMPED' AND a.created_at >= ?1 AND a.created_at < ?2\n"
    "UNION ALL\n"
    "SELECT 'DISCOUNT', a.entity_id, a.entity_id, 'Adisyon #' || a.entity_id,\n"
    "  COALESCE(json_extract(a.details, '$.discount_kurus'), 0), a.created_at, a.staff_id,\n"
    "  a.approved_by_staff_id, COALESCE(json_extract(a.details, '$.reason'), ''), 1\n"
    "FROM audit_logs AS a\n"
    "WHERE a.action = 'DISCOUNT_APPLIED' AND a.created_at >= ?1 AND a.created_at < ?2\n"
    "  AND COALESCE(json_extract(a.details, '$.discount_kurus'), 0) > 0\n"
    "UNION ALL\n"
    "SELECT 'REFUND', r.id, r.order_id, 'Adisyon #' || r.order_id, r.amount_kurus, r.created_at,\n"
    "  r.staff_id, r.approved_by_staff_id, r.reason, 1\n"
    "FROM refunds AS r\n"
    "WHERE r.created_at >= ?1 AND r.created_at < ?2\n"
    "ORDER BY 6 DESC";

// The key of a person's entry that a line of this kind adds to.
std::string sum_key(const nlohmann::json& kind) {
  // Builds the key from the kind itself: "VOID" gives "void_kurus". Only A to Z are lowered, by
  // hand, so the locale plays no part. The results have to match the keys that new_person sets up.
  std::string key = kind.is_string() ? kind.get<std::string>() : std::string();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key + "_kurus";
}

// Every sum starts at 0, so a person with nothing but refunds still carries the void, comp and
// discount keys. A fifth kind of loss would need its own key here.
nlohmann::json new_person(const std::string& name) {
  return {{"staff_name", name},  {"void_kurus", 0},   {"comp_kurus", 0},
          {"discount_kurus", 0}, {"refund_kurus", 0}, {"count", 0}};
}

// A key not yet in the entry counts as 0. The sum goes through checked_add because overflow of a
// plain signed + is undefined behaviour.
void add_to(nlohmann::json& entry, const std::string& key, std::int64_t amount) {
  entry[key] = modules::checked_add(entry.value(key, std::int64_t{0}), amount);
}

}  // namespace

// The query sets no order, so callers must not rely on one.
StaffNames staff_names(db::Connection& connection) {
  StaffNames names;
  connection.for_each_row("SELECT id, name FROM staff", [&names](const db::Statement& row) {
    names.emplace_back(row.int64(0), row.text(1));
  });
  return names;
}

// The lower bound belongs to the range and the upper one does not, so two adjoining ranges never
// count the same opening twice.
std::int64_t count_drawer_openings(db::Connection& connection, std::int64_t from, std::int64_t to) {
  return connection.query_int64(
      "SELECT COUNT(*) FROM audit_logs WHERE action = 'DRAWER_OPENED' AND created_at >= ?1 AND "
      "created_at < ?2",
      from, to);
}

nlohmann::json loss_report(db::Connection& connection, const modules::ActionContext& ctx) {
  require_reports(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  // One statement yields all four kinds, with the two bounds shared by every branch. Discount
  // records of 0 are left out. Only for voids is is_sent looked up in the kitchen tickets; the
  // other kinds carry a fixed 1.
  std::vector<modules::JsonRow> lines =
      modules::query_json(connection, kLossLinesSql, {range.from, range.to});
  const NameBook names(connection);

  nlohmann::json people = nlohmann::json::array();
  // Maps a displayed name to its index in `people`. Since the name is the key, lines without a
  // member and lines with an unknown id gather in the one system entry. As the lines run newest
  // first, people appear in the order of their latest loss.
  std::map<std::string, std::size_t> person_at;
  for (modules::JsonRow& line : lines) {
    const std::string staff_name = names.of(line["staff_id"]);
    line["staff_name"] = staff_name;
    const nlohmann::json& approver = line["approved_by_staff_id"];
    // No approver stays null, so it can be told apart from an approver whose id is not among the
    // staff, who gets the system name.
    line["approved_by"] =
        approver.is_null() ? nlohmann::json(nullptr) : nlohmann::json(names.of(approver));

    // The size before the push is the index the new entry will get: the first person gets 0, the
    // next new name 1. For a known name try_emplace changes nothing and returns the stored index.
    auto [it, added] = person_at.try_emplace(staff_name, people.size());
    if (added) people.push_back(new_person(staff_name));
    // Taken only after the push_back, which may move the array's elements and would leave an
    // earlier reference dangling.
    nlohmann::json& entry = people[it->second];
    // An amount that is no integer adds 0 to the sums, yet the line still raises the person's
    // count.
    const std::int64_t amount = db::json_int64(line["amount_kurus"]).value_or(0);
    add_to(entry, sum_key(line["kind"]), amount);
    add_to(entry, "count", 1);
  }

  // Fetches one total per closed order and leaves the adding to query_sum. Orders count by their
  // closing time, not by when they were opened.
  const std::int64_t sales = modules::query_sum(
      connection,
      "SELECT total_kurus FROM orders WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at "
      "< ?2",
      {range.from, range.to});
  return {{"lines", modules::json_or_error(std::move(lines))},
          {"people", std::move(people)},
          {"sales_kurus", sales}};
}

nlohmann::json alerts(db::Connection& connection, const modules::ActionContext& ctx) {
  require_reports(connection, ctx);
  const modules::DateRange range = modules::read_date_range(ctx);
  const std::int64_t void_limit = settings::get_int(connection, settings::kAlertVoids);
  const std::int64_t comp_limit = settings::get_int(connection, settings::kAlertCompKurus);
  const std::int64_t discount_pct = settings::get_int(connection, settings::kAlertDiscountPct);
  const NameBook names(connection);
  nlohmann::json list = nlohmann::json::array();

  // Counts only voids whose item has reached a kitchen ticket. The limit itself already warns:
  // with 3, a member with three such voids is listed and one with two is not. Records without a
  // member form a group of their own.
  if (void_limit > 0) {
    connection.for_each_row(
        "SELECT a.staff_id, COUNT(*) FROM audit_logs AS a\n"
        "WHERE a.action = 'ITEM_VOIDED' AND a.created_at >= ?1 AND a.created_at < ?2\n"
        "  AND EXISTS (SELECT 1 FROM kitchen_ticket_items AS k WHERE k.order_item_id = "
        "a.entity_id)\n"
        "GROUP BY a.staff_id HAVING COUNT(*) >= ?3 ORDER BY a.staff_id",
        [&](const db::Statement& row) {
          list.push_back({{"level", kLevelWarn},
                          {"text", names.of(row.opt_int64(0)) + ": mutfağa gitmiş " +
                                       std::to_string(row.int64(1)) + " ürünü iptal etti"}});
        },
        range.from, range.to, void_limit);
  }

  // Sums the comped line totals per member; a record without an amount counts as 0. As with the
  // voids, reaching the limit exactly is enough.
  if (comp_limit > 0) {
    connection.for_each_row(
        "SELECT a.staff_id, SUM(COALESCE(json_extract(a.details, '$.line_total_kurus'), 0))\n"
        "FROM audit_logs AS a\n"
        "WHERE a.action = 'ITEM_COMPED' AND a.created_at >= ?1 AND a.created_at < ?2\n"
        "GROUP BY a.staff_id\n"
        "HAVING SUM(COALESCE(json_extract(a.details, '$.line_total_kurus'), 0)) >= ?3\n"
        "ORDER BY a.staff_id",
        [&](const db::Statement& row) {
          const std::int64_t sum = row.int64(1);
          list.push_back(
              {{"level", kLevelWarn},
               {"text", names.of(row.opt_int64(0)) + ": ikram toplamı " + db::money_text(sum)},
               {"amount_kurus", sum}});
        },
        range.from, range.to, comp_limit);
  }

  if (discount_pct > 0) {
    // The share is compared in 128 bits: discount × 100 ≥ total × threshold never overflows.
    connection.for_each_row(
        "SELECT id, discount_kurus, total_kurus, staff_id FROM orders\n"
        "WHERE status = 'CLOSED' AND closed_at >= ?1 AND closed_at < ?2 AND total_kurus > 0\n"
        "ORDER BY id",
        [&](const db::Statement& row) {
          const std::int64_t discount = row.int64(1);
          const std::int64_t total = row.int64(2);
          // With a threshold of 25, a discount of 2500 on a total of 10000 compares 250000 with
          // 250000 and is reported; 2499 gives 249900 and is skipped.
          if (Int128{discount} * 100 < Int128{total} * discount_pct) return;
          // The query admits only totals above 0, so the divisor is never zero. The share is
          // rounded down, 3333 of 10000 showing as 33, but never falls below the whole-number
          // threshold it has just met.
          const auto percent = static_cast<std::int64_t>(Int128{discount} * 100 / total);
          list.push_back({{"level", kLevelWarn},
                          {"text", "Adisyon #" + std::to_string(row.int64(0)) + ": yüzde " +
                                       std::to_string(percent) + " indirim (" +
                                       names.of(row.opt_int64(3)) + ")"}});
        },
        range.from, range.to);
  }

  // No setting governs this alert: one kitchen ticket on a cancelled order is enough. The
  // closed_at column serves as the time of the cancellation.
  connection.for_each_row(
      "SELECT o.id, o.staff_id FROM orders AS o\n"
      "WHERE o.status = 'CANCELLED' AND o.closed_at >= ?1 AND o.closed_at < ?2\n"
      "  AND EXISTS (SELECT 1 FROM kitchen_tickets AS t WHERE t.order_id = o.id)\n"
      "ORDER BY o.id",
      [&](const db::Statement& row) {
        list.push_back({{"level", kLevelDanger},
                        {"text", "Adisyon #" + std::to_string(row.int64(0)) +
                                     ": mutfağa gitmiş ürünle iptal edildi (" +
                                     names.of(row.opt_int64(1)) + ")"}});
      },
      range.from, range.to);

  const std::int64_t openings = count_drawer_openings(connection, range.from, range.to);
  // A range without openings adds no line, so a quiet period can answer with an empty list.
  if (openings > 0) {
    list.push_back(
        {{"level", kLevelInfo},
         {"text", "Para çekmecesi satışsız " + std::to_string(openings) + " kez açıldı"}});
  }
  return list;
}

}  // namespace zelvorin::rights
