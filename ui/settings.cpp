#include "ui/settings.h"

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
  out += "\npiece1=" + std::to_string(s.piece1);
  out += "\npiece2=" + std::to_string(s.piece2);
  out += "\nhost=" + s.hostAddress;
  out += "\nrelay=" + s.relayAddress + "\n";
  return out;
}

bool ParseSettings(const std::string &text, Settings *out) {
  // The file is written whole, ending in a line break: one without was cut short.
  if (text.empty() || text.back() != '\n') return false;
  Settings s;
  unsigned seen = 0;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != HEADER) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    unsigned bit;
    bool ok;
    if (key == "mode") {
      bit = 1, ok = ParseInt(value, MODE_COMPUTER, MODE_NETWORK, &s.mode);
    } else if (key == "difficulty") {
      bit = 2, ok = ParseInt(value, 0, DIFFICULTY_MAX, &s.difficulty);
    } else if (key == "piece1") {
      bit = 4, ok = ParseInt(value, 1, PIECE_PICTURES, &s.piece1);
    } else if (key == "piece2") {
      bit = 8, ok = ParseInt(value, 1, PIECE_PICTURES, &s.piece2);
    } else if (key == "host") {
      bit = 16, ok = ValidAddress(value);
      s.hostAddress = value;
    } else if (key == "relay") {
      // Files from before the host had an address box have none.
      bit = 32, ok = ValidAddress(value);
      s.relayAddress = value;
    } else {
      continue;  // a later version's setting
    }
    if (!ok || (seen & bit)) return false;
    seen |= bit;
  }
  // The palette never lets the two players share a colour.
  if ((seen & 31) != 31 || (s.piece1 - 1) % 8 == (s.piece2 - 1) % 8) return false;
  *out = s;
  return true;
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

void LoadSettings() {
  std::string folder = GameFolder();
  if (folder.empty()) return;
  std::string records = folder + "/" + RECORDS;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(records), error);
  if (std::filesystem::is_directory(std::filesystem::path(records), error)) recordsFolder = records;

  FILE *f = std::fopen((folder + "/" + FILE_NAME).c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= FILE_MAX) text.append(chunk, n);
  std::fclose(f);
  Settings s;
  if (text.size() > FILE_MAX || !ParseSettings(text, &s)) return;
  gameMode = s.mode;
  difficulty = s.difficulty;
  piece1 = s.piece1;
  piece2 = s.piece2;
  std::memcpy(hostAddress, s.hostAddress.c_str(), s.hostAddress.size() + 1);
  std::memcpy(relayAddress, s.relayAddress.c_str(), s.relayAddress.size() + 1);
}

bool SaveSettings() {
  std::string path = SettingsPath();
  if (path.empty()) return false;
  Settings s;
  s.mode = gameMode;
  s.difficulty = difficulty;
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
