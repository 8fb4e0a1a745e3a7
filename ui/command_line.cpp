#include "ui/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] = "usage: gomoku [--help] [--version] [RECORD.psq]\n";

const char kHelp[] =
    "Five in a row on a 15 x 15 board: against the computer at four strengths,\n"
    "two people at one machine, or over the network (TCP port 8899) with a host,\n"
    "a guest, watchers and chat. Everything is chosen in the game's window.\n"
    "\n"
    "  RECORD.psq  open a game record to replay it (arrow keys step,\n"
    "              Home and End jump, any other key ends the replay)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

// The words of a command line: blanks separate them, double quotes keep a
// word with blanks together (as Windows passes a path with blanks).
std::vector<std::string> SplitWords(const std::string &line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

bool IsFile(const std::string &path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// Quoted short, so that no argument can write to the terminal at will.
std::string Shown(const std::string &word) {
  std::string shown;
  for (char c : word.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return shown;
}

}  // namespace

int HandleCommandLine(const char *commandLine, std::string *record) {
  record->clear();
  std::string line = commandLine != nullptr ? commandLine : "";
  size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
  // The Linux entry joins its arguments with blanks, so a path with blanks
  // arrives whole and unquoted.
  if (first != std::string::npos && line[first] != '-' && IsFile(line.substr(first, last - first + 1))) {
    *record = line.substr(first, last - first + 1);
    return -1;
  }
  for (const std::string &word : SplitWords(line)) {
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("gomoku %s\n", GOMOKU_VERSION);
      return 0;
    }
    // A record that is there but cannot be read is said in the game's
    // window; a name that finds nothing is a typing error, said here.
    if (!word.empty() && word[0] != '-' && record->empty() && IsFile(word)) {
      *record = word;
      continue;
    }
    if (!word.empty() && word[0] != '-' && !record->empty())
      std::fprintf(stderr, "gomoku: one record at a time: '%s'\n%s", Shown(word).c_str(), kUsage);
    else if (!word.empty() && word[0] != '-')
      std::fprintf(stderr, "gomoku: no such record '%s'\n%s", Shown(word).c_str(), kUsage);
    else
      std::fprintf(stderr, "gomoku: unknown option '%s'\n%s", Shown(word).c_str(), kUsage);
    record->clear();
    return 2;
  }
  return -1;
}
