// Drives gomoku-brain through its standard input and output, as a Gomocup
// manager does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/brain/brain.h"

namespace {

class BrainProcess {
 public:
  // An empty level starts the brain with no arguments: its default level.
  explicit BrainProcess(const char *level = "2")
      : child_(*level ? std::vector<std::string>{BRAIN_PATH, "--level", level}
                      : std::vector<std::string>{BRAIN_PATH}) {}
  void Send(const std::string &line) { ASSERT_TRUE(child_.WriteLine(line)); }
  // The next line, or "<timeout>" after a generous wait.
  std::string Read() { return child_.ReadLine(20000); }
  std::string Ask(const std::string &line) {
    Send(line);
    return Read();
  }
  // Exit status once the brain has ended by itself.
  int Wait() { return child_.Wait(); }
  // The most memory the brain has held so far, in KiB, or -1.
  long PeakMemoryKb() const { return child_.PeakMemoryKb(); }

 private:
  ChildProcess child_;
};

bool ParseMove(const std::string &s, int &x, int &y) {
  char tail;
  return std::sscanf(s.c_str(), "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && x < 15 && y >= 0 && y < 15;
}

bool Five(const int (&b)[15][15], int x, int y) {
  const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (auto &d : dirs) {
    int n = 1;
    for (int s : {1, -1})
      for (int k = 1;; ++k) {
        int px = x + s * k * d[0], py = y + s * k * d[1];
        if (px < 0 || px >= 15 || py < 0 || py >= 15 || b[py][px] != b[y][x]) break;
        ++n;
      }
    if (n >= 5) return true;
  }
  return false;
}

// Nothing a terminal would act on, nothing that is not plain text.
bool Printable(const std::string &s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

TEST(Brain, StartAboutAndEnd) {
  BrainProcess brain;
  EXPECT_EQ(brain.Ask("START 20").substr(0, 5), "ERROR");
  EXPECT_EQ(brain.Ask("TURN 7,7").substr(0, 5), "ERROR");  // no game yet
  EXPECT_EQ(brain.Ask("START 15"), "OK");
  EXPECT_NE(brain.Ask("ABOUT").find("name=\"gomoku-brain\", version=\"" GOMOKU_VERSION "\""),
            std::string::npos);
  EXPECT_EQ(brain.Ask("FROBNICATE").substr(0, 7), "UNKNOWN");
  brain.Send("END");
  EXPECT_EQ(brain.Wait(), 0);
}

TEST(Brain, BadInputIsRefusedAndPlayGoesOn) {
  BrainProcess brain;
  ASSERT_EQ(brain.Ask("START 15"), "OK");
  int x, y;
  ASSERT_TRUE(ParseMove(brain.Ask("TURN 7,7"), x, y));
  const char *bad[] = {"TURN 15,3",    "TURN 3,-1", "TURN a,b",          "TURN 3", "TURN 3,4,5", "TURN 7,7",
                       "TAKEBACK 0,0", "START",     "TURN 99999999999,1"};
  for (const char *line : bad) EXPECT_EQ(brain.Ask(line).substr(0, 5), "ERROR") << line;
  std::string reply = brain.Ask(std::string("TURN ") + std::to_string(x) + "," + std::to_string(y));
  EXPECT_EQ(reply.substr(0, 5), "ERROR") << "the brain's own stone is occupied too";
  int x2, y2;
  ASSERT_TRUE(ParseMove(brain.Ask("TURN 0,0"), x2, y2));
  EXPECT_FALSE((x2 == 0 && y2 == 0) || (x2 == 7 && y2 == 7) || (x2 == x && y2 == y));
}

TEST(Brain, BoardCommand) {
  BrainProcess brain;
  ASSERT_EQ(brain.Ask("START 15"), "OK");
  // The opponent (2) has four in a row: the brain must block at (4, 0).
  for (const char *l : {"BOARD", "0,0,2", "1,0,2", "2,0,2", "3,0,2", "7,7,1", "9,3,1", "12,12,1", "5,10,1"})
    brain.Send(l);
  EXPECT_EQ(brain.Ask("DONE"), "4,0");

  // A refused position leaves the last one in place.
  for (const char *l : {"BOARD", "1,1,1", "16,1,2", "2,2,1"}) brain.Send(l);
  EXPECT_EQ(brain.Ask("DONE").substr(0, 5), "ERROR");
  for (const char *l : {"BOARD", "1,1,1", "1,1,2"}) brain.Send(l);
  EXPECT_EQ(brain.Ask("DONE").substr(0, 5), "ERROR") << "a point given twice";

  // A position that already holds five is refused; old winning lines (3)
  // are nobody's and are never played on.
  for (const char *l : {"BOARD", "0,5,1", "1,5,1", "2,5,1", "3,5,1", "4,5,1"}) brain.Send(l);
  EXPECT_EQ(brain.Ask("DONE").substr(0, 5), "ERROR");
  brain.Send("BOARD");
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      if (!(x == 14 && y == 14)) brain.Send(std::to_string(x) + "," + std::to_string(y) + ",3");
  EXPECT_EQ(brain.Ask("DONE"), "14,14");
  EXPECT_EQ(brain.Ask("TURN 0,0").substr(0, 5), "ERROR");
}

TEST(Brain, FirstStoneOnAnEmptyBoardIsTheCentre) {
  for (const char *level : {"0", "1", "2"}) {
    BrainProcess brain(level);
    ASSERT_EQ(brain.Ask("START 15"), "OK");
    EXPECT_EQ(brain.Ask("BEGIN"), "7,7") << "level " << level;
    brain.Send("BOARD");
    EXPECT_EQ(brain.Ask("DONE"), "7,7") << "an empty BOARD, level " << level;
  }
}

TEST(Brain, BadInputIsQuotedShortAndPrintable) {
  BrainProcess brain;
  ASSERT_EQ(brain.Ask("START 15"), "OK");
  std::string reply = brain.Ask(std::string(1 << 20, 'Q'));
  EXPECT_EQ(reply.substr(0, 5), "ERROR");
  EXPECT_LT(reply.size(), 200u);
  reply = brain.Ask("\x1b]0;title\x07\x1b[2J\xff" + std::string(300, 'z'));
  EXPECT_EQ(reply.substr(0, 7), "UNKNOWN");
  EXPECT_TRUE(Printable(reply)) << reply;
  EXPECT_LT(reply.size(), 200u);

  // Inside BOARD, an overlong line and an unprintable one spoil the block;
  // the refusal names the first and stays short and plain.
  brain.Send("BOARD");
  brain.Send("\x1b[31m1,1,1");
  brain.Send(std::string(100000, '1'));
  reply = brain.Ask("DONE");
  EXPECT_EQ(reply.substr(0, 5), "ERROR");
  EXPECT_TRUE(Printable(reply)) << reply;
  EXPECT_LT(reply.size(), 200u);
  EXPECT_NE(brain.Ask("ABOUT").find("gomoku-brain"), std::string::npos) << "the brain goes on";
}

TEST(Brain, BadBoardLinesAreNotKept) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak says nothing here";
#endif
  BrainProcess brain;
  ASSERT_EQ(brain.Ask("START 15"), "OK");
  long before = brain.PeakMemoryKb();
  ASSERT_GT(before, 0);
  brain.Send("BOARD");
  // 20 MB of bad lines, each well under the length limit.
  std::string block;
  for (int i = 0; i < 20000; ++i) block += std::string(1000, '9') + ",1,1\n";
  brain.Send(block);
  std::string reply = brain.Ask("DONE");
  EXPECT_EQ(reply.substr(0, 5), "ERROR");
  EXPECT_LT(reply.size(), 200u);
  EXPECT_LT(brain.PeakMemoryKb() - before, 8 * 1024) << "KiB more at the brain's peak";
}

TEST(Brain, WholeGamesBetweenTwoBrains) {
  const char *pairs[][2] = {{"2", "0"}, {"1", "2"}};
  for (auto &pair : pairs) {
    BrainProcess a(pair[0]), b(pair[1]);
    ASSERT_EQ(a.Ask("START 15"), "OK");
    ASSERT_EQ(b.Ask("START 15"), "OK");
    int board[15][15] = {};
    std::string move = a.Ask("BEGIN");
    BrainProcess *next = &b;
    int player = 1, moves = 0;
    bool ended = false;
    while (!ended) {
      int x, y;
      ASSERT_TRUE(ParseMove(move, x, y)) << "move " << moves << ": '" << move << "'";
      ASSERT_EQ(board[y][x], 0) << "occupied point " << move;
      board[y][x] = player;
      ++moves;
      ended = Five(board, x, y) || moves == 225;
      if (!ended) {
        move = next->Ask("TURN " + std::to_string(x) + "," + std::to_string(y));
        next = next == &a ? &b : &a;
        player = 3 - player;
      }
    }
    EXPECT_GE(moves, 9) << pair[0] << " vs " << pair[1];
  }
}

// Plays one game; returns the winner (1 the brain that begins, 2 the
// other, 0 a draw) and fails the test on any illegal reply.
int PlayGame(BrainProcess &first, BrainProcess &second) {
  int board[15][15] = {};
  std::string move = first.Ask("BEGIN");
  BrainProcess *next = &second;
  int player = 1;
  for (int moves = 0; moves < 225; ++moves) {
    int x, y;
    EXPECT_TRUE(ParseMove(move, x, y)) << "move " << moves << ": '" << move << "'";
    if (!ParseMove(move, x, y) || board[y][x] != 0) return -1;
    board[y][x] = player;
    if (Five(board, x, y)) return player;
    move = next->Ask("TURN " + std::to_string(x) + "," + std::to_string(y));
    next = next == &first ? &second : &first;
    player = 3 - player;
  }
  return 0;
}

TEST(Brain, MasterTakesTheSettingsAndFindsTheForcedMoves) {
  BrainProcess master("3");
  // Settings the manager may send, the odd ones included: none is answered.
  for (const char *l : {"INFO timeout_turn 100", "INFO timeout_match 100000", "INFO time_left 90000",
                        "INFO max_memory 20000000", "INFO time_left soon", "INFO rule 0", "INFO"})
    master.Send(l);
  ASSERT_EQ(master.Ask("START 15"), "OK");
  // The opponent's four on the top row must be stopped at 4,0.
  for (const char *l : {"BOARD", "0,0,2", "1,0,2", "2,0,2", "3,0,2", "7,7,1", "9,3,1", "12,12,1", "5,10,1"})
    master.Send(l);
  EXPECT_EQ(master.Ask("DONE"), "4,0");
  // Its own four comes first.
  for (const char *l :
       {"BOARD", "0,0,2", "1,0,2", "2,0,2", "3,0,2", "6,7,1", "7,7,1", "8,7,1", "9,7,1", "5,7,2"})
    master.Send(l);
  EXPECT_EQ(master.Ask("DONE"), "10,7");
  // Old winning lines (3) are walls: the four on row 9 that runs into one
  // can only be finished at its open end.
  for (const char *l : {"BOARD", "2,9,3", "3,9,1", "4,9,1", "5,9,1", "6,9,1", "0,0,2", "14,0,2", "0,14,2"})
    master.Send(l);
  EXPECT_EQ(master.Ask("DONE"), "7,9");
}

// Figures beyond any real limit are read as the largest sane one: a turn
// limit past 2^32 once wrapped to a 5 ms think, and one of 10^12 ms kept
// the brain thinking for ever, deaf to END.
TEST(Brain, InfoFiguresAreClampedToASaneRange) {
  struct Case {
    const char *line;
    int budget;
  } cases[] = {
      {"INFO timeout_turn 4294967396", 54000},
      {"INFO timeout_turn 999999999999", 54000},
      {"INFO timeout_turn 99999999999999999999999999", 54000},
      {"INFO timeout_turn 1000", 900},
      {"INFO timeout_turn 0", 80},
  };
  for (const Case &c : cases) {
    Brain brain(3);
    brain.Command(c.line);
    EXPECT_EQ(brain.TurnBudget(), c.budget) << c.line;
  }
  // A match clock near the end still rations the turn, however huge the
  // numbers around it.
  Brain brain(3);
  for (const char *l : {"INFO timeout_turn 999999999999", "INFO timeout_match 999999999999999",
                        "INFO time_left 12000", "INFO max_memory 999999999999999"})
    brain.Command(l);
  EXPECT_EQ(brain.TurnBudget(), 900);
}

TEST(Brain, MasterAtANodeBudgetAnswersTheSameEveryTime) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    ChildProcess child({BRAIN_PATH, "--level", "3", "--nodes", "3000"});
    ASSERT_TRUE(child.WriteLine("START 15"));
    ASSERT_EQ(child.ReadLine(20000), "OK");
    for (const char *l : {"BOARD", "7,7,2", "8,7,1", "6,6,2", "8,8,1", "9,9,2", "DONE"})
      ASSERT_TRUE(child.WriteLine(l));
    std::string move = child.ReadLine(20000);
    int x, y;
    ASSERT_TRUE(ParseMove(move, x, y)) << move;
    if (run == 0) first = move;
    EXPECT_EQ(move, first);
    ASSERT_TRUE(child.WriteLine("END"));
    EXPECT_EQ(child.Wait(), 0);
  }
}

// Whole games of the brain started without a level (the master) against
// level 2 with either colour: every reply is legal and every game ends. Who wins depends on the
// thinking time the machine gives it, so it is measured by gomoku-match,
// not asserted here.
TEST(Brain, DefaultBrainPlaysWholeGamesAgainstLevelTwo) {
  for (int masterFirst = 0; masterFirst < 2; ++masterFirst) {
    BrainProcess master(""), level2("2");
    master.Send("INFO timeout_turn 100");
    ASSERT_EQ(master.Ask("START 15"), "OK");
    ASSERT_EQ(level2.Ask("START 15"), "OK");
    int winner = masterFirst ? PlayGame(master, level2) : PlayGame(level2, master);
    EXPECT_GE(winner, 0) << (masterFirst ? "master first" : "master second");
    std::printf("master %s: %s\n", masterFirst ? "first" : "second",
                winner == 0                       ? "draw"
                : winner == (masterFirst ? 1 : 2) ? "won"
                                                  : "lost");
  }
}

}  // namespace
