// gomoku-brain: the computer player as a Gomocup brain on standard input and
// output. See Usage() for the options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "brain.h"

namespace {

// What each --level means, one line each, the default last.
struct LevelHelp {
  int level;
  const char *what;
};
constexpr LevelHelp kLevels[] = {
    {0, "the game's easy computer: one look at every point, no look-ahead"},
    {1, "the game's middle computer: the same look, finer priorities"},
    {2, "the game's hard computer: every shape ranked apart"},
    {3, "master: searches ahead for as long as the manager's INFO allows"},
};
constexpr int kDefaultLevel = 3;

void Usage(FILE *out) {
  std::fprintf(out, "usage: gomoku-brain [--level N] [--nodes N] [--help] [--version]\n");
}

void Help() {
  Usage(stdout);
  std::printf(
      "Plays five in a row as a Gomocup (piskvork) brain: a manager sends START,\n"
      "TURN, BEGIN, BOARD, INFO, TAKEBACK, ABOUT and END on standard input and\n"
      "reads the moves on standard output. Boards are 15 x 15.\n"
      "\n"
      "  --level N  how it plays (default %d):\n",
      kDefaultLevel);
  for (const LevelHelp &l : kLevels) std::printf("               %d  %s\n", l.level, l.what);
  std::printf(
      "  --nodes N  level 3 searches N nodes a move instead of timing itself\n"
      "             (the same moves on every machine)\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n");
}

// Takes one digit that stands in kLevels: "2" gives 2, while "02", "7" and an empty text give
// false and leave *level as it was. Since the table decides, a level added there with a single
// digit is accepted here without a change.
bool ParseLevel(const char *text, int *level) {
  for (const LevelHelp &l : kLevels)
    if (std::strlen(text) == 1 && text[0] == '0' + l.level) {
      *level = l.level;
      return true;
    }
  return false;
}

// Writes to stderr, because standard output belongs to the manager's protocol, and returns 2 so
// that main can pass the result straight on as its exit status.
int Refuse(const std::string &why) {
  std::fprintf(stderr, "gomoku-brain: %s\n", why.c_str());
  Usage(stderr);
  return 2;
}

}  // namespace

// A positive count of nodes, nothing else.
bool ParseNodes(const char *text, long long *nodes) {
  char *end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  // end == text means no digit was read, and a character left at end means trailing text, as the k
  // in "500k". Zero is refused because main uses 0 for "no fixed budget".
  if (end == text || *end != '\0' || n <= 0) return false;
  *nodes = n;
  return true;
}

int main(int argc, char **argv) {
  int level = kDefaultLevel;
  long long nodes = 0;  // the master's fixed budget per move; 0: the manager's time
  // Options act in the order given: a later --level or --nodes replaces an earlier one, and a bad
  // option before --help is refused before the help is reached.
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      Help();
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("gomoku-brain %s\n", GOMOKU_VERSION);
      return 0;
    }
    const char *value = nullptr;
    if (std::strcmp(arg, "--nodes") == 0 || std::strncmp(arg, "--nodes=", 8) == 0) {
      // Both spellings begin with the seven characters of "--nodes", so arg[7] is either '=' or
      // the terminating zero.
      if (arg[7] == '=') {
        value = arg + 8;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return Refuse("--nodes needs a number");
      }
      if (!ParseNodes(value, &nodes)) return Refuse("no node count '" + Quote(value) + "'");
      // Skips ParseLevel at the foot of the loop, which is there for the two spellings of --level.
      continue;
    }
    if (std::strcmp(arg, "--level") == 0) {
      if (i + 1 >= argc) return Refuse("--level needs a number");
      value = argv[++i];
    } else if (std::strncmp(arg, "--level=", 8) == 0) {
      value = arg + 8;
    } else {
      return Refuse("unknown option '" + Quote(arg) + "'");
    }
    if (!ParseLevel(value, &level)) return Refuse("no level '" + Quote(value) + "' (see --help)");
  }
  std::ios::sync_with_stdio(false);
  Brain brain(level);
  brain.SetNodeBudget(nodes);
  std::string line;
  bool tooLong;
  // Ended() is asked first, so that once the brain has ended no further read can block on input.
  while (!brain.Ended() && ReadLine(std::cin, line, tooLong)) {
    for (const std::string &out : tooLong ? brain.LineTooLong() : brain.Command(line))
      std::cout << out << '\n';
    // The manager waits for the answer before it sends more; on a pipe an unflushed reply could
    // stay in the buffer and stall both sides.
    std::cout.flush();
  }
  return 0;
}
