// Start-up against its floor: the real game from exec to its first complete
// frame on the screen, interleaved with a bare SDL program that opens the
// same window and presents once. Prints both and their ratio.
//
//     start_bench [pairs] [game...]
//
// Each program says "first frame" on its standard output when that frame
// is presented; the game does so (and then exits) only when the bench sets
// GOMOKU_EXIT_AFTER_FIRST_FRAME. The time runs from just before the spawn
// to that line; the processor time (user and system) is the child's whole
// run, which other work on the machine disturbs less, printed with its two
// parts and the minor page faults (each a median of its own). Several games may be
// named (a build before a change and one after): all run in every round.
// Run it with the video driver of interest (SDL_VIDEODRIVER, or DISPLAY).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Run {
  double wallMs = -1;
  double cpuMs = -1;
  double userMs = -1;
  double systemMs = -1;
  double faults = -1;  // minor page faults
};

Run RunOnce(const std::string &program) {
  Run result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  double start = NowMs();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  std::string seen;
  char buffer[256];
  ssize_t n;
  double at = -1;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    seen.append(buffer, size_t(n));
    if (at < 0 && seen.find("first frame\n") != std::string::npos) at = NowMs();
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (at < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  result.wallMs = at - start;
  result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  result.userMs = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0;
  result.systemMs = usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
  result.faults = double(usage.ru_minflt);
  return result;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  int pairs = argc > 1 ? std::atoi(argv[1]) : 21;
  if (pairs < 1) pairs = 1;
  std::vector<std::string> programs = {START_FLOOR_PATH};
  for (int i = 2; i < argc; ++i) programs.push_back(argv[i]);
  if (programs.size() == 1) programs.push_back(GOMOKU_PATH);
  setenv("GOMOKU_EXIT_AFTER_FIRST_FRAME", "1", 1);

  size_t n = programs.size();
  std::vector<std::vector<double>> wall(n), cpu(n), user(n), system(n), faults(n);
  for (int round = 0; round < pairs; ++round) {
    for (size_t p = 0; p < programs.size(); ++p) {
      Run r = RunOnce(programs[p]);
      if (r.wallMs < 0) {
        std::fprintf(stderr, "%s: no first frame\n", programs[p].c_str());
        return 1;
      }
      wall[p].push_back(r.wallMs);
      cpu[p].push_back(r.cpuMs);
      user[p].push_back(r.userMs);
      system[p].push_back(r.systemMs);
      faults[p].push_back(r.faults);
    }
  }
  const char *driver = std::getenv("SDL_VIDEODRIVER");
  std::printf("exec to first presented frame, %d interleaved rounds, video %s (medians)\n", pairs,
              driver && *driver ? driver : "default");
  // Where the game's temporary picture files go weighs on both figures: a
  // disk's file system may keep each creation waiting on its journal.
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  const char *tmpdir = std::getenv("TMPDIR");
  std::printf("temporary files: %s\n", runtime && *runtime ? runtime : tmpdir && *tmpdir ? tmpdir : "/tmp");
  double floorWall = Median(wall[0]), floorCpu = Median(cpu[0]);
  for (size_t p = 0; p < programs.size(); ++p) {
    double w = Median(wall[p]), c = Median(cpu[p]);
    std::printf(
        "  %-40s %7.1f ms (%.2f x floor)   processor %6.1f ms (%.2f x floor; user %.1f, system %.1f)"
        "   %.0f page faults\n",
        p == 0 ? "floor: bare SDL window, one present" : programs[p].c_str(), w, w / floorWall, c,
        c / floorCpu, Median(user[p]), Median(system[p]), Median(faults[p]));
  }
  std::printf("goal: the game within 2 x the floor (offscreen), 1.3 x under X\n");
  return 0;
}
