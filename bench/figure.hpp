#pragma once
// One measured figure on standard output, in the line form `make bench` gathers into its table:
//   @figure {"name":"...","value":1.5,"unit":"x","goal":"<= 2"}
// `goal` is left out for a figure shown for information only.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zelvorin::bench {

inline void print_figure(std::string_view name, double value, std::string_view unit,
                         std::string_view goal = {}) {
  nlohmann::json line = {{"name", name}, {"value", value}, {"unit", unit}};
  if (!goal.empty()) line["goal"] = goal;
  std::printf("@figure %s\n", line.dump().c_str());
  std::fflush(stdout);
}

}  // namespace zelvorin::bench
