// What the game does for a player beyond the rules of the game: settings
// remembered between runs, the winning line marked until the next game,
// every finished game recorded as a .psq file, and keys for the buttons.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "net/net_game.h"
#include "net/packet.h"
#include "ui/finished_game.h"
#include "ui/label.h"
#include "ui/game_state.h"
#include "ui/play.h"
#include "ui/settings.h"
#include "ui/shell.h"
#include "ui/sprites.h"
#include "window_fixture.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using testsupport::BUTTON_RIGHT;

constexpr POINT START_BUTTON{550, 200}, OPTIONS_BUTTON{550, 280}, HELP_BUTTON{550, 360},
    RETURN_BUTTON{70, 462};
POINT ModeButton(int mode) { return POINT{244 + 110 * mode, 163}; }
POINT RowButton(int i) { return POINT{244 + 110 * i, 213}; }
POINT PaletteCell(int picture) {
  return POINT{194 + ((picture - 1) % 8) * 36 + 18, 249 + ((picture - 1) / 8) * 35 + 17};
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A reader of Piskvork's .psq records as other tools read them: a header
// "Piskvorky WxH, ..." and then "x,y,time" lines, counted from 1, up to the
// first line that is not a move.
struct PsqGame {
  int width = 0, height = 0;
  std::vector<std::pair<int, int>> moves;  // counted from 0
};
bool ParsePsq(const std::string &text, PsqGame *out) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) ||
      std::sscanf(line.c_str(), "Piskvorky %dx%d,", &out->width, &out->height) != 2)
    return false;
  while (std::getline(in, line)) {
    int x, y, time;
    char end;
    if (std::sscanf(line.c_str(), "%d,%d,%d%c", &x, &y, &time, &end) < 3) break;
    if (x < 1 || x > out->width || y < 1 || y > out->height) return false;
    out->moves.emplace_back(x - 1, y - 1);
  }
  return true;
}

class Comforts : public GameWindow {
 protected:
  void SetUp() override {
    ForgetUnsavedRecords();
    GameWindow::SetUp();
  }
  void TearDown() override {
    GameWindow::TearDown();
    ForgetUnsavedRecords();
  }
  void Press(POINT p, testsupport::MouseButton button = testsupport::BUTTON_LEFT) { Click(p.x, p.y, button); }
  fs::path GameFolder() const { return fs::path(configFolder) / "gomoku"; }
  fs::path SettingsFile() const { return GameFolder() / "settings.ini"; }
  std::vector<fs::path> Records() const {
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(GameFolder() / "records", error))
      out.push_back(entry.path());
    return out;
  }
  // Quits and starts the program again as far as its state goes: the
  // variables go back to their values at process start.
  void Restart() {
    DestroyWindow(mainWindow);
    testsupport::PumpPending();
    testsupport::ClearQuit();
    gameMode = MODE_COMPUTER;
    difficulty = 0;
    netRole = ROLE_HOST;
    game.computerMovesFirst = false;
    piece1 = piece2 = 0;
    std::strcpy(hostAddress, "192.168.0.1");
    relayAddress[0] = '\0';
    addressBox = nullptr;
    screen = SCREEN_BOARD;
    finishedGame = FinishedGame();
    recordsFolder.clear();
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    testsupport::PumpPending();
  }
  void ExpectStartUpSettings() {
    EXPECT_EQ(gameMode, MODE_COMPUTER);
    EXPECT_EQ(difficulty, 0);
    EXPECT_EQ(piece1, 15);
    EXPECT_EQ(piece2, 16);
    EXPECT_STREQ(hostAddress, "192.168.0.1");
  }
  // Two players: player 1 on row 0 from column 0 (diagonal when asked),
  // player 2 on row 5, until player 1 has five.
  void PlayFive(bool diagonal = false) {
    gameMode = MODE_TWO_PLAYERS;
    for (int i = 0; i < 5; ++i) {
      ClickPoint(2 + i, diagonal ? 2 + i : 0);
      if (i < 4) ClickPoint(2 + i, 9);
    }
    ASSERT_EQ(gameOver, 1);
  }
};

// ---------------------------------------------------------------- settings

TEST(SettingsFile, RoundTripsEverySetting) {
  Settings cases[3];
  cases[1].mode = MODE_NETWORK, cases[1].difficulty = 2, cases[1].piece1 = 3, cases[1].piece2 = 9;
  cases[1].role = ROLE_GUEST;
  cases[1].computerFirst = true;
  cases[1].hostAddress = "gomoku-host.example.lan";
  cases[1].relayAddress = "relay.example.org:9000/friday";
  cases[2].mode = MODE_TWO_PLAYERS, cases[2].difficulty = DIFFICULTY_MASTER, cases[2].piece1 = 8,
  cases[2].piece2 = 1;
  cases[2].hostAddress = "";
  for (const Settings &s : cases) {
    SCOPED_TRACE(FormatSettings(s));
    Settings back;
    back.mode = -1;
    ASSERT_TRUE(ParseSettings(FormatSettings(s), &back));
    EXPECT_EQ(back.mode, s.mode);
    EXPECT_EQ(back.difficulty, s.difficulty);
    EXPECT_EQ(back.role, s.role);
    EXPECT_EQ(back.computerFirst, s.computerFirst);
    EXPECT_EQ(back.piece1, s.piece1);
    EXPECT_EQ(back.piece2, s.piece2);
    EXPECT_EQ(back.hostAddress, s.hostAddress);
    EXPECT_EQ(back.relayAddress, s.relayAddress);
  }
  // Windows line ends and a setting this version does not know are fine.
  Settings back;
  EXPECT_TRUE(
      ParseSettings("# gomoku settings "
                    "1\r\nmode=1\r\ndifficulty=2\r\nsound=off\r\npiece1=1\r\npiece2=2\r\nhost=10.0.0.7\r\n",
                    &back));
  EXPECT_EQ(back.mode, 1);
  EXPECT_EQ(back.hostAddress, "10.0.0.7");
  EXPECT_EQ(back.relayAddress, "");  // a file from before the host's address box
  EXPECT_EQ(back.role, ROLE_HOST);   // and from before the role was kept
  EXPECT_FALSE(back.computerFirst);  // and from before the computer could move first
}

// A damaged file keeps every setting that reads well; the rest, and all of
// a file that is not ours, fall back to the start-up values.
TEST(SettingsFile, ADamagedFileKeepsWhatReadsWell) {
  Settings chosen;
  chosen.mode = MODE_NETWORK, chosen.difficulty = 2, chosen.role = ROLE_WATCHER, chosen.piece1 = 3,
  chosen.piece2 = 9, chosen.hostAddress = "host.example", chosen.relayAddress = "relay.example";
  chosen.computerFirst = true;
  const std::string good = FormatSettings(chosen);
  auto replace = [&](const std::string &from, const std::string &to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const Settings start;
  const struct {
    const char *what;
    std::string text;
    const char *reset;  // the setting that goes back: "all", "none" or its key
  } cases[] = {
      {"empty", "", "all"},
      {"header only", "# gomoku settings 1\n", "all-but-header"},
      {"no header", good.substr(good.find('\n') + 1), "all"},
      {"another header", replace("settings 1", "settings 9"), "all"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "all"},
      {"a setting missing", replace("difficulty=2\n", ""), "difficulty"},
      {"a setting twice", good + "mode=1\n", "none"},
      {"a line without =", good + "garbage\n", "none"},
      {"mode out of range", replace("mode=2", "mode=3"), "mode"},
      {"negative strength", replace("difficulty=2", "difficulty=-1"), "difficulty"},
      {"strength not a number", replace("difficulty=2", "difficulty=x"), "difficulty"},
      {"no such role", replace("role=2", "role=3"), "role"},
      {"no such first player", replace("first=computer", "first=both"), "first"},
      {"huge number", replace("piece1=3", "piece1=99999999999999999999"), "piece1"},
      {"picture 0", replace("piece1=3", "piece1=0"), "piece1"},
      {"picture 17", replace("piece2=9", "piece2=17"), "piece2"},
      {"pictures of one colour", replace("piece1=3", "piece1=1"), "pieces"},
      {"address with a control character", replace("host.example", "host\x1b[2J"), "host"},
      {"address too long", replace("host.example", std::string(200, 'a')), "host"},
      {"relay address too long", replace("relay.example", std::string(200, 'a')), "relay"},
      {"cut short in the last line", good.substr(0, good.size() - 5), "relay"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Settings out;
    out.hostAddress = "untouched";
    std::string problem;
    EXPECT_FALSE(ParseSettings(c.text, &out, &problem));
    EXPECT_FALSE(problem.empty()) << "the player is told why";
    std::string reset = c.reset;
    bool all = reset == "all" || reset == "all-but-header";
    EXPECT_EQ(out.mode, all || reset == "mode" ? start.mode : chosen.mode);
    EXPECT_EQ(out.difficulty, all || reset == "difficulty" ? start.difficulty : chosen.difficulty);
    EXPECT_EQ(out.role, all || reset == "role" ? start.role : chosen.role);
    EXPECT_EQ(out.computerFirst, all || reset == "first" ? start.computerFirst : chosen.computerFirst);
    bool pieces = all || reset == "pieces";
    EXPECT_EQ(out.piece1, pieces || reset == "piece1" ? start.piece1 : chosen.piece1);
    EXPECT_EQ(out.piece2, pieces || reset == "piece2" ? start.piece2 : chosen.piece2);
    EXPECT_EQ(out.hostAddress, all || reset == "host" ? start.hostAddress : chosen.hostAddress);
    EXPECT_EQ(out.relayAddress, all || reset == "relay" ? start.relayAddress : chosen.relayAddress);
  }
}

TEST_F(Comforts, SettingsAreKeptBetweenRuns) {
  ExpectStartUpSettings();
  Press(OPTIONS_BUTTON);
  Press(RowButton(2));     // strength 2
  Press(POINT{354, 383});  // the computer moves first
  Press(PaletteCell(3));
  Press(PaletteCell(9), BUTTON_RIGHT);
  Press(ModeButton(MODE_NETWORK));
  ASSERT_NE(addressBox, nullptr);
  SetWindowTextA(addressBox, "relay.example.org/friday");  // the host's
  Press(RowButton(ROLE_GUEST));
  SetWindowTextA(addressBox, "gomoku-host.example.lan");
  Press(RETURN_BUTTON);
  ASSERT_TRUE(fs::exists(SettingsFile()));

  Restart();
  EXPECT_EQ(gameMode, MODE_NETWORK);
  EXPECT_EQ(difficulty, 2);
  EXPECT_EQ(piece1, 3);
  EXPECT_EQ(piece2, 9);
  EXPECT_STREQ(hostAddress, "gomoku-host.example.lan");
  EXPECT_STREQ(relayAddress, "relay.example.org/friday");
  EXPECT_EQ(netRole, ROLE_GUEST);
  EXPECT_TRUE(game.computerMovesFirst);
  // A remembered network mode waits for Start, as a chosen one does.
  EXPECT_EQ(netConnected, 0);
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_START_DARK));

  // Closing the window on the options screen keeps what was chosen there.
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_TWO_PLAYERS));
  Restart();
  EXPECT_EQ(gameMode, MODE_TWO_PLAYERS);

  // Against the computer, a remembered first move is made at start-up.
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_COMPUTER));
  Restart();
  EXPECT_EQ(historyLen, 1);
  EXPECT_EQ(board[7 * BOARD_SIZE + 7], 1);
}

TEST_F(Comforts, ADamagedSettingsFileIsSaidOnceAndWhatReadsWellKept) {
  const std::string damaged[] = {"", std::string(10000, 'x'), "# gomoku settings 1\nmode=7\n",
                                 std::string("\0\xff\xfe", 3)};
  for (const std::string &text : damaged) {
    WriteFile(SettingsFile(), text);
    Restart();
    ExpectStartUpSettings();
    EXPECT_EQ(panelShown, 1);
    EXPECT_EQ(Text(panelDisplay).find("设置文件 settings.ini 已损坏"), 0u) << Text(panelDisplay);
    // Written again as it was read: the next start says nothing.
    Restart();
    EXPECT_EQ(panelShown, 0);
  }
  WriteFile(SettingsFile(), "# gomoku settings 1\nmode=1\ndifficulty=9\npiece1=1\npiece2=2\nhost=h\n");
  Restart();
  EXPECT_EQ(gameMode, MODE_TWO_PLAYERS);
  EXPECT_EQ(difficulty, 0);
  EXPECT_STREQ(hostAddress, "h");
  EXPECT_NE(Text(panelDisplay).find("第 3 行无法读取"), std::string::npos) << Text(panelDisplay);

  fs::remove(SettingsFile());
  Restart();
  ExpectStartUpSettings();
  EXPECT_EQ(panelShown, 0) << "no file is no damage";
}

// Anything but a regular file is never opened: a pipe would wait for a
// writer for ever, a device could be read without end.
TEST_F(Comforts, SettingsAreReadOnlyFromARegularFile) {
  const struct {
    const char *what;
    int (*make)(const char *path);
  } cases[] = {
      {"a folder", [](const char *path) { return fs::create_directories(path) ? 0 : -1; }},
      {"a pipe", [](const char *path) { return mkfifo(path, 0600); }},
      {"a link to /dev/zero", [](const char *path) { return symlink("/dev/zero", path); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SettingsFile());
    fs::create_directories(GameFolder());
    ASSERT_EQ(c.make(SettingsFile().c_str()), 0);
    Restart();
    ExpectStartUpSettings();
    EXPECT_NE(Text(panelDisplay).find("已损坏"), std::string::npos);
  }
  fs::remove_all(SettingsFile());
}

TEST(AppDataFolder, IsTheXdgConfigFolderOrHomesConfig) {
  char folder[] = "/tmp/gomoku-appdata-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char *oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  char path[MAX_PATH];

  setenv("XDG_CONFIG_HOME", (base + "/xdg/").c_str(), 1);
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
            S_OK);
  EXPECT_EQ(std::string(path), base + "/xdg");
  EXPECT_TRUE(fs::is_directory(path));
  // A relative XDG_CONFIG_HOME does not count: HOME's .config does.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("HOME", (base + "/home").c_str(), 1);
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::string(path), base + "/home/.config");
  EXPECT_FALSE(fs::exists(path)) << "made without CSIDL_FLAG_CREATE";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)));
  setenv("XDG_CONFIG_HOME", ("/" + std::string(MAX_PATH, 'x')).c_str(), 1);
  EXPECT_FALSE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)));

  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
  fs::remove_all(base);
}

// ---------------------------------------------------------------- the end

TEST(WinningLine, IsFoundThroughTheLastStoneInEveryDirection) {
  const struct {
    const char *what;
    int dx, dy, x0, y0, length;
  } cases[] = {
      {"across, at the left edge", 1, 0, 0, 4, 5}, {"down, at the bottom", 0, 1, 9, 10, 5},
      {"diagonal from the corner", 1, 1, 0, 0, 5}, {"anti-diagonal to the top", 1, -1, 8, 4, 5},
      {"an overline of six", 1, 0, 3, 7, 6},
  };
  for (const auto &c : cases) {
    BYTE b[BOARD_CELLS] = {};
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < c.length; ++i) {
      expected.emplace_back(c.x0 + c.dx * i, c.y0 + c.dy * i);
      b[expected.back().second * BOARD_SIZE + expected.back().first] = 2;
    }
    // One more stone of the colour after a gap: not part of the line.
    int gx = c.x0 + c.dx * (c.length + 1), gy = c.y0 + c.dy * (c.length + 1);
    if (gx >= 0 && gx < BOARD_SIZE && gy >= 0 && gy < BOARD_SIZE) b[gy * BOARD_SIZE + gx] = 2;
    BYTE line[LONGEST_LINE][2];
    // From the middle stone of the line, as if it had been played last.
    int mid = c.length / 2;
    ASSERT_EQ(FindLineThrough(b, expected[mid].first, expected[mid].second, line), c.length) << c.what;
    std::vector<std::pair<int, int>> found;
    for (int i = 0; i < c.length; ++i) found.emplace_back(line[i][0], line[i][1]);
    if (found.front() != expected.front()) std::reverse(found.begin(), found.end());
    EXPECT_EQ(found, expected) << c.what;
  }
  BYTE four[BOARD_CELLS] = {};
  for (int i = 0; i < 4; ++i) four[7 * BOARD_SIZE + i] = 1;
  BYTE line[LONGEST_LINE][2];
  EXPECT_EQ(FindLineThrough(four, 2, 7, line), 0) << "four is no line";
  EXPECT_EQ(FindLineThrough(four, 9, 9, line), 0) << "an empty point";
}

TEST_F(Comforts, TheWinningFiveIsMarkedUntilTheNextGame) {
  PlayFive(/*diagonal=*/true);
  testsupport::Image image = Shot();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsWinMark(image, 2 + i, 2 + i)) << i;
  EXPECT_TRUE(ShowsStone(image, 2, 9, piece2)) << "the loser's stones are not marked";
  // Start: a new, empty board without the mark.
  Press(START_BUTTON);
  image = Shot();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsBareBoard(image, 2 + i, 2 + i)) << i;

  // A take-back after the end (a right press beside the board) changes the
  // position: the mark goes with it.
  PlayFive();
  ASSERT_TRUE(ShowsWinMark(Shot(), 4, 0));
  Click(470, 100, BUTTON_RIGHT);
  image = Shot();
  EXPECT_FALSE(ShowsWinMark(image, 4, 0));
  EXPECT_TRUE(ShowsStone(image, 4, 0, piece1));
}

// In a network game the next game starts as soon as one ends; the ended
// position stays on the board until the first stone of the next.
TEST_F(Comforts, ANetworkGameShowsItsEndUntilTheNextGamesFirstMove) {
  gameMode = MODE_NETWORK;
  for (int i = 0; i < 5; ++i) {
    PlaceStone(3 + i, 3);
    if (i < 4) PlaceStone(3 + i, 11);
  }
  ASSERT_TRUE(CheckGameOver());
  // The next game begins as the network control begins it, without Start.
  gameMode = MODE_TWO_PLAYERS;
  NewGame();
  gameMode = MODE_NETWORK;
  SendMessageA(mainWindow, WM_COMMAND, 99, 0);  // any message the shell handles
  testsupport::Image image = Shot();
  EXPECT_EQ(historyLen, 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsWinMark(image, 3 + i, 3)) << i;
  EXPECT_TRUE(ShowsStone(image, 4, 11, piece2));

  PlaceStone(7, 7);
  SendMessageA(mainWindow, WM_COMMAND, 99, 0);
  image = Shot();
  EXPECT_TRUE(ShowsStone(image, 7, 7, piece1));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShowsBareBoard(image, 3 + i, 3)) << i;
  EXPECT_TRUE(ShowsBareBoard(image, 4, 11));
  // Taking that stone back does not bring the old game back.
  TakeBackMove();
  SendMessageA(mainWindow, WM_COMMAND, 99, 0);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 4, 11));
}

// ---------------------------------------------------------------- records

TEST(GameRecord, IsPiskvorkPsqCountedFromOne) {
  const BYTE moves[][2] = {{7, 7}, {0, 0}, {14, 14}, {14, 0}};
  EXPECT_EQ(FormatPsqRecord(moves, 4),
            "Piskvorky 15x15, 11:11, 0\r\n8,8,0\r\n1,1,0\r\n15,15,0\r\n15,1,0\r\n");
  EXPECT_EQ(FormatPsqRecord(moves, 0), "Piskvorky 15x15, 11:11, 0\r\n");
}

TEST_F(Comforts, EveryFinishedGameIsRecorded) {
  ASSERT_TRUE(Records().empty());
  PlayFive();
  std::vector<std::pair<int, int>> played;
  for (int i = 0; i < historyLen; ++i) played.emplace_back(history[i][0], history[i][1]);
  std::vector<fs::path> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].extension(), ".psq");
  PsqGame game;
  ASSERT_TRUE(ParsePsq(ReadFile(records[0]), &game));
  EXPECT_EQ(game.width, 15);
  EXPECT_EQ(game.height, 15);
  EXPECT_EQ(game.moves, played);

  // A game against the computer, ended within the same second: a file of its own.
  Press(START_BUTTON);
  gameMode = MODE_COMPUTER;
  for (int presses = 0; !gameOver && presses < 120; ++presses) {
    int free = 0;
    while (board[free] != 0) ++free;
    ClickPoint(free % 15, free / 15);
  }
  ASSERT_EQ(gameOver, 1);
  records = Records();
  ASSERT_EQ(records.size(), 2u);
  for (const fs::path &p : records) {
    PsqGame g;
    ASSERT_TRUE(ParsePsq(ReadFile(p), &g)) << p;
    EXPECT_TRUE(g.moves.size() == 9 || static_cast<int>(g.moves.size()) == historyLen) << p;
  }
}

// A records folder that cannot take a file (here a plain file in its
// place, as with a full or read-only disk): the player is told once, and
// no game is lost.
TEST_F(Comforts, ARecordThatCannotBeWrittenIsSaidOnceAndWrittenLater) {
  fs::remove_all(GameFolder() / "records");
  WriteFile(GameFolder() / "records", "in the way");
  PlayFive();
  std::string shown = Text(panelDisplay);
  EXPECT_NE(shown.find("游戏结束"), std::string::npos) << "the result stays";
  EXPECT_NE(shown.find("棋谱未能保存: 棋谱文件夹的位置上有一个同名文件"), std::string::npos) << shown;
  EXPECT_EQ(UnsavedRecordCount(), 1);

  Press(START_BUTTON);
  PlayFive(/*diagonal=*/true);
  EXPECT_EQ(Text(panelDisplay).find("棋谱未能保存"), std::string::npos) << "said once, not at every game";
  EXPECT_EQ(UnsavedRecordCount(), 2);

  fs::remove(GameFolder() / "records");
  Press(START_BUTTON);
  PlayFive();
  EXPECT_EQ(UnsavedRecordCount(), 0);
  std::vector<fs::path> records = Records();
  ASSERT_EQ(records.size(), 3u) << "the two that failed are written with the third";
  for (const fs::path &p : records) {
    PsqGame g;
    ASSERT_TRUE(ParsePsq(ReadFile(p), &g)) << p;
    EXPECT_EQ(g.moves.size(), 9u) << p;
  }
  // Failing again after a success is said again.
  fs::remove_all(GameFolder() / "records");
  WriteFile(GameFolder() / "records", "in the way");
  Press(START_BUTTON);
  PlayFive();
  EXPECT_NE(Text(panelDisplay).find("棋谱未能保存"), std::string::npos);
}

// One history packet can carry many finished games: none of them was
// played here, and none is recorded. Moves that arrive one by one are.
TEST_F(Comforts, OnlyGamesSeenMoveByMoveAreRecorded) {
  gameMode = MODE_NETWORK;
  netRole = ROLE_WATCHER;
  // Three whole games of nine moves, one after another in one history
  // (on points of their own: a history is checked as one position).
  NetPacket packet{};
  packet.type = PKT_HISTORY;
  int n = 0;
  for (int game = 0; game < 3; ++game)
    for (int i = 0; i < 5; ++i) {
      packet.data[2 * n] = static_cast<char>(2 + i), packet.data[2 * n + 1] = static_cast<char>(4 * game),
                      ++n;
      if (i < 4)
        packet.data[2 * n] = static_cast<char>(2 + i),
                        packet.data[2 * n + 1] = static_cast<char>(4 * game + 1), ++n;
    }
  packet.x = packet.y = n;
  ApplyNetPacket(&packet, sizeof packet);
  EXPECT_TRUE(finishedGame.kept) << "the games were applied";
  EXPECT_TRUE(Records().empty());

  for (int i = 0; i < 5; ++i) {
    NetPacket move{};
    move.type = PKT_MOVE;
    move.x = 2 + i, move.y = 13;
    ApplyNetPacket(&move, sizeof move);
    if (i < 4) {
      move.x = 2 + i, move.y = 14;
      ApplyNetPacket(&move, sizeof move);
    }
  }
  EXPECT_EQ(Records().size(), 1u);
}

TEST(GameRecord, NamesNeverRunOutWithinASecond) {
  char folder[] = "/tmp/gomoku-names-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::time_t when = 1700000000;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&when));
  const std::string base = std::string(folder) + "/" + stamp;
  WriteFile(base + ".psq", "taken");
  for (int i = 2; i <= 150; ++i) WriteFile(base + "-" + std::to_string(i) + ".psq", "taken");
  std::string reason;
  ASSERT_TRUE(SaveRecordText(folder, when, "the game\r\n", &reason)) << reason;
  EXPECT_EQ(ReadFile(base + "-151.psq"), "the game\r\n");
  EXPECT_EQ(ReadFile(base + ".psq"), "taken") << "nothing is overwritten";
  fs::remove_all(folder);
}

// ---------------------------------------------------------------- keys

TEST_F(Comforts, EscLeavesTheOptionsAndHelpScreens) {
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_NETWORK));
  Press(RowButton(ROLE_WATCHER));
  ASSERT_NE(addressBox, nullptr);
  testsupport::PressKey(VK_ESCAPE);
  testsupport::PumpPending();
  EXPECT_EQ(screen, SCREEN_BOARD);
  EXPECT_EQ(addressBox, nullptr) << "the box is closed as Return closes it";
  EXPECT_TRUE(ShowsSprite(Shot(), SPRITE_QIPAN));

  Press(HELP_BUTTON);
  ASSERT_EQ(screen, SCREEN_HELP);
  testsupport::PressKey(VK_ESCAPE);
  testsupport::PumpPending();
  EXPECT_EQ(screen, SCREEN_BOARD);
  int scroll = helpScroll;
  for (int i = 0; i < 10; ++i) Advance(50);
  EXPECT_EQ(helpScroll, scroll) << "the help text stops scrolling";
  // On the board screen Esc does nothing.
  testsupport::PressKey(VK_ESCAPE);
  testsupport::PumpPending();
  EXPECT_EQ(screen, SCREEN_BOARD);
}

TEST_F(Comforts, WheelAndKeysScrollTheHelpText) {
  Press(HELP_BUTTON);
  ASSERT_EQ(helpScroll, 0);
  const struct {
    const char *what;
    UINT key;
    int wheel;
    int expected;
  } steps[] = {
      {"down a line", VK_DOWN, 0, 28},
      {"down a page", VK_NEXT, 0, 28 + 207},
      {"wheel towards the user", 0, -1, 235 + 84},
      {"up a line", VK_UP, 0, 319 - 28},
      {"wheel away", 0, 2, 291 - 168},
      {"up a page, stopping at the top", VK_PRIOR, 0, 0},
      {"to the end", VK_END, 0, HELP_SCROLL_MAX},
      {"no further", VK_NEXT, 0, HELP_SCROLL_MAX},
      {"to the start", VK_HOME, 0, 0},
  };
  for (const auto &s : steps) {
    if (s.key)
      testsupport::PressKey(s.key);
    else
      testsupport::MouseWheel(s.wheel);
    testsupport::PumpPending();
    EXPECT_EQ(helpScroll, s.expected) << s.what;
  }
  // The picture follows.
  testsupport::PressKey(VK_NEXT);
  testsupport::PumpPending();
  const Sprite &help = spriteTable[SPRITE_HELP_TEXT];
  testsupport::Image image = Shot();
  int differing = 0;
  for (int y = HELP_VIEW.top; y < 380; y += 3)
    for (int x = HELP_VIEW.left; x < 572; x += 3) {
      COLORREF expected = GetPixel(spriteTable[SPRITE_MAIN].dc, x, y) &
                          GetPixel(help.dc, x - help.x, helpScroll + y - help.y);
      if (image.At(x, y) != expected) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Outside the help screen the keys scroll nothing.
  testsupport::PressKey(VK_ESCAPE);
  int scroll = helpScroll;
  testsupport::PressKey(VK_DOWN);
  testsupport::MouseWheel(-1);
  testsupport::PumpPending();
  EXPECT_EQ(helpScroll, scroll);
}

// The chat box has the focus while the panel is up; the board's keys still
// act, and Esc puts the panel away.
TEST_F(Comforts, TheChatPanelLetsTheBoardsKeysThrough) {
  gameMode = MODE_TWO_PLAYERS;
  ClickPoint(7, 7);
  ClickPoint(8, 8);
  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ASSERT_EQ(panelShown, 1);
  ASSERT_EQ(GetFocus(), panelInput);
  testsupport::KeyDown(VK_CONTROL);
  testsupport::PressKey('Z');
  testsupport::KeyUp(VK_CONTROL);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 1);
  EXPECT_EQ(panelShown, 1) << "a take-back leaves the panel up";
  EXPECT_EQ(Text(panelInput).find_first_of("zZ"), std::string::npos) << "and types nothing";
  testsupport::PressKey(VK_ESCAPE);
  testsupport::PumpPending();
  EXPECT_EQ(panelShown, 0);
  EXPECT_EQ(GetFocus(), mainWindow);

  testsupport::PressKey(VK_RETURN);
  testsupport::PumpPending();
  ASSERT_EQ(GetFocus(), panelInput);
  testsupport::PressKey(VK_F2);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(panelShown, 0);
  EXPECT_EQ(GetFocus(), mainWindow);
}

// Help: End shows the end and stays there; a text scrolled by hand no
// longer scrolls by itself.
TEST_F(Comforts, EndShowsTheEndOfTheHelpText) {
  Press(HELP_BUTTON);
  Advance(200);
  ASSERT_GT(helpScroll, 0) << "the text scrolls by itself";
  testsupport::PressKey(VK_END);
  testsupport::PumpPending();
  ASSERT_EQ(helpScroll, HELP_SCROLL_MAX);
  for (int i = 0; i < 10; ++i) Advance(50);
  EXPECT_EQ(helpScroll, HELP_SCROLL_MAX);
  testsupport::PressKey(VK_HOME);
  testsupport::PumpPending();
  for (int i = 0; i < 10; ++i) Advance(50);
  EXPECT_EQ(helpScroll, 0);
  // Opened again, it scrolls by itself again.
  Press(RETURN_BUTTON);
  Press(HELP_BUTTON);
  Advance(200);
  EXPECT_GT(helpScroll, 0);
}

// A colour the other player holds is refused, and a note under the palette
// says so until the next choice.
TEST_F(Comforts, ARefusedColourSaysWhy) {
  auto noteShown = [&] {
    testsupport::Image image = Shot();
    return image.At(476, 337) == RGB(30, 62, 70) && image.At(476, 351) == RGB(30, 62, 70);
  };
  Press(OPTIONS_BUTTON);
  EXPECT_FALSE(noteShown());
  Press(PaletteCell(8));  // white, like player 2's stone 16
  EXPECT_EQ(piece1, 15);
  EXPECT_TRUE(noteShown());
  Press(PaletteCell(7), BUTTON_RIGHT);  // black, player 1's colour
  EXPECT_EQ(piece2, 16);
  EXPECT_TRUE(noteShown());
  Press(PaletteCell(3));
  EXPECT_EQ(piece1, 3);
  EXPECT_FALSE(noteShown()) << "a choice that counts takes the note away";
  Press(PaletteCell(16));
  EXPECT_TRUE(noteShown());
  Press(RETURN_BUTTON);
  Press(OPTIONS_BUTTON);
  EXPECT_FALSE(noteShown()) << "the note goes with the options screen";
}

// Quit closes an idle board at once and asks first during a game, with the
// game's own picture; its buttons act when released over themselves.
TEST_F(Comforts, QuitAsksFirstWhileAGameIsUnderWay) {
  constexpr POINT EXIT_BUTTON{550, 440};
  constexpr int QX = (650 - 441) / 2, QY = (517 - 179) / 2;
  const POINT yes{QX + 190, QY + 133}, no{QX + 321, QY + 133};
  auto questionShown = [&] {
    testsupport::Image image = Shot();
    const Sprite &s = spriteTable[SPRITE_EXIT_MSG];
    int differing = 0;
    for (int y = 0; y < 100; y += 7)
      for (int x = 0; x < s.width; x += 7)
        if (image.At(QX + x, QY + y) != GetPixel(s.dc, x, y)) ++differing;
    return differing == 0;
  };
  gameMode = MODE_TWO_PLAYERS;
  ClickPoint(7, 7);
  Press(EXIT_BUTTON);
  ASSERT_TRUE(IsWindow(mainWindow));
  EXPECT_TRUE(questionShown());
  // Behind the question the board takes nothing.
  ClickPoint(1, 1);
  EXPECT_EQ(historyLen, 1);
  testsupport::PressKey(VK_ESCAPE);
  testsupport::PumpPending();
  EXPECT_FALSE(questionShown());
  EXPECT_EQ(historyLen, 1);

  Press(EXIT_BUTTON);
  Press(no);
  EXPECT_FALSE(questionShown());
  ASSERT_TRUE(IsWindow(mainWindow));
  // Pressed on OK and released elsewhere: nothing.
  Press(EXIT_BUTTON);
  testsupport::MouseDown(mainWindow, yes.x, yes.y);
  testsupport::MouseUp(mainWindow, no.x + 60, no.y + 30);
  testsupport::PumpPending();
  ASSERT_TRUE(IsWindow(mainWindow));
  EXPECT_TRUE(questionShown());
  Press(yes);
  EXPECT_FALSE(IsWindow(mainWindow));

  // Quit itself acts on its release: pressed and released elsewhere, it
  // does nothing; on an ended or empty board it closes without a question.
  Restart();
  testsupport::MouseDown(mainWindow, EXIT_BUTTON.x, EXIT_BUTTON.y);
  testsupport::MouseUp(mainWindow, 300, 300);
  testsupport::PumpPending();
  ASSERT_TRUE(IsWindow(mainWindow));
  PlayFive();
  Press(EXIT_BUTTON);
  EXPECT_FALSE(IsWindow(mainWindow));
}

// The address box in standard edit colours, with a grey hint while it is
// empty and not being typed in.
TEST_F(Comforts, TheEmptyAddressBoxShowsAGreyHint) {
  // Text in the box, none of it darker than the hint's grey (smoothed
  // edges are lighter still; typed text is black).
  auto hintShown = [&] {
    testsupport::Image image = Shot();
    int darkest = 255;
    for (int y = 205; y < 223; ++y)
      for (int x = 520; x < 620; ++x)
        darkest = std::min(darkest, static_cast<int>(GetGValue(image.At(x, y))));
    return darkest < 250 && darkest >= GetGValue(HINT_TEXT);
  };
  hostAddress[0] = '\0';
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_NETWORK));
  ASSERT_NE(addressBox, nullptr);
  EXPECT_TRUE(hintShown()) << "the host's box: where the game is held, may stay empty";
  Press(RowButton(ROLE_GUEST));
  EXPECT_TRUE(hintShown());
  // Clicked, the box is the player's.
  Click(560, 214);
  EXPECT_EQ(GetFocus(), addressBox);
  EXPECT_FALSE(hintShown());
  testsupport::TypeText("h");
  Click(300, 400);  // elsewhere
  EXPECT_FALSE(hintShown()) << "a box with text shows the text";
  EXPECT_EQ(Text(addressBox), "h");
  SetWindowTextA(addressBox, "");
  Click(300, 400);
  EXPECT_TRUE(hintShown());
  Press(RETURN_BUTTON);
  EXPECT_FALSE(hintShown());
  EXPECT_STREQ(hostAddress, "") << "the hint is never the address";
}

TEST_F(Comforts, CtrlZTakesBackAndF2StartsANewGame) {
  gameMode = MODE_TWO_PLAYERS;
  ClickPoint(7, 7);
  ClickPoint(8, 8);
  ClickPoint(9, 9);
  ASSERT_EQ(historyLen, 3);
  // Z alone is no take-back.
  testsupport::PressKey('Z');
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 3);
  testsupport::KeyDown(VK_CONTROL);
  testsupport::PressKey('Z');
  testsupport::KeyUp(VK_CONTROL);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 2);
  EXPECT_EQ(board[9 * 15 + 9], 0);
  EXPECT_TRUE(ShowsBareBoard(Shot(), 9, 9));

  // Against the computer a take-back is two moves, as with the right button.
  Press(START_BUTTON);
  gameMode = MODE_COMPUTER;
  ClickPoint(7, 7);
  ASSERT_EQ(historyLen, 2);
  testsupport::KeyDown(VK_CONTROL);
  testsupport::PressKey('Z');
  testsupport::KeyUp(VK_CONTROL);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 0);

  ClickPoint(7, 7);
  testsupport::PressKey(VK_RETURN);  // the panel comes up
  testsupport::PumpPending();
  ASSERT_EQ(panelShown, 1);
  SetFocus(mainWindow);
  testsupport::PressKey(VK_F2);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 0);
  EXPECT_EQ(panelShown, 0) << "as Start, F2 slides the panel away";
  EXPECT_TRUE(ShowsBareBoard(Shot(), 7, 7));
  // Not on the options screen, where there is no Start button.
  Press(OPTIONS_BUTTON);
  Press(ModeButton(MODE_TWO_PLAYERS));
  Press(RETURN_BUTTON);
  ClickPoint(3, 3);
  Press(OPTIONS_BUTTON);
  testsupport::PressKey(VK_F2);
  testsupport::PumpPending();
  EXPECT_EQ(historyLen, 1);
}

}  // namespace
}  // namespace uitest
