// The command line as the program reads it: which option wins when several are given, and that
// anything else, in any place, is refused by name. What the program then prints, and that it
// opens nothing, is tested on the real binary (tests/cli).

#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zelvorin {
namespace {

using app::RunMode;

app::CommandLine read(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv{"zelvorin"};
  argv.insert(argv.end(), arguments);
  return app::read_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, OptionsChooseTheModeAndAnythingElseIsRefused) {
  const struct {
    std::initializer_list<const char*> arguments;
    RunMode mode;
    std::optional<std::string> unknown;
  } cases[] = {
      {{}, RunMode::Window, std::nullopt},
      {{"--headless"}, RunMode::Headless, std::nullopt},
      {{"--commands"}, RunMode::Commands, std::nullopt},
      {{"--help"}, RunMode::Help, std::nullopt},
      {{"--version"}, RunMode::Version, std::nullopt},
      // Asking for help or the version never starts anything, whatever else is given.
      {{"--headless", "--help"}, RunMode::Help, std::nullopt},
      {{"--help", "--headless"}, RunMode::Help, std::nullopt},
      {{"--version", "--help"}, RunMode::Help, std::nullopt},
      {{"--headless", "--version"}, RunMode::Version, std::nullopt},
      {{"--commands", "--version"}, RunMode::Version, std::nullopt},
      {{"--headless", "--commands"}, RunMode::Commands, std::nullopt},
      {{"--headless", "--headless"}, RunMode::Headless, std::nullopt},
      // Refused by name, the first one only, wherever it stands and whatever else is given.
      {{"--bogus"}, RunMode::Window, "--bogus"},
      {{"--headless", "--port=8788"}, RunMode::Headless, "--port=8788"},
      {{"--help", "-h"}, RunMode::Help, "-h"},
      {{"-h", "--help"}, RunMode::Window, "-h"},
      {{"veri.db", "--nope"}, RunMode::Window, "veri.db"},
      {{"--HELP"}, RunMode::Window, "--HELP"},
      {{"--help=1"}, RunMode::Window, "--help=1"},
      {{"--headless "}, RunMode::Window, "--headless "},
      {{""}, RunMode::Window, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
    const app::CommandLine line = read(c.arguments);
    EXPECT_EQ(line.unknown, c.unknown) << shown;
    if (!c.unknown) {
      EXPECT_EQ(line.mode, c.mode) << shown;
    }
  }
}

TEST(CommandLineTest, TextsNameTheProgramAndItsOptions) {
  EXPECT_EQ(app::version_line(app::kIdentity), "Zelvorin 0.1.0");
  EXPECT_EQ(app::usage_line(app::kIdentity),
            "kullanım: zelvorin [--headless | --commands | --help | --version]");
  EXPECT_EQ(app::unknown_option_text(app::kIdentity, "--bogus"),
            "bilinmeyen seçenek: --bogus\n"
            "kullanım: zelvorin [--headless | --commands | --help | --version]\n");

  const std::string help = app::help_text(app::kIdentity, std::filesystem::path("/veri/yeri"));
  EXPECT_TRUE(help.starts_with("Zelvorin 0.1.0: Offline-first kafe adisyon\n")) << help;
  EXPECT_NE(help.find(app::usage_line(app::kIdentity)), std::string::npos);
  EXPECT_NE(help.find("Veri klasörü: /veri/yeri\n"), std::string::npos) << help;
  EXPECT_NE(app::help_text(app::kIdentity, std::nullopt).find("Veri klasörü: bulunamadı"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvorin
