// The programs' own options: --help and --version print and exit 0, anything
// unknown is an error with the usage on standard error and exit status 2.
// Each run is bounded by timeout(1), so a program that starts instead of
// answering fails rather than hangs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `program args` with no display, so that a game that opened a window
// instead of answering could only time out.
Outcome RunProgram(const std::string &program, const std::string &args, const std::string &input = "") {
  char dir[] = "/tmp/gomoku-options-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  std::ofstream(d + "/in") << input;
  std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL 20 "
      "'" +
      program + "' " + args + " <" + d + "/in >" + d + "/out 2>" + d + "/err";
  int raw = std::system(command.c_str());
  Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(d + "/out"), Slurp(d + "/err")};
  std::system(("rm -rf '" + d + "'").c_str());
  return r;
}

bool Printable(const std::string &s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\n') || c >= 0x7f) return false;
  return true;
}

const char *const kPrograms[] = {GAME_PATH, BRAIN_PATH};

TEST(Options, HelpAndVersionPrintAndExit) {
  for (const char *program : kPrograms) {
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    Outcome help = RunProgram(program, "--help");
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << name << ": " << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
    EXPECT_EQ(help.err, "") << name;
    Outcome version = RunProgram(program, "--version");
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " " + GOMOKU_VERSION + "\n");
  }
}

// Every program gives the one version of the project.
TEST(Options, EveryProgramGivesTheOneVersion) {
  for (const char *program : {GAME_PATH, BRAIN_PATH, RELAY_PATH}) {
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    EXPECT_EQ(RunProgram(program, "--version").out, name + " " + GOMOKU_VERSION + "\n");
  }
}

TEST(Options, UnknownOptionIsAnErrorWithUsage) {
  for (const char *program : kPrograms) {
    for (const char *args : {"--frobnicate", "-x", "extra", "\"$(printf '\\033[2J\\033]0;title\\007')\""}) {
      Outcome r = RunProgram(program, args);
      EXPECT_EQ(r.status, 2) << program << " " << args;
      EXPECT_EQ(r.out, "") << program << " " << args;
      EXPECT_NE(r.err.find("usage: "), std::string::npos) << program << " " << args << ": " << r.err;
      EXPECT_TRUE(Printable(r.err)) << program << " " << args << ": " << r.err;
    }
  }
}

TEST(Options, BrainHelpSaysWhatEachLevelMeans) {
  std::string help = RunProgram(BRAIN_PATH, "--help").out;
  for (const char *level : {"0", "1", "2", "3"})
    EXPECT_NE(help.find(std::string("  ") + level + "  "), std::string::npos) << "level " << level << "\n"
                                                                              << help;
}

TEST(Options, BrainLevelAndNodesAreCheckedInBothForms) {
  for (const char *args :
       {"--level 7", "--level=7", "--level", "--level=", "--level 12", "--nodes 0", "--nodes=x", "--nodes"}) {
    Outcome r = RunProgram(BRAIN_PATH, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << args;
  }
  for (const char *args : {"--level 0", "--level=2"}) {
    Outcome r = RunProgram(BRAIN_PATH, args, "START 15\nBEGIN\nEND\n");
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, "OK\n7,7\n") << args;
  }
}

}  // namespace
