/*
 * Reads the start options into a run mode and builds the texts printed for help, version and a
 * refused argument. One option table drives both the parser and the usage line, so these two
 * cannot disagree on the flags. The texts take names, port and PIN defaults from the program's
 * constants and are returned as strings; printing and exiting are left to the caller.
 */
#include "app/command_line.hpp"

#include <algorithm>

#include "app/shell.hpp"
#include "app/startup.hpp"
#include "core/schema.hpp"
#include "orders/print/print.hpp"

namespace zelvorin::app {
namespace {

// Ties a flag's exact spelling to the mode it selects.
struct Option {
  std::string_view flag;
  RunMode mode;
};

// In the order the usage line names them.
constexpr Option kOptions[] = {
    {kHeadlessFlag, RunMode::Headless},
    {kCommandsFlag, RunMode::Commands},
    {kHelpFlag, RunMode::Help},
    {kVersionFlag, RunMode::Version},
};

}  // namespace

// Starts at index 1 to skip the program name; with no arguments the mode stays Window. An argument
// must equal a flag in full, so "--head" or "--help=1" is refused.
CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty argument, which matches no flag and is refused like any
    // other unknown one.
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    const Option* known = nullptr;
    for (const Option& option : kOptions) {
      if (option.flag == argument) known = &option;
    }
    // Stops at the first unknown argument and leaves the mode as the earlier options set it, so a
    // caller has to look at `unknown` before it acts on `mode`.
    if (known == nullptr) {
      line.unknown = std::string(argument);
      return line;
    }
    // Relies on the order of the RunMode enumerators, not on the order of the arguments:
    // "--version --headless" and "--headless --version" both give Version. Reordering the enum
    // changes which option wins.
    line.mode = std::max(line.mode, known->mode);
  }
  return line;
}

std::string usage_line(const AppIdentity& identity) {
  std::string line = "kullanım: ";
  line += identity.package_name;
  line += " [";
  for (const Option& option : kOptions) {
    // Comparing addresses finds the first option, which gets no separator; this works because the
    // loop binds by reference to the table's own elements.
    if (&option != &kOptions[0]) line += " | ";
    line += option.flag;
  }
  line += "]";
  return line;
}

std::string version_line(const AppIdentity& identity) {
  return std::string(identity.product_name) + " " + std::string(identity.version);
}

// The option descriptions below are written out by hand, unlike the usage line, so a new entry in
// kOptions also needs its line here. The port and the demo PINs are spliced in from their
// constants and follow any change to them.
std::string help_text(const AppIdentity& identity,
                      const std::optional<std::filesystem::path>& data_folder) {
  const std::string port = std::to_string(kDefaultLanPort);
  std::string text = version_line(identity) + ": " + std::string(identity.description) + "\n\n";
  text += usage_line(identity) + "\n\n";
  text +=
      "Seçenekler:\n"
      "  (seçeneksiz)  Pencereyi açar; ekran yoksa başlamaz.\n"
      "  --headless    Pencere olmadan her şeyi başlatır: uygulama yerel ağda, yazdığı\n"
      "                adreste tarayıcıyla açılır. Ctrl-C ile durur.\n"
      "  --commands    Komut tablosunu tek bir JSON belgesi olarak yazar ve çıkar.\n"
      "  --help        Bu yardımı yazar ve çıkar.\n"
      "  --version     Sürümü yazar ve çıkar.\n"
      "\n"
      "Ortam değişkenleri:\n"
      "  ZELVORIN_LAN          \"0\": yerel ağ sunucusu kapalı (varsayılan: açık)\n"
      "  ZELVORIN_LAN_PORT     yerel ağ sunucusunun portu; \"0\": boş herhangi bir port\n"
      "                        (varsayılan: " +
      port +
      ")\n"
      "  ZELVORIN_LAN_HOSTS    sunucunun ayrıca yanıt verdiği sunucu adları, virgülle\n"
      "                        ayrılmış (adresler ve yerel ağın adları zaten geçer)\n"
      "  ZELVORIN_TRUST_PROXY  \"1\": bu makinedeki bir vekil sunucunun arkasında; istemcinin\n"
      "                        adresi x-real-ip'ten okunur, oturum çerezi Secure olur\n"
      "  ZELVORIN_DIST         programda yerleşik web dosyaları yoksa sunulan web klasörü;\n"
      "                        yerleşik dosyalar her zaman önce gelir\n"
      "  ZELVORIN_ADMIN_PIN, ZELVORIN_CASHIER_PIN, ZELVORIN_WAITER_PIN\n"
      "                        yeni bir veritabanında yönetici, kasiyer ve garson\n"
      "                        hesaplarının PIN'leri (varsayılan: " +
      std::string(db::SeedConfig::kDemoAdminPin) + ", " +
      std::string(db::SeedConfig::kDemoCashierPin) + ", " +
      std::string(db::SeedConfig::kDemoWaiterPin) +
      ")\n"
      "  ZELVORIN_LOAD_RUN_GUEST_LIMITS\n"
      "                        \"off\": misafir sınırları kalkar (yalnız yük denemeleri için)\n"
      "  XDG_DATA_HOME, HOME   veri klasörünün yeri (aşağıda)\n"
      "  XDG_CONFIG_HOME       İndirilenler klasörünü bildiren user-dirs.dirs dosyasının\n"
      "                        klasörü (varsayılan: ~/.config)\n"
      "  DISPLAY, WAYLAND_DISPLAY\n"
      "                        pencerenin açılacağı ekran\n"
      "\n";
  text += "Veri klasörü: ";
  // An empty optional prints the explanation in place of a path, so help still works when no data
  // folder can be resolved.
  text += data_folder ? data_folder->string() : std::string("bulunamadı (HOME tanımlı değil)");
  text += "\n  ($XDG_DATA_HOME/";
  text += identity.identifier;
  text += ", yoksa ~/.local/share/";
  text += identity.identifier;
  text +=
      ")\n"
      "  Veritabanı (";
  text += kDatabaseFileName;
  text += "), yedekler (backups) ve yazıcı kuyruğu (";
  text += print::kSpoolFolder;
  text += ") buradadır.\n";
  return text;
}

// usage_line() carries no line break of its own, so both breaks are added here and the text can be
// written as it is.
std::string unknown_option_text(const AppIdentity& identity, std::string_view argument) {
  std::string text(kUnknownOption);
  text += argument;
  text += "\n";
  text += usage_line(identity);
  text += "\n";
  return text;
}

}  // namespace zelvorin::app
