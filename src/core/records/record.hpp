#pragma once
// One declaration per record gives both JSON forms of it. A record type lists its fields once, as
// (key, member) pairs, with ZELVORIN_RECORD; the writer below fills either JSON kind from that
// list:
//   - typed form, nlohmann::ordered_json: keys in declared order (desktop replies, LanStatus);
//   - module and LAN form, nlohmann::json: keys sorted by byte (module results, LAN answers);
//   - reply text, to_json_text: the typed form written straight into one text buffer in a single
//     pass, with no JSON tree in between (IPC replies). It is byte for byte the text of
//     json_text(to_typed_json(record));
//   - LAN answer text, to_module_json_text: the same one pass with the keys sorted by byte, byte
//     for byte the text of json_text(to_module_json(record)).
// Every key is always present; an absent optional is null, an enumeration is its spelling, a
// list is an array (empty as []), a nested record is an object.
//
//   struct Zone { std::int64_t id; std::string name; };
//   ZELVORIN_RECORD(Zone, ("id", id), ("name", name))
//
// Include this header only where records are declared or written: it pulls in the full JSON
// header.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
// The full type: the inline templates below build, dump and serialize JSON values.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/enums.hpp"

namespace zelvorin::db {

template <class T>
struct RecordFields;  // specialised by ZELVORIN_RECORD

// The unqualified name of a type spelled with its namespaces ("zelvorin::db::Order" -> "Order"),
// the name a record goes by outside the program (the exported command table).
constexpr std::string_view last_name_part(std::string_view spelled) {
  const std::size_t colon = spelled.rfind(':');
  return colon == std::string_view::npos ? spelled : spelled.substr(colon + 1);
}

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(RecordFields<T>::fields)>> : std::true_type {};

template <class T, class = void>
struct is_enum_with_spellings : std::false_type {};
template <class T>
struct is_enum_with_spellings<T, std::void_t<decltype(EnumSpellings<T>::names)>> : std::true_type {
};

template <class Record, class Member>
struct Field {
  const char* key;
  Member Record::*member;
};

template <class Json, class T>
Json record_value(const T& value);

template <class Json, class T>
Json record_to(const T& record) {
  Json out = Json::object();
  std::apply(
      [&](const auto&... field) {
        ((out[field.key] = record_value<Json>(record.*(field.member))), ...);
      },
      RecordFields<T>::fields);
  return out;
}

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional_value : std::false_type {};
template <class T>
struct is_optional_value<std::optional<T>> : std::true_type {};

template <class Json, class T>
Json record_value(const T& value) {
  if constexpr (is_record<T>::value) {
    return record_to<Json>(value);
  } else if constexpr (is_optional_value<T>::value) {
    return value ? record_value<Json>(*value) : Json(nullptr);
  } else if constexpr (is_vector<T>::value) {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(record_value<Json>(element));
    return array;
  } else if constexpr (is_enum_with_spellings<T>::value) {
    return Json(std::string(spelling(value)));
  } else if constexpr (std::is_same_v<T, nlohmann::json> ||
                       std::is_same_v<T, nlohmann::ordered_json>) {
    // A field that holds free JSON (a details object, a settings map) keeps its own shape.
    return Json(value);
  } else {
    static_assert(
        std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string>,
        "record fields are integers, booleans, texts, enumerations, optionals, lists, "
        "JSON values or records");
    return Json(value);
  }
}

// Keys in declared order.
template <class T>
nlohmann::ordered_json to_typed_json(const T& record) {
  return record_value<nlohmann::ordered_json>(record);
}
// Keys sorted by byte.
template <class T>
nlohmann::json to_module_json(const T& record) {
  return record_value<nlohmann::json>(record);
}

// JSON text as sent over the wire; invalid UTF-8 becomes U+FFFD instead of an exception.
template <class Json>
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The order a record's keys are written in: as declared (the typed form) or sorted by byte (the
// module and LAN form).
enum class KeyOrder { Declared, Sorted };

// The indexes of a record's fields in the byte order of their keys, worked out once per type. Of
// a key declared twice only the last declaration is listed, as the module form keeps the last
// value assigned to it.
template <class T>
const std::vector<std::size_t>& sorted_field_order() {
  static const std::vector<std::size_t> order = [] {
    std::vector<std::string_view> keys;
    std::apply([&](const auto&... field) { (keys.emplace_back(field.key), ...); },
               RecordFields<T>::fields);
    std::vector<std::size_t> sorted(keys.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::size_t> kept;
    kept.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i + 1 < sorted.size() && keys[sorted[i]] == keys[sorted[i + 1]]) continue;
      kept.push_back(sorted[i]);
    }
    return kept;
  }();
  return order;
}

// Writes record values as compact JSON text into one growing buffer. Texts go through nlohmann's
// own serializer (same escapes, invalid UTF-8 replaced by U+FFFD), so the result equals the dump
// of the typed form (keys as declared) or of the module form (keys sorted); everything else is
// written directly. One writer serves one reply.
class RecordTextWriter {
 public:
  explicit RecordTextWriter(std::string& out, KeyOrder order = KeyOrder::Declared)
      : out_(out),
        order_(order),
        serializer_(nlohmann::detail::output_adapter<char>(out), ' ',
                    nlohmann::json::error_handler_t::replace) {}

  template <class T>
  void write(const T& value) {
    if constexpr (is_record<T>::value) {
      out_.push_back('{');
      bool first = true;
      if (order_ == KeyOrder::Sorted) {
        write_sorted_members(
            first, value,
            std::make_index_sequence<std::tuple_size_v<decltype(RecordFields<T>::fields)>>{});
      } else {
        std::apply(
            [&](const auto&... field) {
              ((write_member(first, field.key, value.*(field.member))), ...);
            },
            RecordFields<T>::fields);
      }
      out_.push_back('}');
    } else if constexpr (is_optional_value<T>::value) {
      if (value) {
        write(*value);
      } else {
        out_ += "null";
      }
    } else if constexpr (is_vector<T>::value) {
      out_.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out_.push_back(',');
        first = false;
        write(element);
      }
      out_.push_back(']');
    } else if constexpr (is_enum_with_spellings<T>::value) {
      // Spellings are plain upper-case ASCII and need no escapes.
      out_.push_back('"');
      out_ += spelling(value);
      out_.push_back('"');
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      serializer_.dump(value, false, false, 0);
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
      // The module form holds such a field as a sorted object.
      if (order_ == KeyOrder::Sorted) {
        serializer_.dump(nlohmann::json(value), false, false, 0);
      } else {
        out_ += json_text(value);
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      out_ += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      char digits[24];
      const auto result = std::to_chars(digits, digits + sizeof digits, value);
      out_.append(digits, result.ptr);
    } else {
      static_assert(std::is_same_v<T, std::string>,
                    "record fields are integers, booleans, texts, enumerations, optionals, lists, "
                    "JSON values or records");
      write_text(value);
    }
  }

 private:
  template <class T, std::size_t... I>
  void write_sorted_members(bool& first, const T& value, std::index_sequence<I...>) {
    if constexpr (sizeof...(I) > 0) {
      using MemberWriter = void (*)(RecordTextWriter&, bool&, const T&);
      static constexpr MemberWriter kWriters[] = {&RecordTextWriter::write_field<T, I>...};
      for (const std::size_t index : sorted_field_order<T>()) kWriters[index](*this, first, value);
    }
  }
  template <class T, std::size_t I>
  static void write_field(RecordTextWriter& writer, bool& first, const T& value) {
    const auto& field = std::get<I>(RecordFields<T>::fields);
    writer.write_member(first, field.key, value.*(field.member));
  }
  template <class T>
  void write_member(bool& first, const char* key, const T& value) {
    if (!first) out_.push_back(',');
    first = false;
    // Keys are the record's own ASCII identifiers and need no escapes.
    out_.push_back('"');
    out_ += key;
    out_ += "\":";
    write(value);
  }
  void write_text(const std::string& text) {
    serializer_.dump(nlohmann::json(text), false, false, 0);
  }

  std::string& out_;
  KeyOrder order_;
  nlohmann::detail::serializer<nlohmann::json> serializer_;
};

// The reply text of a record or of a list of records, in declared key order, written in one pass
// into a fresh buffer that starts with room for 128 bytes.
template <class T>
std::string to_json_text(const T& value) {
  std::string out;
  out.reserve(128);
  RecordTextWriter writer(out);
  writer.write(value);
  return out;
}

// The LAN answer text of a record or of a list of records: the module form written in one pass,
// keys sorted by byte, into a fresh buffer that starts with room for 128 bytes.
template <class T>
std::string to_module_json_text(const T& value) {
  std::string out;
  out.reserve(128);
  RecordTextWriter writer(out, KeyOrder::Sorted);
  writer.write(value);
  return out;
}

}  // namespace zelvorin::db

#define ZELVORIN_RECORD_FIELD_(Type, pair) ZELVORIN_RECORD_FIELD_2_(Type, ZELVORIN_UNPAREN_ pair)
#define ZELVORIN_UNPAREN_(...) __VA_ARGS__
#define ZELVORIN_RECORD_FIELD_2_(Type, ...) ZELVORIN_RECORD_FIELD_3_(Type, __VA_ARGS__)
#define ZELVORIN_RECORD_FIELD_3_(Type, key, member) \
  ::zelvorin::db::Field<Type, decltype(Type::member)> { key, &Type::member }

// Up to 40 fields; the expansion below maps each ("key", member) pair to a Field.
#define ZELVORIN_FE_1(M, T, x) M(T, x)
#define ZELVORIN_FE_2(M, T, x, ...) M(T, x), ZELVORIN_FE_1(M, T, __VA_ARGS__)
#define ZELVORIN_FE_3(M, T, x, ...) M(T, x), ZELVORIN_FE_2(M, T, __VA_ARGS__)
#define ZELVORIN_FE_4(M, T, x, ...) M(T, x), ZELVORIN_FE_3(M, T, __VA_ARGS__)
#define ZELVORIN_FE_5(M, T, x, ...) M(T, x), ZELVORIN_FE_4(M, T, __VA_ARGS__)
#define ZELVORIN_FE_6(M, T, x, ...) M(T, x), ZELVORIN_FE_5(M, T, __VA_ARGS__)
#define ZELVORIN_FE_7(M, T, x, ...) M(T, x), ZELVORIN_FE_6(M, T, __VA_ARGS__)
#define ZELVORIN_FE_8(M, T, x, ...) M(T, x), ZELVORIN_FE_7(M, T, __VA_ARGS__)
#define ZELVORIN_FE_9(M, T, x, ...) M(T, x), ZELVORIN_FE_8(M, T, __VA_ARGS__)
#define ZELVORIN_FE_10(M, T, x, ...) M(T, x), ZELVORIN_FE_9(M, T, __VA_ARGS__)
#define ZELVORIN_FE_11(M, T, x, ...) M(T, x), ZELVORIN_FE_10(M, T, __VA_ARGS__)
#define ZELVORIN_FE_12(M, T, x, ...) M(T, x), ZELVORIN_FE_11(M, T, __VA_ARGS__)
#define ZELVORIN_FE_13(M, T, x, ...) M(T, x), ZELVORIN_FE_12(M, T, __VA_ARGS__)
#define ZELVORIN_FE_14(M, T, x, ...) M(T, x), ZELVORIN_FE_13(M, T, __VA_ARGS__)
#define ZELVORIN_FE_15(M, T, x, ...) M(T, x), ZELVORIN_FE_14(M, T, __VA_ARGS__)
#define ZELVORIN_FE_16(M, T, x, ...) M(T, x), ZELVORIN_FE_15(M, T, __VA_ARGS__)
#define ZELVORIN_FE_17(M, T, x, ...) M(T, x), ZELVORIN_FE_16(M, T, __VA_ARGS__)
#define ZELVORIN_FE_18(M, T, x, ...) M(T, x), ZELVORIN_FE_17(M, T, __VA_ARGS__)
#define ZELVORIN_FE_19(M, T, x, ...) M(T, x), ZELVORIN_FE_18(M, T, __VA_ARGS__)
#define ZELVORIN_FE_20(M, T, x, ...) M(T, x), ZELVORIN_FE_19(M, T, __VA_ARGS__)
#define ZELVORIN_FE_21(M, T, x, ...) M(T, x), ZELVORIN_FE_20(M, T, __VA_ARGS__)
#define ZELVORIN_FE_22(M, T, x, ...) M(T, x), ZELVORIN_FE_21(M, T, __VA_ARGS__)
#define ZELVORIN_FE_23(M, T, x, ...) M(T, x), ZELVORIN_FE_22(M, T, __VA_ARGS__)
#define ZELVORIN_FE_24(M, T, x, ...) M(T, x), ZELVORIN_FE_23(M, T, __VA_ARGS__)
#define ZELVORIN_FE_25(M, T, x, ...) M(T, x), ZELVORIN_FE_24(M, T, __VA_ARGS__)
#define ZELVORIN_FE_26(M, T, x, ...) M(T, x), ZELVORIN_FE_25(M, T, __VA_ARGS__)
#define ZELVORIN_FE_27(M, T, x, ...) M(T, x), ZELVORIN_FE_26(M, T, __VA_ARGS__)
#define ZELVORIN_FE_28(M, T, x, ...) M(T, x), ZELVORIN_FE_27(M, T, __VA_ARGS__)
#define ZELVORIN_FE_29(M, T, x, ...) M(T, x), ZELVORIN_FE_28(M, T, __VA_ARGS__)
#define ZELVORIN_FE_30(M, T, x, ...) M(T, x), ZELVORIN_FE_29(M, T, __VA_ARGS__)
#define ZELVORIN_FE_31(M, T, x, ...) M(T, x), ZELVORIN_FE_30(M, T, __VA_ARGS__)
#define ZELVORIN_FE_32(M, T, x, ...) M(T, x), ZELVORIN_FE_31(M, T, __VA_ARGS__)
#define ZELVORIN_FE_33(M, T, x, ...) M(T, x), ZELVORIN_FE_32(M, T, __VA_ARGS__)
#define ZELVORIN_FE_34(M, T, x, ...) M(T, x), ZELVORIN_FE_33(M, T, __VA_ARGS__)
#define ZELVORIN_FE_35(M, T, x, ...) M(T, x), ZELVORIN_FE_34(M, T, __VA_ARGS__)
#define ZELVORIN_FE_36(M, T, x, ...) M(T, x), ZELVORIN_FE_35(M, T, __VA_ARGS__)
#define ZELVORIN_FE_37(M, T, x, ...) M(T, x), ZELVORIN_FE_36(M, T, __VA_ARGS__)
#define ZELVORIN_FE_38(M, T, x, ...) M(T, x), ZELVORIN_FE_37(M, T, __VA_ARGS__)
#define ZELVORIN_FE_39(M, T, x, ...) M(T, x), ZELVORIN_FE_38(M, T, __VA_ARGS__)
#define ZELVORIN_FE_40(M, T, x, ...) M(T, x), ZELVORIN_FE_39(M, T, __VA_ARGS__)
#define ZELVORIN_FE_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, \
                          _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30,  \
                          _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, NAME, ...)           \
  NAME
#define ZELVORIN_FOR_EACH_(M, T, ...)                                                              \
  ZELVORIN_FE_PICK_(                                                                               \
      __VA_ARGS__, ZELVORIN_FE_40, ZELVORIN_FE_39, ZELVORIN_FE_38, ZELVORIN_FE_37, ZELVORIN_FE_36, \
      ZELVORIN_FE_35, ZELVORIN_FE_34, ZELVORIN_FE_33, ZELVORIN_FE_32, ZELVORIN_FE_31,              \
      ZELVORIN_FE_30, ZELVORIN_FE_29, ZELVORIN_FE_28, ZELVORIN_FE_27, ZELVORIN_FE_26,              \
      ZELVORIN_FE_25, ZELVORIN_FE_24, ZELVORIN_FE_23, ZELVORIN_FE_22, ZELVORIN_FE_21,              \
      ZELVORIN_FE_20, ZELVORIN_FE_19, ZELVORIN_FE_18, ZELVORIN_FE_17, ZELVORIN_FE_16,              \
      ZELVORIN_FE_15, ZELVORIN_FE_14, ZELVORIN_FE_13, ZELVORIN_FE_12, ZELVORIN_FE_11,              \
      ZELVORIN_FE_10, ZELVORIN_FE_9, ZELVORIN_FE_8, ZELVORIN_FE_7, ZELVORIN_FE_6, ZELVORIN_FE_5,   \
      ZELVORIN_FE_4, ZELVORIN_FE_3, ZELVORIN_FE_2, ZELVORIN_FE_1)                                  \
  (M, T, __VA_ARGS__)

// Declares the field list of a record. Use at namespace scope of zelvorin::db-visible code, right
// after the struct: ZELVORIN_RECORD(Type, ("key", member), ...). Type must be fully qualified when
// declared outside zelvorin::db.
#define ZELVORIN_RECORD(Type, ...)                                                       \
  template <>                                                                            \
  struct zelvorin::db::RecordFields<Type> {                                              \
    static constexpr std::string_view type_name = ::zelvorin::db::last_name_part(#Type); \
    static constexpr auto fields =                                                       \
        std::make_tuple(ZELVORIN_FOR_EACH_(ZELVORIN_RECORD_FIELD_, Type, __VA_ARGS__));  \
  };
