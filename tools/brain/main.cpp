// gomoku-brain [--level 0|1|2|3] [--nodes N]: the computer player as a Gomocup brain on
// standard input and output; 3, the master engine, unless told otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "brain.h"

int main(int argc, char **argv) {
  int level = 3;
  long long nodes = 0;  // the master's fixed budget per move; 0: the manager's time
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc && std::atoll(argv[i + 1]) > 0) {
      nodes = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 1 &&
        argv[i + 1][0] >= '0' && argv[i + 1][0] <= '3') {
      level = argv[++i][0] - '0';
    } else {
      std::fprintf(stderr, "usage: gomoku-brain [--level 0|1|2|3] [--nodes N]\n");
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  Brain brain(level);
  brain.SetNodeBudget(nodes);
  std::string line;
  bool tooLong;
  while (!brain.Ended() && ReadLine(std::cin, line, tooLong)) {
    for (const std::string &out : tooLong ? brain.LineTooLong() : brain.Command(line))
      std::cout << out << '\n';
    std::cout.flush();
  }
  return 0;
}
