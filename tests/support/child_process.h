// A program started by a test, spoken to line by line through its standard
// input and output. Header only: tests that drive a separate process (the
// brain through its protocol, game peers on loopback) share it. The Windows
// builds start it with CreateProcess and anonymous pipes.
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32

class ChildProcess {
 public:
  // argv[0] is the program's path; a child that cannot start reads as
  // "<closed>", as on Linux. With mergeErrors its standard error comes
  // through the same pipe as its output.
  explicit ChildProcess(const std::vector<std::string> &argv, bool mergeErrors = false) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &to_, &inherit, 0)) return;
    if (!CreatePipe(&from_, &childOut, &inherit, 0)) {
      CloseHandle(childIn);
      CloseHandle(to_);
      to_ = nullptr;
      return;
    }
    // Only the child's ends are inherited; ours must close when we do, so
    // that the child sees the end of its input.
    SetHandleInformation(to_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = mergeErrors ? childOut : GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = CommandLine(argv);
    if (CreateProcessA(argv[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process_)) {
      CloseHandle(process_.hThread);
      process_.hThread = nullptr;
    } else {
      process_.hProcess = nullptr;
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess() {
    if (to_) CloseHandle(to_);
    if (from_) CloseHandle(from_);
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
    }
  }

  bool WriteLine(const std::string &line) {
    std::string s = line + "\n";
    DWORD written = 0;
    return to_ && WriteFile(to_, s.data(), static_cast<DWORD>(s.size()), &written, nullptr) &&
           written == s.size();
  }

  // The next line without its line ending (a Windows program's standard
  // output ends lines with CR LF); "<timeout>" or "<closed>" as on Linux.
  std::string ReadLine(int timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (!from_) return "<timeout>";
      // Anonymous pipes cannot be waited on with a time limit, so look
      // for data often until the limit has passed.
      DWORD available = 0;
      if (!PeekNamedPipe(from_, nullptr, 0, nullptr, &available, nullptr)) return "<closed>";
      if (available == 0) {
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) return "<timeout>";
        Sleep(5);
        continue;
      }
      char chunk[4096];
      DWORD n = 0;
      if (!ReadFile(from_, chunk, available < sizeof chunk ? available : sizeof chunk, &n, nullptr) || n == 0)
        return "<closed>";
      buffer_.append(chunk, n);
    }
  }

  // The most memory the child has held so far (peak working set), in KiB,
  // or -1.
  long PeakMemoryKb() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process_.hProcess || !K32GetProcessMemoryInfo(process_.hProcess, &counters, sizeof counters))
      return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
  }

  // The exit status once the child ends by itself.
  int Wait() {
    if (!process_.hProcess) return -1;
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
    return static_cast<int>(code);
  }

 private:
  // Each argument quoted as the C runtime's parser reads it back.
  static std::string CommandLine(const std::vector<std::string> &argv) {
    std::string line;
    for (const std::string &a : argv) {
      if (!line.empty()) line += ' ';
      line += '"';
      size_t backslashes = 0;
      for (char c : a) {
        if (c == '\\') {
          ++backslashes;
          continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
      }
      line.append(2 * backslashes, '\\');
      line += '"';
    }
    return line;
  }

  HANDLE to_ = nullptr, from_ = nullptr;
  PROCESS_INFORMATION process_{};
  std::string buffer_;
};

#else

class ChildProcess {
 public:
  // argv[0] is the program's path; the child that cannot start exits 127,
  // which the test sees as "<closed>". With mergeErrors its standard error
  // comes through the same pipe as its output.
  explicit ChildProcess(const std::vector<std::string> &argv, bool mergeErrors = false) {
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
      if (mergeErrors) dup2(out[1], 2);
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

  // The most memory the child has held so far (VmHWM), in KiB, or -1.
  long PeakMemoryKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    long kb = -1;
    while (status >> word)
      if (word == "VmHWM:") status >> kb;
    return kb;
  }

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

#endif
