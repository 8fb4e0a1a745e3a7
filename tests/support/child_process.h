// A program started by a test, spoken to line by line through its standard
// input and output. Header only: tests that drive a separate process (the
// brain through its protocol, game peers on loopback) share it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  // argv[0] is the program's path; the child that cannot start exits 127,
  // which the test sees as "<closed>".
  explicit ChildProcess(const std::vector<std::string> &argv) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // False when the child has gone or its input pipe is full beyond reason.
  bool WriteLine(const std::string &line) {
    std::string s = line + "\n";
    return to_ >= 0 && write(to_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }

  // The next line without its newline; "<timeout>" when none comes within
  // timeoutMs, "<closed>" when the child's output has ended.
  std::string ReadLine(int timeoutMs) {
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (from_ < 0 || poll(&p, 1, timeoutMs) <= 0) return "<timeout>";
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return "<closed>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t Pid() const { return pid_; }

  // The exit status once the child ends by itself; -1 if a signal ended it.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};
