#pragma once
// The program's command line: which of its few options it was started with, and the texts that
// --help, --version and a refused option print. Reading the options opens nothing, so asking for
// help or the version never touches the data folder or a port. Pure functions; any thread may
// call them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.hpp"

namespace zelvorin::app {

// Starts everything but the window.
inline constexpr std::string_view kHeadlessFlag = "--headless";
// Prints the command table as one JSON document on standard output and exits, opening nothing.
inline constexpr std::string_view kCommandsFlag = "--commands";
inline constexpr std::string_view kHelpFlag = "--help";
inline constexpr std::string_view kVersionFlag = "--version";

// The start of the refusal of an argument that is no option of the program; the argument follows.
inline constexpr std::string_view kUnknownOption = "bilinmeyen seçenek: ";
// The exit code of that refusal (a start that fails answers 1).
inline constexpr int kUsageExitCode = 2;

// What the program does, by its options. When several are given, the later one here wins: help
// over the version, the version over the command table, and that over the headless start.
enum class RunMode { Window, Headless, Commands, Version, Help };

struct CommandLine {
  RunMode mode = RunMode::Window;
  // The first argument that is no option of the program; when set, nothing but the refusal runs.
  std::optional<std::string> unknown;
};

CommandLine read_command_line(int argc, const char* const* argv);

// "kullanım: zelvorin [--headless | --commands | --help | --version]".
std::string usage_line(const AppIdentity& identity);

// "Zelvorin 0.1.0": the product name and its version.
std::string version_line(const AppIdentity& identity);

// The whole text of --help, ending in a line break: the name and version with the description,
// the usage line, every option, every environment variable the program reads, and the data
// folder. `data_folder` is the folder a start would use, or none when it cannot be resolved.
std::string help_text(const AppIdentity& identity,
                      const std::optional<std::filesystem::path>& data_folder);

// The refusal of `argument`: "bilinmeyen seçenek: <argument>" and the usage line, each on a line.
std::string unknown_option_text(const AppIdentity& identity, std::string_view argument);

}  // namespace zelvorin::app
