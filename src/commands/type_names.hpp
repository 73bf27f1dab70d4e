#pragma once
// The names that the exported command table gives to the types of replies and record fields, so
// that a client can be generated from it: "integer", "boolean", "text", "json", an enumeration's
// or a record's own name, "X[]" for a list and "X?" for a value that may be null. Describing a
// record or an enumeration also enters it, with its fields or spellings, into the catalogue that
// the export writes beside the commands. Used only when the table is exported.

#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

#include "core/enums.hpp"
#include "core/records/record.hpp"

namespace zelvorin::commands {

// The records and enumerations that the described types name, in the order first met.
struct TypeCatalog {
  nlohmann::ordered_json records = nlohmann::ordered_json::object();
  nlohmann::ordered_json enums = nlohmann::ordered_json::object();
};

template <class T>
std::string describe_type(TypeCatalog& catalog) {
  if constexpr (db::is_record<T>::value) {
    const std::string name(db::RecordFields<T>::type_name);
    if (!catalog.records.contains(name)) {
      // Entered before its fields, so that a record reached again through its own fields ends.
      catalog.records[name] = nlohmann::ordered_json::array();
      nlohmann::ordered_json fields = nlohmann::ordered_json::array();
      std::apply(
          [&](const auto&... field) {
            (fields.push_back(
                 {{"key", field.key},
                  {"type", describe_type<std::remove_cvref_t<decltype(std::declval<const T&>().*
                                                                      (field.member))>>(catalog)}}),
             ...);
          },
          db::RecordFields<T>::fields);
      catalog.records[name] = std::move(fields);
    }
    return name;
  } else if constexpr (db::is_optional_value<T>::value) {
    return describe_type<typename T::value_type>(catalog) + "?";
  } else if constexpr (db::is_vector<T>::value) {
    return describe_type<typename T::value_type>(catalog) + "[]";
  } else if constexpr (db::is_enum_with_spellings<T>::value) {
    const std::string name(db::EnumSpellings<T>::type_name);
    if (!catalog.enums.contains(name)) {
      nlohmann::ordered_json names = nlohmann::ordered_json::array();
      for (const std::string_view spelling : db::EnumSpellings<T>::names) {
        names.push_back(std::string(spelling));
      }
      catalog.enums[name] = std::move(names);
    }
    return name;
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<T>) {
    return "integer";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else {
    static_assert(std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>,
                  "a type the records and replies use");
    return "json";
  }
}

}  // namespace zelvorin::commands
