// Records looked at again: reading .psq files (the game's own, other
// tools', and damaged ones), the replay on the board with its keys, and
// the record named on the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/command_line.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "ui/replay.h"
#include "window_fixture.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so callers can name a path in a folder that doesn't exist yet.
// Binary mode keeps each \r\n and zero byte as written, and the temporary stream closes at the end
// of the statement, so the file is complete on return.
void WriteFile(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const char HEADER[] = "Piskvorky 15x15, 11:11, 0\r\n";

TEST(RecordFile, ReadsRecordsAndSaysWhatIsWrongWithDamagedOnes) {
  const struct {
    const char *what;
    // A std::string rather than a char pointer, because the binary case holds zero bytes; its
    // length of 16 is passed explicitly, or the text would stop at the first of them.
    std::string text;
    int moves;           // -1: refused
    const char *reason;  // part of the reason when refused
  } cases[] = {
      {"the game's own, with its notes", std::string(HEADER) + "8,8,0\r\n9,9,0\r\n1,15,0\r\nResult: draw\r\n",
       3, ""},
      {"another tool's, with times and brains",
       "Piskvorky 15x15, 7:7, 1\n8,8,1500\n8,9,-1\n15,15,20\npbrain-a.exe\npbrain-b.exe\n-1\n", 3, ""},
      {"no line end after the last move", std::string(HEADER) + "8,8,0", 1, ""},
      {"no moves", HEADER, 0, ""},
      {"empty", "", -1, "不是棋谱文件"},
      {"not a record", "hello, world\n1,1,0\n", -1, "不是棋谱文件"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), -1, "不是棋谱文件"},
      {"header cut short", "Piskvor", -1, "不是棋谱文件"},
      {"another board", "Piskvorky 20x20, 11:11, 0\n8,8,0\n", -1, "15×15"},
      {"move cut short", std::string(HEADER) + "8,8,0\r\n9,", -1, "第 3 行的落子不完整"},
      {"move without its time", std::string(HEADER) + "8,8\r\n", -1, "第 2 行的落子不完整"},
      {"column 16", std::string(HEADER) + "16,1,0\r\n", -1, "第 2 行的落子不在棋盘上"},
      {"row 0", std::string(HEADER) + "5,0,0\r\n", -1, "不在棋盘上"},
      {"a number beyond any", std::string(HEADER) + "99999999999999999999,1,0\r\n", -1, "不在棋盘上"},
      {"the same point twice", std::string(HEADER) + "8,8,0\r\n9,9,0\r\n8,8,0\r\n", -1, "第 4 行的落子重复"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PsqRecord record;
    // No case has 77 moves, so an accepted text must have set the count, and a refused one that
    // wrote to it would show.
    record.count = 77;
    std::string reason;
    bool ok = ParsePsqText(c.text, &record, &reason);
    EXPECT_EQ(ok, c.moves >= 0) << reason;
    if (ok) {
      EXPECT_EQ(record.count, c.moves);
    } else {
      EXPECT_EQ(record.count, 77) << "a refused record changes nothing";
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
  PsqRecord record;
  std::string reason;
  // Column and row differ on purpose: "15,1" must become {14, 0}, so swapped coordinates would
  // fail as surely as a missing subtraction.
  ASSERT_TRUE(ParsePsqText(std::string(HEADER) + "15,1,0\r\n", &record, &reason));
  EXPECT_EQ(record.moves[0][0], 14) << "columns and rows count from 1 in the file";
  EXPECT_EQ(record.moves[0][1], 0);
}

TEST(RecordFile, OnlyARegularFileOfBoundedSizeIsRead) {
  // mkdtemp writes the unique name over the X's, so this has to be a writable array, not a pointer
  // to a literal.
  char folder[] = "/tmp/gomoku-replay-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  // Begins with a valid header and grows until it first exceeds RECORD_FILE_MAX, ending at most
  // one padding line above the limit.
  std::string big = HEADER;
  while (big.size() <= RECORD_FILE_MAX) big += "Note: padding after the moves\r\n";
  WriteFile(base + "/big.psq", big);
  // A folder with a record's extension: the name alone must not get it opened. /dev/zero below
  // makes the same point for a device, whose reading would never reach an end.
  fs::create_directories(base + "/folder.psq");
  const struct {
    const char *what;
    std::string path;
    const char *reason;
  } cases[] = {
      {"oversized", base + "/big.psq", "文件过大"},
      {"missing", base + "/none.psq", "文件不存在"},
      {"a folder", base + "/folder.psq", "不是普通文件"},
      {"a device", "/dev/zero", "不是普通文件"},
  };
  for (const auto &c : cases) {
    PsqRecord record;
    std::string reason;
    // EXPECT rather than ASSERT, so a failing case doesn't leave the test before the folder is
    // removed.
    EXPECT_FALSE(ReadPsqFile(c.path, &record, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  fs::remove_all(base);
}

TEST(CommandLine, TakesOneRecordAndRefusesWhatItDoesNotKnow) {
  char folder[] = "/tmp/gomoku-cmdline-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Blanks in both the folder and the file name. Unquoted, this path must still count as one
  // record, while two whole paths with a blank between them are refused.
  const std::string plain = std::string(folder) + "/game.psq",
                    blanks = std::string(folder) + "/my games/a b.psq";
  WriteFile(plain, HEADER);
  WriteFile(blanks, HEADER);
  const struct {
    std::string line;
    // -1 lets the program go on, with or without a record; 0 is an answered option and 2 a
    // refusal.
    int status;
    std::string record;
  } cases[] = {
      {"", -1, ""},
      {"   ", -1, ""},
      {plain, -1, plain},
      {"  " + plain + " ", -1, plain},
      {blanks, -1, blanks},                // as the Linux entry joins its arguments
      {"\"" + blanks + "\"", -1, blanks},  // as Windows quotes a path with blanks
      {"--version", 0, ""},
      {std::string(folder) + "/none.psq", 2, ""},
      {plain + " " + plain, 2, ""},
      {plain + " --frobnicate", 2, ""},
  };
  for (const auto &c : cases) {
    // Each case without a record expects "", so this value also shows that the output is cleared
    // on a refusal.
    std::string record = "untouched";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = HandleCommandLine(c.line.c_str(), &record);
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.line << ": " << err;
    EXPECT_EQ(record, c.record) << c.line;
  }
  fs::remove_all(folder);
}

class Replay : public GameWindow {
 protected:
  void Key(UINT key) {
    testsupport::PressKey(key);
    testsupport::PumpPending();
  }
  // The move counter: a dark box in the right column, its text at the left.
  bool ShowsCounter() {
    testsupport::Image image = Shot();
    // Two points of the box, six pixels apart, must both have its colour, so a single matching
    // pixel of the background isn't enough.
    return image.At(598, 146) == RGB(30, 62, 70) && image.At(598, 140) == RGB(30, 62, 70);
  }
  fs::path RecordsFolder() const { return fs::path(configFolder) / "gomoku" / "records"; }
};

TEST_F(Replay, F3ShowsTheLatestRecordMoveByMoveAndGivesTheGameBack) {
  // A game of nine moves, recorded; then a game of two under way.
  gameMode = MODE_TWO_PLAYERS;
  // Player 1 takes columns 2 to 6 of row 0, player 2 columns 2 to 5 of row 9. The fifth stone at
  // (6, 0) wins as move nine, so no answer follows it.
  for (int i = 0; i < 5; ++i) {
    ClickPoint(2 + i, 0);
    if (i < 4) ClickPoint(2 + i, 9);
  }
  ASSERT_EQ(gameOver, 1);
  Click(550, 200);  // Start
  ClickPoint(7, 7);
  ClickPoint(8, 8);
  ASSERT_EQ(historyLen, 2);

  Key(VK_F3);
  ASSERT_TRUE(ReplayActive());
  // The replay opens at the end of the record, not at its start.
  EXPECT_EQ(ReplayShown(), 9);
  EXPECT_EQ(ReplayLength(), 9);
  testsupport::Image image = Shot();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsWinMark(image, 2 + i, 0)) << "the five is marked at the end";
  EXPECT_TRUE(ShowsStone(image, 3, 9, piece2));
  EXPECT_TRUE(ShowsBareBoard(image, 7, 7)) << "the game put aside is not shown";
  EXPECT_TRUE(ShowsCounter());

  // Each step goes on from the one before, so their order matters: 9, 8, 7, 0, then Left stays at
  // 0; 1, 9, then Right stays at 9.
  const struct {
    UINT key;
    int shown;
  } steps[] = {{VK_LEFT, 8},  {VK_LEFT, 7}, {VK_HOME, 0}, {VK_LEFT, 0},
               {VK_RIGHT, 1}, {VK_END, 9},  {VK_RIGHT, 9}};
  for (const auto &s : steps) {
    Key(s.key);
    EXPECT_EQ(ReplayShown(), s.shown) << s.key;
    // The replay shows its position through the same history and board as a live game, which is
    // why the game under way has to be put aside and given back.
    EXPECT_EQ(historyLen, s.shown) << s.key;
  }
  Key(VK_LEFT);
  image = Shot();
  EXPECT_TRUE(ShowsBareBoard(image, 6, 0)) << "the last move is gone";
  // The stone at (2, 0) is still there after eight moves; its mark must go because the five is no
  // longer complete.
  EXPECT_FALSE(ShowsWinMark(image, 2, 0)) << "and the mark with it";
  // Clicks on the board and take-backs do nothing to a record.
  ClickPoint(12, 12);
  ClickPoint(12, 12, testsupport::BUTTON_RIGHT);
  EXPECT_EQ(ReplayShown(), 8);
  EXPECT_EQ(board[12 * 15 + 12], 0);

  // Any other key ends it: the game put aside comes back, and goes on.
  Key(VK_ESCAPE);
  EXPECT_FALSE(ReplayActive());
  EXPECT_FALSE(ShowsCounter());
  // The two stones of the interrupted game, not the eight last shown from the record.
  ASSERT_EQ(historyLen, 2);
  EXPECT_EQ(board[7 * 15 + 7], 1);
  EXPECT_EQ(board[8 * 15 + 8], 2);
  EXPECT_EQ(gameOver, 0);
  ClickPoint(9, 9);
  EXPECT_EQ(historyLen, 3);

  // Start ends it too, and starts a new game.
  Key(VK_F3);
  ASSERT_TRUE(ReplayActive());
  Click(550, 200);
  EXPECT_FALSE(ReplayActive());
  // The game put aside had three stones by now, so 0 shows that Start began a new one instead of
  // bringing it back.
  EXPECT_EQ(historyLen, 0);
}

TEST_F(Replay, ADamagedRecordIsSaidAndLeavesAnEmptyBoard) {
  gameMode = MODE_TWO_PLAYERS;
  // A stone on the board beforehand, so that the empty board below is the result of the failed
  // opening.
  ClickPoint(7, 7);
  const std::string path = (RecordsFolder() / "broken.psq").string();
  WriteFile(path, std::string(HEADER) + "8,8,0\r\n16,1,0\r\n");
  OpenReplay(path);
  testsupport::PumpPending();
  EXPECT_EQ(Text(panelDisplay), "无法打开棋谱 broken.psq: 第 3 行的落子不在棋盘上");
  EXPECT_EQ(historyLen, 0);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 7, 7));
  // Keys go to the window with the focus, and the panel's input box may hold it while the message
  // is shown.
  SetFocus(mainWindow);
  Key(VK_SPACE);
  EXPECT_FALSE(ReplayActive());
  // Space places a stone, so after the failed opening the keys belong to an ordinary game again.
  EXPECT_EQ(historyLen, 1);

  // No record at all yet.
  fs::remove_all(RecordsFolder());
  Key(VK_F3);
  EXPECT_FALSE(ReplayActive());
  EXPECT_EQ(Text(panelDisplay), "还没有保存的棋谱。");
}

}  // namespace
}  // namespace uitest
