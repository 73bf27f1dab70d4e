// Build helper: writes the command table's export (what `zelvorin --commands` prints) into a
// file, so that the web client can be generated from it before the program itself, which embeds
// the web build, can be linked.
//
//   zelvorin_export_commands <output.json>
//
// The file is rewritten only when its contents change, so that what is generated from it is not
// rebuilt for nothing.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/export.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zelvorin_export_commands <output.json>\n", stderr);
    return 2;
  }
  try {
    const std::string text = zelvorin::commands::export_program_text();
    std::ifstream existing(argv[1], std::ios::binary);
    if (existing) {
      const std::string old{std::istreambuf_iterator<char>(existing), {}};
      if (old == text) return 0;
    }
    existing.close();
    const std::string temporary = std::string(argv[1]) + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return 1;
      }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
      std::fprintf(stderr, "cannot replace %s\n", argv[1]);
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "export failed: %s\n", error.what());
    return 1;
  }
}
