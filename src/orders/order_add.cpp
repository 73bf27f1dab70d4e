/*
 * Puts a product on an open order, either by growing an equal waiting line or by inserting a new
 * one. add_order_item opens the write transaction, while add_plain_order_item works in the
 * caller's; both go through insert_order_item, which loads the order, checks the new line against
 * the catalogue and reads the existing lines. The loaded order and lines then serve as working
 * copies: each branch writes to the database, makes the same change in the copies and moves them
 * into finish_line_change with a callback for the audit record. A write without its matching
 * change in the copies would make the answer differ from the stored rows.
 */
#include "orders/order_add.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "catalog/menu.hpp"
#include "catalog/pricing_combos.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/records/floor_records.hpp"
#include "core/text.hpp"
#include "core/transaction.hpp"
#include "orders/orders.hpp"
#include "staff/audit.hpp"
#include "stock/stock.hpp"

namespace zelvorin::ops {
namespace {

// The stored status of a line still waiting, which alone may grow.
constexpr std::string_view kPendingStatus = "PENDING";

// Takes the list by value, so the caller's own list keeps the order in which the modifiers were
// chosen.
std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The audit records list modifier ids as a JSON array, an empty one when none were chosen.
nlohmann::json id_array(const std::vector<std::int64_t>& ids) {
  // A default json value is null and would stay null for an empty list, so the array is created
  // explicitly.
  nlohmann::json array = nlohmann::json::array();
  for (std::int64_t id : ids) array.push_back(id);
  return array;
}

// An absent note is recorded as an explicit null, so the key is present in the audit details
// either way.
nlohmann::json note_value(const std::optional<std::string>& note) {
  return note ? nlohmann::json(*note) : nlohmann::json(nullptr);
}

// Grows the equal line (the row at `place` among the order's lines) by the quantity given. Only
// the added quantity is drawn from stock, and the line keeps its own unit price and modifier
// snapshot whatever the catalogue says now.
db::OrderDetails grow_line(db::Connection& connection, LoadedOrder loaded, OrderLines lines,
                           std::size_t place, std::int64_t product_id, std::int64_t quantity,
                           const std::vector<std::int64_t>& modifier_ids) {
  // The ids are copied out because `loaded` and `lines` are moved into finish_line_change, while
  // the audit callback still needs them.
  const std::int64_t order_id = loaded.order.id;
  OrderItemRow& row = lines.rows[place];
  const std::int64_t line_id = row.id;
  std::vector<db::OrderItemModifier> held;
  // find() leaves the map unchanged when the line has no entry, and the group is copied because
  // `lines` still has to supply the modifiers for the answer.
  if (auto group = lines.modifiers.find(line_id); group != lines.modifiers.end()) {
    held = group->second;
  }
  const db::OrderItem line = build_order_item(row, std::move(held));
  std::int64_t new_quantity = 0;
  // The builtin reports a sum that does not fit in 64 bits, so an overflowing quantity is refused
  // before any stock is drawn.
  if (__builtin_add_overflow(line.quantity, quantity, &new_quantity)) {
    throw db::line_amount_overflow_error();
  }
  // For a line of 2 grown by 3, this draws 3, while the amount and the stored quantity below use
  // 5.
  pricing::consume_line_stock(connection, product_id, quantity, line_id);
  const std::int64_t delta_sum = sum_line_modifier_deltas(line.modifiers);
  // This is the amount of the whole line after growing, not of the added part. The UPDATE does not
  // store it; it goes into the audit record.
  const std::int64_t amount = written_line_amount(new_quantity, line.unit_price_kurus, delta_sum);
  // The status is asked again so that a line sent meanwhile is never grown.
  const int changed = connection.execute(
      "UPDATE order_items SET quantity = ?1 WHERE id = ?2 AND status = 'PENDING'", new_quantity,
      line_id);
  // No changed row means that the line is no longer PENDING. Stock has already been drawn at this
  // point, so the refusal relies on the surrounding transaction to undo it.
  if (changed != 1) throw db::refused_error(kSentLineQuantityFixed);
  // `row` refers into `lines`, so the copy must be updated before `lines` is moved away.
  row.quantity = new_quantity;
  return finish_line_change(connection, std::move(loaded), std::move(lines), [&] {
    audit::log_action(connection, audit::kItemQuantityChanged, audit::kEntityOrderItem, line_id,
                      {{"line_total_kurus", amount},
                       {"modifier_ids", id_array(modifier_ids)},
                       {"order_id", order_id},
                       {"quantity", new_quantity},
                       {"unit_price_kurus", line.unit_price_kurus}},
                      std::nullopt, std::nullopt);
  });
}

}  // namespace

LineProduct load_line_product(db::Connection& connection, std::int64_t product_id) {
  auto row = connection.prepare(
      "SELECT category_id, name, price_kurus, is_active, vat_rate, is_weighed\n"
      "FROM products WHERE id = ?1");
  row.bind_all(product_id);
  // Only a missing product fails here. An inactive one is loaded like any other, and
  // check_new_line refuses it.
  if (!row.step()) throw db::not_found_error(db::kProductNotFound);
  // Braced initialisation reads the columns from left to right.
  return LineProduct{row.int64(0), row.text(1),  row.int64(2),
                     row.int64(3), row.int64(4), row.int64(5)};
}

std::int64_t is_weighed_product(db::Connection& connection, std::int64_t product_id) {
  const std::optional<std::int64_t> weighed =
      connection.query_optional_int64("SELECT is_weighed FROM products WHERE id = ?1", product_id);
  // The optional keeps a missing product apart from a stored 0, which is a valid answer.
  if (!weighed) throw db::not_found_error(db::kProductNotFound);
  return *weighed;
}

// Absent, empty and all-space notes become the same absent value, and " no ice " becomes "no ice".
// This lets notes that differ only in outer spaces count as equal when a line to grow is looked
// for.
std::optional<std::string> normalize_note(const std::optional<std::string>& note) {
  if (!note) return std::nullopt;
  const std::string_view trimmed = db::trim_unicode_space(*note);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// An empty list sums to 0. The running sum is checked at each step, so an overflow on the way is
// refused even if a later negative delta would bring the sum back into range.
std::int64_t sum_chosen_modifier_deltas(const std::vector<ChosenModifier>& modifiers) {
  std::int64_t sum = 0;
  for (const ChosenModifier& modifier : modifiers) {
    if (__builtin_add_overflow(sum, modifier.price_delta_kurus, &sum)) {
      throw db::invalid_input_error(kModifierSumOverflow);
    }
  }
  return sum;
}

// Sums the deltas stored with the line, not those in the catalogue, under the same overflow rule
// as sum_chosen_modifier_deltas.
std::int64_t sum_line_modifier_deltas(const std::vector<db::OrderItemModifier>& modifiers) {
  std::int64_t sum = 0;
  for (const db::OrderItemModifier& modifier : modifiers) {
    if (__builtin_add_overflow(sum, modifier.price_delta_kurus, &sum)) {
      throw db::invalid_input_error(kModifierSumOverflow);
    }
  }
  return sum;
}

std::vector<db::OrderItemModifier> insert_line_modifiers(
    db::Connection& connection, std::int64_t order_item_id,
    const std::vector<ChosenModifier>& modifiers) {
  std::vector<db::OrderItemModifier> written;
  written.reserve(modifiers.size());
  for (const ChosenModifier& modifier : modifiers) {
    connection.execute(
        "INSERT INTO order_item_modifiers (\n"
        "order_item_id, modifier_id, modifier_name, price_delta_kurus\n"
        ") VALUES (?1, ?2, ?3, ?4)",
        order_item_id, modifier.modifier_id, modifier.name, modifier.price_delta_kurus);
    // last_insert_rowid belongs to the connection and names its latest insert, so it has to be
    // read before the next round of the loop inserts again.
    written.push_back(db::OrderItemModifier{connection.last_insert_rowid(), order_item_id,
                                            modifier.modifier_id, modifier.name,
                                            modifier.price_delta_kurus});
  }
  return written;
}

// Answers the place of the first equal line in row order, or nothing. The caller passes a
// normalized note and asks only for an entry without weight or portion, since the search has no
// parameter for either.
std::optional<std::size_t> find_mergeable_pending_line(
    const OrderLines& lines, std::int64_t product_id, const std::optional<std::string>& note,
    const std::vector<std::int64_t>& modifier_ids) {
  const std::vector<std::int64_t> wanted = sorted(modifier_ids);
  for (std::size_t place = 0; place < lines.rows.size(); ++place) {
    const OrderItemRow& candidate = lines.rows[place];
    // Only an ordinary waiting line may absorb the new quantity. A line on course 2, for example,
    // is passed over even when its product, note and modifiers all agree, because the new entry
    // would not share its course.
    if (candidate.product_id != product_id || candidate.status != kPendingStatus ||
        candidate.is_comp != 0 || candidate.course != 0 || candidate.portion_name != "" ||
        candidate.has_weight) {
      continue;
    }
    // Two absent notes are equal, and an absent note differs from any text. The comparison is
    // exact, so a difference in letter case keeps the lines apart.
    if (candidate.note != note) continue;
    std::vector<std::int64_t> held;
    if (auto group = lines.modifiers.find(candidate.id); group != lines.modifiers.end()) {
      for (const db::OrderItemModifier& modifier : group->second) {
        held.push_back(modifier.modifier_id);
      }
    }
    // With both lists sorted, the order of choosing does not matter: 7, 3 matches a line holding
    // 3, 7. A line with an additional modifier does not match, since the whole lists are compared.
    if (sorted(std::move(held)) == wanted) return place;
  }
  return std::nullopt;
}

// Collects what insert_order_item needs to write the line. The order of the checks decides which
// refusal is answered: an inactive product fails before its weight, price or modifiers are
// considered.
CheckedLine check_new_line(db::Connection& connection, const db::Order& order,
                           std::int64_t product_id, const std::optional<std::string>& note,
                           const std::vector<std::int64_t>& modifier_ids,
                           const LineOptions& options) {
  CheckedLine line;
  line.product = load_line_product(connection, product_id);
  const LineProduct& product = line.product;
  if (product.is_active == 0) throw db::refused_error(kProductNotOnSale);
  // A line that carries a weight is a weighed line already; only the others must not be of a
  // product sold by weight.
  if (!options.weight_grams && product.is_weighed == 1) {
    throw db::invalid_input_error(kWeightRequired);
  }

  // A price in the options wins outright and channel_price is not asked. The test is for presence,
  // so a given price of 0 is used as it is.
  line.unit_price_kurus =
      options.unit_price_kurus
          ? *options.unit_price_kurus
          : menu::channel_price(connection, order, product_id, product.price_kurus);

  // The portion has to be part of the stored name, because a send builds its kitchen tickets from
  // the name on the order line.
  line.line_name = product.name;
  if (!options.portion_name.empty()) {
    line.line_name += db::kNameJoiner;
    line.line_name += options.portion_name;
  }

  line.chosen = validate_line_modifiers(connection, product.category_id, modifier_ids);
  line.modifier_delta_sum = sum_chosen_modifier_deltas(line.chosen);
  // Normalized here once, so that the search for an equal line and the INSERT work with the same
  // form of the note.
  line.note = normalize_note(note);
  return line;
}

db::OrderDetails insert_order_item(db::Connection& connection, std::int64_t order_id,
                                   std::int64_t product_id, std::int64_t quantity,
                                   const std::optional<std::string>& note,
                                   const std::vector<std::int64_t>& modifier_ids,
                                   const LineOptions& options) {
  // Repeated from add_order_item because this function is also reached without it, through
  // add_plain_order_item.
  if (quantity < 1) throw db::invalid_input_error(kQuantityBelowOne);

  // The order is read once: the totals written below are applied to this copy, which answers.
  LoadedOrder loaded = load_order_for_change(connection, order_id);
  // A reference into `loaded`, to be used only until `loaded` is moved; the later steps work with
  // order_id.
  const db::Order& order = loaded.order;
  ensure_order_open(order);

  // The checks run before an equal line is looked for, so growing a line also requires that the
  // product is on sale and the modifiers are valid now, even though the grown line keeps its old
  // price.
  const CheckedLine checked =
      check_new_line(connection, order, product_id, note, modifier_ids, options);
  const LineProduct& product = checked.product;
  const std::int64_t unit_price = checked.unit_price_kurus;
  const std::string& line_name = checked.line_name;
  const std::vector<ChosenModifier>& chosen = checked.chosen;
  const std::int64_t delta_sum = checked.modifier_delta_sum;
  const std::optional<std::string>& line_note = checked.note;

  // The order's lines are read once: the equal line is looked for among them, and the change is
  // applied to them, which then give the totals and the answer.
  OrderLines lines = read_order_lines(connection, order_id);
  // An entry with a weight or a portion skips the search and gets a line of its own.
  if (!options.weight_grams && options.portion_name.empty()) {
    if (const std::optional<std::size_t> equal =
            find_mergeable_pending_line(lines, product_id, line_note, modifier_ids)) {
      return grow_line(connection, std::move(loaded), std::move(lines), *equal, product_id,
                       quantity, modifier_ids);
    }
  }

  const std::int64_t amount = written_line_amount(quantity, unit_price, delta_sum);
  // One clock reading serves both the stored row and its copy in `lines`, so their creation times
  // agree.
  const std::int64_t now = db::now_unix_seconds();
  connection.execute(
      "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price_kurus, "
      "note,\n"
      "status, created_at, vat_rate, portion_name, portion_pct, weight_grams)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'PENDING', ?7, ?8, ?9, ?10, ?11)",
      order_id, product_id, line_name, quantity, unit_price, line_note, now, product.vat_rate,
      options.portion_name, options.portion_pct, options.weight_grams);
  // Read before the modifier rows are written, since each further insert on the connection
  // replaces this value.
  const std::int64_t line_id = connection.last_insert_rowid();

  // The components must be on the line before its stock is drawn: the draw walks them.
  const pricing::LinePortion portion =
      pricing::attach_line_components(connection, product_id, line_id);
  pricing::consume_line_stock(connection, product_id, quantity, line_id, portion);
  std::vector<db::OrderItemModifier> written = insert_line_modifiers(connection, line_id, chosen);

  // The new line joins the lines read above as the loader would read it now: the highest id.
  OrderItemRow added;
  // The copy repeats the values of the INSERT. Fields set in neither place, such as course, keep
  // the defaults of the struct here and of the table there, and these have to agree. A column
  // added to the INSERT may need its field here too.
  added.id = line_id;
  added.order_id = order_id;
  added.product_id = product_id;
  added.product_name = line_name;
  added.quantity = quantity;
  added.unit_price_kurus = unit_price;
  added.note = line_note;
  added.status = std::string(kPendingStatus);
  added.created_at = now;
  added.vat_rate = product.vat_rate;
  added.portion_name = options.portion_name;
  added.has_weight = options.weight_grams.has_value();
  // Appending keeps the rows in id order, which send_pending_lines counts on when it is given held
  // lines.
  lines.rows.push_back(std::move(added));
  // A line without modifiers gets no entry; the lookups in this code use find() and treat a
  // missing entry as an empty list.
  if (!written.empty()) lines.modifiers[line_id] = std::move(written);

  // The callback uses `checked` and plain local values, never `loaded` or `lines`, which have been
  // given away by the time it runs.
  return finish_line_change(connection, std::move(loaded), std::move(lines), [&] {
    std::vector<std::int64_t> chosen_ids;
    chosen_ids.reserve(chosen.size());
    for (const ChosenModifier& modifier : chosen) chosen_ids.push_back(modifier.modifier_id);
    audit::log_action(connection, audit::kItemAdded, audit::kEntityOrderItem, line_id,
                      {{"line_total_kurus", amount},
                       {"modifier_ids", id_array(chosen_ids)},
                       {"note", note_value(line_note)},
                       {"order_id", order_id},
                       {"product_id", product_id},
                       {"product_name", line_name},
                       {"quantity", quantity},
                       {"unit_price_kurus", unit_price}},
                      std::nullopt, std::nullopt);
  });
}

// Opens no transaction, so it suits a caller that is already inside one and has to add the line
// together with other changes.
db::OrderDetails add_plain_order_item(db::Connection& connection, std::int64_t order_id,
                                      std::int64_t product_id, std::int64_t quantity,
                                      const std::optional<std::string>& note,
                                      const std::vector<std::int64_t>& modifier_ids) {
  return insert_order_item(connection, order_id, product_id, quantity, note, modifier_ids,
                           LineOptions::plain());
}

db::OrderDetails add_order_item(db::Connection& connection, std::int64_t order_id,
                                std::int64_t product_id, std::int64_t quantity,
                                const std::optional<std::string>& note,
                                const std::optional<std::vector<std::int64_t>>& modifier_ids) {
  // Refused before a write transaction is opened, so a bad quantity never has to wait for one.
  if (quantity < 1) throw db::invalid_input_error(kQuantityBelowOne);
  return db::in_write_scope(connection, [&](db::Connection& conn) {
    // An absent modifier list is treated like an empty one, so a required group with something to
    // choose still refuses the line.
    return insert_order_item(conn, order_id, product_id, quantity, note,
                             modifier_ids.value_or(std::vector<std::int64_t>{}),
                             LineOptions::plain());
  });
}

}  // namespace zelvorin::ops
