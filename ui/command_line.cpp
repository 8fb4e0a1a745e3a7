#include "ui/command_line.h"

#include <cstdio>
#include <string>

namespace {

const char kUsage[] = "usage: gomoku [--help] [--version]\n";

const char kHelp[] =
    "Five in a row on a 15 x 15 board: against the computer at four strengths,\n"
    "two people at one machine, or over the network (TCP port 8899) with a host,\n"
    "a guest, watchers and chat. Everything is chosen in the game's window.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int HandleCommandLine(const char *commandLine) {
  std::string words = commandLine != nullptr ? commandLine : "";
  size_t at = 0;
  for (;;) {
    at = words.find_first_not_of(" \t", at);
    if (at == std::string::npos) return -1;
    size_t end = words.find_first_of(" \t", at);
    std::string word = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("gomoku %s\n", GOMOKU_VERSION);
      return 0;
    }
    // Quoted short, so that no argument can write to the terminal at will.
    std::string shown;
    for (char c : word.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    std::fprintf(stderr, "gomoku: unknown option '%s'\n%s", shown.c_str(), kUsage);
    return 2;
  }
}
