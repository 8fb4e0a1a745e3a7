#include "ui/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "net/net_game.h"
#include "ui/finished_game.h"

namespace {

const char HEADER[] = "# gomoku settings 1";
const char FILE_NAME[] = "settings.ini";
const char RECORDS[] = "records";
// Far more than a valid file holds: anything longer is not ours.
constexpr size_t FILE_MAX = 4096;
// The strongest of the strength buttons.
constexpr int DIFFICULTY_MAX = DIFFICULTY_MASTER;

bool ParseInt(const std::string &text, int low, int high, int *out) {
  if (text.empty() || text.size() > 3) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// An address as the address box could hold it: printable (or empty), and
// short enough for hostAddress with its NUL.
bool ValidAddress(const std::string &text) {
  if (text.size() >= static_cast<size_t>(TEXT_SIZE)) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string SettingsPath() {
  std::string folder = GameFolder();
  return folder.empty() ? folder : folder + "/" + FILE_NAME;
}

}  // namespace

std::string FormatSettings(const Settings &s) {
  std::string out = HEADER;
  out += "\nmode=" + std::to_string(s.mode);
  out += "\ndifficulty=" + std::to_string(s.difficulty);
  out += "\nrole=" + std::to_string(s.role);
  out += std::string("\nfirst=") + (s.computerFirst ? "computer" : "person");
  out += "\npiece1=" + std::to_string(s.piece1);
  out += "\npiece2=" + std::to_string(s.piece2);
  out += "\nhost=" + s.hostAddress;
  out += "\nrelay=" + s.relayAddress + "\n";
  return out;
}

bool ParseSettings(const std::string &text, Settings *out, std::string *problem) {
  Settings s;
  std::string why;
  auto damaged = [&](const std::string &reason) {
    if (why.empty()) why = reason;
  };
  // The file is written whole, ending in a line break: one without was cut
  // short, and its last line may be a setting cut in half.
  std::string body = text;
  if (!body.empty() && body.back() != '\n') {
    damaged("文件不完整");
    body.erase(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
  }
  size_t firstEnd = body.find('\n');
  std::string header = body.substr(0, firstEnd);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  if (header != HEADER) {
    // Not written by this game: none of it can be trusted to mean a setting.
    *out = Settings();
    if (problem) *problem = text.empty() ? "文件是空的" : "不是本游戏的设置文件";
    return false;
  }
  unsigned seen = 0;
  int lineNumber = 1;
  size_t start = firstEnd + 1;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string bad = "第 " + std::to_string(lineNumber) + " 行无法读取";
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      damaged(bad);
      continue;
    }
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    unsigned bit;
    bool ok;
    Settings read;
    if (key == "mode") {
      bit = 1, ok = ParseInt(value, MODE_COMPUTER, MODE_NETWORK, &read.mode);
    } else if (key == "difficulty") {
      bit = 2, ok = ParseInt(value, 0, DIFFICULTY_MAX, &read.difficulty);
    } else if (key == "piece1") {
      bit = 4, ok = ParseInt(value, 1, PIECE_PICTURES, &read.piece1);
    } else if (key == "piece2") {
      bit = 8, ok = ParseInt(value, 1, PIECE_PICTURES, &read.piece2);
    } else if (key == "host") {
      bit = 16, ok = ValidAddress(value);
      read.hostAddress = value;
    } else if (key == "relay") {
      // Files from before the host had an address box have none.
      bit = 32, ok = ValidAddress(value);
      read.relayAddress = value;
    } else if (key == "role") {
      // Nor a role, from before the role was remembered.
      bit = 64, ok = ParseInt(value, ROLE_HOST, ROLE_WATCHER, &read.role);
    } else if (key == "first") {
      // Nor who moves first, from before the computer could: the person.
      bit = 128, ok = value == "person" || value == "computer";
      read.computerFirst = value == "computer";
    } else {
      continue;  // a later version's setting
    }
    // A setting given twice keeps the first reading; both may be the truth.
    if (!ok || (seen & bit)) {
      damaged(bad);
      continue;
    }
    seen |= bit;
    switch (bit) {
      case 1: s.mode = read.mode; break;
      case 2: s.difficulty = read.difficulty; break;
      case 4: s.piece1 = read.piece1; break;
      case 8: s.piece2 = read.piece2; break;
      case 16: s.hostAddress = read.hostAddress; break;
      case 32: s.relayAddress = read.relayAddress; break;
      case 64: s.role = read.role; break;
      case 128: s.computerFirst = read.computerFirst; break;
    }
  }
  if ((seen & 31) != 31) damaged("缺少设置");
  // The palette never lets the two players share a colour.
  if ((s.piece1 - 1) % 8 == (s.piece2 - 1) % 8) {
    damaged("双方棋子颜色相同");
    Settings start;
    s.piece1 = start.piece1;
    s.piece2 = start.piece2;
  }
  *out = s;
  if (problem) *problem = why;
  return why.empty();
}

std::string GameFolder() {
  char base[MAX_PATH];
  if (!SUCCEEDED(
          SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
    return std::string();
  std::string folder = std::string(base) + "/gomoku";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  if (!std::filesystem::is_directory(std::filesystem::path(folder), error)) return std::string();
  return folder;
}

std::string LoadSettings() {
  std::string folder = GameFolder();
  if (folder.empty()) return std::string();
  namespace fs = std::filesystem;
  // Named even when it cannot be made now: the save says why, and a folder
  // that comes back later is used.
  recordsFolder = folder + "/" + RECORDS;
  std::error_code error;
  fs::create_directories(fs::path(recordsFolder), error);

  std::string path = folder + "/" + FILE_NAME;
  fs::file_status status = fs::status(fs::path(path), error);
  if (status.type() == fs::file_type::not_found) return std::string();
  std::string text, problem;
  // Only a regular file is read: opening a pipe or a device could wait for
  // ever, or read without end.
  if (status.type() != fs::file_type::regular) {
    problem = "不是普通文件";
  } else {
    uintmax_t size = fs::file_size(fs::path(path), error);
    if (error || size > FILE_MAX) {
      problem = "文件过大";
    } else if (FILE *f = std::fopen(path.c_str(), "rb")) {
      char chunk[512];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= FILE_MAX)
        text.append(chunk, n);
      std::fclose(f);
      if (text.size() > FILE_MAX) problem = "文件过大";
    } else {
      problem = "无法打开";
    }
  }
  Settings s;
  if (problem.empty()) ParseSettings(text, &s, &problem);
  gameMode = s.mode;
  difficulty = s.difficulty;
  netRole = s.role;
  game.computerMovesFirst = s.computerFirst;
  piece1 = s.piece1;
  piece2 = s.piece2;
  std::memcpy(hostAddress, s.hostAddress.c_str(), s.hostAddress.size() + 1);
  std::memcpy(relayAddress, s.relayAddress.c_str(), s.relayAddress.size() + 1);
  if (problem.empty()) return std::string();
  // Written again with what was kept, so that the reset is said once.
  SaveSettings();
  return "设置文件 settings.ini 已损坏 (" + problem + ")，无法读取的设置已恢复为默认值。";
}

bool SaveSettings() {
  std::string path = SettingsPath();
  if (path.empty()) return false;
  Settings s;
  s.mode = gameMode;
  s.difficulty = difficulty;
  s.role = netRole;
  s.computerFirst = game.computerMovesFirst;
  s.piece1 = piece1;
  s.piece2 = piece2;
  s.hostAddress = hostAddress;
  s.relayAddress = relayAddress;
  // Written whole beside the old file and then put in its place, so that
  // a write cut short never leaves half a file.
  std::string temporary = path + ".new";
  FILE *f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  std::string text = FormatSettings(s);
  bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  whole = std::fclose(f) == 0 && whole;
  std::error_code error;
  if (whole) std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(path), error);
  if (!whole || error) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
