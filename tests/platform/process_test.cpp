// The game's process from outside: it ends when asked by a signal, when its
// display goes away, and when there is no display to start on; and a
// machine without sound says so once. Each test runs the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would reach the headers above.
#include <X11/Xlib.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// A program run with an environment of our choosing, its standard output
// and error read together.
class Program {
 public:
  // set: NAME=value entries to add; every variable that names a display or
  // an SDL driver is taken from the parent's environment first.
  Program(const std::vector<std::string> &argv, const std::vector<std::string> &set, int keepFd = -1) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
      std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, 0);
      for (int fd = 3; fd < 1024; fd++)
        if (fd != keepFd) close(fd);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    from_ = out[0];
    fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
  }

  pid_t Pid() const { return pid_; }

  // Waits up to timeoutMs for the program to end; its exit status, or -1
  // when a signal ended it, or -2 when it is still running.
  int WaitExit(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0) {
      Drain();
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (Clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;
  }

  // Everything it has written so far.
  const std::string &Output() {
    Drain();
    return output_;
  }

 private:
  void Drain() {
    char buffer[4096];
    ssize_t n;
    while (from_ >= 0 && (n = read(from_, buffer, sizeof buffer)) > 0) output_.append(buffer, size_t(n));
  }

  pid_t pid_ = -1;
  int from_ = -1;
  std::string output_;
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Whether the process catches the signal (SDL installs its handlers as its
// video starts, before the first window).
// Whether signal is in one of the process's signal masks ("SigCgt:" for
// caught, "SigIgn:" for ignored).
bool InSignalMask(pid_t pid, const std::string &mask, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(mask, 0) == 0)
      return (std::stoull(line.substr(mask.size()), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}
bool Catches(pid_t pid, int signal) { return InSignalMask(pid, "SigCgt:", signal); }
bool Ignores(pid_t pid, int signal) { return InSignalMask(pid, "SigIgn:", signal); }

bool WaitUntil(const std::function<bool()> &ready, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string FindXvfb() {
  for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/Xvfb";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// A private X server on a display number it chooses itself.
class VirtualDisplay {
 public:
  bool Start() {
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // -noreset: without it the server resets whenever its last client
    // leaves, and a connection made meanwhile (the game's own, just after
    // one of the test's looks) fails.
    server_ = std::make_unique<Program>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
                                 "-screen", "0", "1024x768x24"},
        std::vector<std::string>{}, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  const std::string &Name() const { return name_; }
  Program &Server() { return *server_; }

  // Whether some top-level window is shown on it.
  bool AnyWindowShown() {
    Display *d = XOpenDisplay(name_.c_str());
    if (!d) return false;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !shown; i++) {
        XWindowAttributes a;
        shown = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable;
      }
      if (children) XFree(children);
    }
    XCloseDisplay(d);
    return shown;
  }

 private:
  std::unique_ptr<Program> server_;
  std::string name_;
};

const std::vector<std::string> OFFSCREEN = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Never an unseen game: without a display, or with one that cannot be
// opened (SDL would quietly fall back to drawing offscreen), it says so and
// ends.
TEST(Process, WithoutADisplayTheGameSaysSoAndEnds) {
  Program none({GOMOKU_PROGRAM}, {"SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(none.WaitExit(30000), 1) << none.Output();
  EXPECT_EQ(Lines(none.Output()), std::vector<std::string>{"no display: set DISPLAY, or run under Xvfb"});

  // Nothing listens on this display (the wayland library may add a line
  // of its own as SDL tries it).
  Program nowhere({GOMOKU_PROGRAM}, {"DISPLAY=:9999", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(nowhere.WaitExit(30000), 1) << nowhere.Output();
  EXPECT_NE(nowhere.Output().find("no display: cannot open :9999\n"), std::string::npos) << nowhere.Output();
}

// SIGTERM (kill, timeout) and SIGINT (Ctrl+C) close the window as its close
// box does, and the game ends normally.
TEST(Process, TerminationSignalsEndTheGameNormally) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Program game({GOMOKU_PROGRAM}, OFFSCREEN);
    ASSERT_TRUE(WaitUntil([&] { return Catches(game.Pid(), signal); }, 30000)) << game.Output();
    kill(game.Pid(), signal);
    EXPECT_EQ(game.WaitExit(30000), 0) << game.Output();
  }
}

class OnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup-debian.sh installs it)";
    ASSERT_TRUE(display.Start()) << display.Server().Output();
  }
  // The game, once its window is on the display.
  std::unique_ptr<Program> StartGame() {
    auto game = std::make_unique<Program>(
        std::vector<std::string>{GOMOKU_PROGRAM},
        std::vector<std::string>{"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy"});
    EXPECT_TRUE(WaitUntil([&] { return display.AnyWindowShown(); }, 30000))
        << game->Output() << " on " << display.Name();
    return game;
  }
  VirtualDisplay display;
};

TEST_F(OnXvfb, TerminationEndsTheGameNormally) {
  auto game = StartGame();
  kill(game->Pid(), SIGTERM);
  EXPECT_EQ(game->WaitExit(30000), 0) << game->Output();
}

TEST_F(OnXvfb, LosingTheDisplayEndsTheGameWithOneLineSayingWhy) {
  auto game = StartGame();
  // Were SIGPIPE to end it, a write that beats the read to the dead socket
  // would end the game without a word, now and then.
  EXPECT_TRUE(Ignores(game->Pid(), SIGPIPE));
  kill(display.Server().Pid(), SIGTERM);
  int status = game->WaitExit(30000);
  EXPECT_NE(status, -2) << "still running after its display went away";
  EXPECT_GT(status, 0);
  std::vector<std::string> lines = Lines(game->Output());
  ASSERT_EQ(lines.size(), 1u) << game->Output();
  EXPECT_NE(lines[0].find("lost the display"), std::string::npos) << lines[0];
}

// ALSA with no device to open (an empty configuration fails the same way on
// any machine): one line for the game's whole life, not a burst per click.
TEST(Process, WithoutSoundEveryClickIsSilentAndOneLineSaysSo) {
  char dir[] = "/tmp/gomoku-alsa-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string config = std::string(dir) + "/empty.conf";
  std::ofstream(config).close();
  Program probe({SOUND_PROBE, "5"}, {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + config});
  EXPECT_EQ(probe.WaitExit(30000), 0) << probe.Output();
  std::vector<std::string> lines = Lines(probe.Output());
  unlink(config.c_str());
  rmdir(dir);
  ASSERT_EQ(lines.size(), 1u) << probe.Output();
  EXPECT_NE(lines[0].find("no sound"), std::string::npos) << lines[0];
}

}  // namespace
