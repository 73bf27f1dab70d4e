// Reading the paid order lines back out of a payment's stored audit details.

#include "core/records/print_stock_records.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace zelvorin::db {
namespace {

constexpr std::string_view kPaidItemIdsKey = "paid_item_ids";

// A SAX reader rather than a parsed tree: a tree keeps only one of two equal keys, and a second
// `paid_item_ids` must be refused, not silently taken. Every handler answers false to refuse,
// which stops the parse.
class PaymentDetailsReader {
 public:
  std::vector<std::int64_t> ids;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(std::int64_t value) { return integer(value); }
  bool number_unsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return scalar();
    }
    return integer(static_cast<std::int64_t>(value));
  }
  bool number_float(double, const std::string&) { return scalar(); }
  bool string(std::string&) { return scalar(); }
  bool binary(nlohmann::json::binary_t&) { return scalar(); }

  bool start_object(std::size_t) {
    if (!container_begins(Root::Object)) return false;
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool key(std::string& name) {
    if (depth_ != 1 || root_ != Root::Object || name != kPaidItemIdsKey) return true;
    if (seen_ids_) return false;
    seen_ids_ = true;
    ids_come_next_ = true;
    return true;
  }
  bool start_array(std::size_t) {
    if (!container_begins(Root::Array)) return false;
    ++depth_;
    return true;
  }
  bool end_array() {
    if (in_ids_ && depth_ == kIdsDepth) in_ids_ = false;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  enum class Root { None, Object, Array };
  // The ids array is always a direct member of the top-level value.
  static constexpr int kIdsDepth = 2;

  // Decides about a value that starts here; containers are admitted by container_begins.
  enum class Place { Root, Ids, IdsList, Skipped, Refused };
  Place place() {
    if (depth_ == 0) return Place::Root;
    if (in_ids_) return Place::Ids;
    if (depth_ == 1 && root_ == Root::Array) {
      return ++root_elements_ == 1 ? Place::IdsList : Place::Refused;
    }
    if (depth_ == 1 && ids_come_next_) {
      ids_come_next_ = false;
      return Place::IdsList;
    }
    return Place::Skipped;
  }

  bool scalar() { return place() == Place::Skipped; }

  bool integer(std::int64_t value) {
    switch (place()) {
      case Place::Ids:
        ids.push_back(value);
        return true;
      case Place::Skipped:
        return true;
      default:
        return false;
    }
  }

  bool container_begins(Root kind) {
    switch (place()) {
      case Place::Root:
        root_ = kind;
        return true;
      case Place::IdsList:
        if (kind != Root::Array) return false;
        in_ids_ = true;
        return true;
      case Place::Skipped:
        return true;
      case Place::Ids:
      case Place::Refused:
        return false;
    }
    return false;
  }

  int depth_ = 0;
  Root root_ = Root::None;
  std::size_t root_elements_ = 0;
  bool seen_ids_ = false;
  bool ids_come_next_ = false;
  bool in_ids_ = false;
};

}  // namespace

std::optional<StoredPaymentDetails> read_stored_payment_details(std::string_view details_text) {
  PaymentDetailsReader reader;
  // Strict: only white space may follow the one value.
  if (!nlohmann::json::sax_parse(details_text, &reader, nlohmann::json::input_format_t::json,
                                 /*strict=*/true)) {
    return std::nullopt;
  }
  return StoredPaymentDetails{std::move(reader.ids)};
}

}  // namespace zelvorin::db
