// Reads the resource script and writes the C++ table that the Linux build
// links in place of the compiled resources of the Windows build:
//     gomoku_rcembed SCRIPT OUTPUT.cpp
//
// The file contents go in with the assembler's .incbin, so that large
// pictures cost no compile time; the table itself is plain C++. Icons and
// cursors are split as windres splits them (see win_res.h), so the same
// reading code serves both systems.
//
// The script's language is small on purpose: LANGUAGE, and one resource a
// line as `name type "file"`. Anything else stops the build with the line
// number, rather than being silently left out.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Piece {
  std::string file;  // empty: literal bytes only
  std::vector<uint8_t> prefix;
  size_t offset = 0;
  size_t length = 0;
};

struct Entry {
  std::string type;  // "#n" for a number
  std::string name;  // "#n" for a number
  unsigned language = 0;
  Piece data;
};

[[noreturn]] void Fail(const std::string &where, const std::string &what) {
  std::fprintf(stderr, "gomoku_rcembed: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadFile(const std::string &path, const std::string &where) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(where, "cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned Word(const std::vector<uint8_t> &b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Dword(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void PutWord(std::vector<uint8_t> &b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void PutDword(std::vector<uint8_t> &b, uint32_t v) {
  PutWord(b, v & 0xFFFF);
  PutWord(b, v >> 16);
}

// Splits the script into lines of tokens, without comments. Strings keep
// their quotes so that a quoted name is told from a bare one.
std::vector<std::pair<int, std::vector<std::string>>> Tokenize(const std::string &text,
                                                               const std::string &script) {
  std::vector<std::pair<int, std::vector<std::string>>> lines;
  std::vector<std::string> tokens;
  int line = 1;
  size_t i = 0;
  auto endLine = [&] {
    if (!tokens.empty()) lines.push_back({line, tokens});
    tokens.clear();
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      endLine();
      ++line;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) Fail(script + ":" + std::to_string(line), "unclosed comment");
      for (size_t k = i; k < end; ++k)
        if (text[k] == '\n') ++line;
      i = end + 2;
    } else if (c == '#' && tokens.empty()) {
      while (i < text.size() && text[i] != '\n') ++i;  // preprocessor lines
    } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos || text.find('\n', i) < end)
        Fail(script + ":" + std::to_string(line), "unclosed string");
      tokens.push_back(text.substr(i, end - i + 1));
      i = end + 1;
    } else {
      size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',' &&
             text[i] != '"')
        ++i;
      tokens.push_back(text.substr(start, i - start));
    }
  }
  endLine();
  return lines;
}

bool IsNumber(const std::string &s) {
  if (s.empty()) return false;
  char *end = nullptr;
  std::strtoul(s.c_str(), &end, 0);
  return *end == '\0' && std::isdigit(static_cast<unsigned char>(s[0]));
}

std::string Id(const std::string &token, const std::string &where) {
  if (token.size() >= 2 && token.front() == '"') return token.substr(1, token.size() - 2);
  if (IsNumber(token)) {
    unsigned long n = std::strtoul(token.c_str(), nullptr, 0);
    if (n == 0 || n > 0xFFFF) Fail(where, "resource number out of range: " + token);
    return "#" + std::to_string(n);
  }
  for (char c : token)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') Fail(where, "bad name: " + token);
  return token;
}

std::string Upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An .ico or .cur file: the group directory plus one entry per image.
void SplitIconFile(const std::string &path, const std::string &name, bool cursor, unsigned language,
                   unsigned &nextId, std::vector<Entry> &out, const std::string &where) {
  std::vector<uint8_t> b = ReadFile(path, where);
  if (b.size() < 6 || Word(b, 0) != 0 || Word(b, 2) != (cursor ? 2u : 1u) || Word(b, 4) == 0)
    Fail(where, path + " is not an " + (cursor ? "cursor" : "icon") + " file");
  unsigned count = Word(b, 4);
  if (b.size() < 6 + 16 * static_cast<size_t>(count)) Fail(where, path + " is truncated");
  Entry group;
  group.type = cursor ? "#12" : "#14";
  group.name = name;
  group.language = language;
  PutWord(group.data.prefix, 0);
  PutWord(group.data.prefix, cursor ? 2 : 1);
  PutWord(group.data.prefix, count);
  for (unsigned i = 0; i < count; ++i) {
    size_t e = 6 + 16 * static_cast<size_t>(i);
    uint32_t bytes = Dword(b, e + 8), offset = Dword(b, e + 12);
    if (offset > b.size() || bytes > b.size() - offset || bytes < 40)
      Fail(where, path + ": image " + std::to_string(i + 1) + " lies outside the file");
    unsigned id = nextId++;
    Entry image;
    image.type = cursor ? "#1" : "#3";
    image.name = "#" + std::to_string(id);
    image.language = language;
    image.data.file = path;
    image.data.offset = offset;
    image.data.length = bytes;
    if (cursor) {
      // The image is prefixed by its hot spot; the group entry gives the
      // width and the doubled height as WORDs, and, as windres writes it,
      // 1 plane and 1 bit whatever the image holds.
      PutWord(image.data.prefix, Word(b, e + 4));
      PutWord(image.data.prefix, Word(b, e + 6));
      unsigned width = b[e] ? b[e] : 256, height = b[e + 1] ? b[e + 1] : 256;
      PutWord(group.data.prefix, width);
      PutWord(group.data.prefix, height * 2);
      PutWord(group.data.prefix, 1);
      PutWord(group.data.prefix, 1);
      PutDword(group.data.prefix, bytes + 4);
    } else {
      group.data.prefix.insert(group.data.prefix.end(), b.begin() + e, b.begin() + e + 4);
      PutWord(group.data.prefix, Word(b, e + 4));
      PutWord(group.data.prefix, Word(b, e + 6));
      PutDword(group.data.prefix, bytes);
    }
    PutWord(group.data.prefix, id);
    out.push_back(image);
  }
  out.push_back(group);
}

std::string CString(const std::string &s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

std::string IdExpression(const std::string &id) {
  if (id[0] == '#') return "MAKEINTRESOURCEA(" + id.substr(1) + ")";
  return CString(id);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gomoku_rcembed SCRIPT OUTPUT.cpp\n");
    return 2;
  }
  std::string script = argv[1];
  std::string dir = script.substr(0, script.find_last_of('/') + 1);
  if (dir.empty()) dir = "./";
  std::vector<uint8_t> raw = ReadFile(script, script);
  std::string text(raw.begin(), raw.end());

  std::vector<Entry> entries;
  unsigned language = 0;
  unsigned nextIcon = 1, nextCursor = 1;
  for (auto &[line, tokens] : Tokenize(text, script)) {
    std::string where = script + ":" + std::to_string(line);
    if (Upper(tokens[0]) == "LANGUAGE") {
      if (tokens.size() != 3 || !IsNumber(tokens[1]) || !IsNumber(tokens[2]))
        Fail(where, "LANGUAGE wants two numbers");
      unsigned primary = std::strtoul(tokens[1].c_str(), nullptr, 0);
      unsigned sub = std::strtoul(tokens[2].c_str(), nullptr, 0);
      language = (sub << 10) | primary;
      continue;
    }
    if (tokens.size() != 3 || tokens[2].front() != '"') Fail(where, "expected: name type \"file\"");
    std::string name = Id(tokens[0], where);
    std::string file = tokens[2].substr(1, tokens[2].size() - 2);
    if (file.empty() || file.find('\\') != std::string::npos) Fail(where, "bad file name");
    std::string path = file[0] == '/' ? file : dir + file;
    if (path.find('"') != std::string::npos || path.find('\n') != std::string::npos)
      Fail(where, "file path not usable by the assembler: " + path);
    std::string type = Upper(tokens[1]);
    if (type == "ICON") {
      SplitIconFile(path, name, false, language, nextIcon, entries, where);
    } else if (type == "CURSOR") {
      SplitIconFile(path, name, true, language, nextCursor, entries, where);
    } else {
      Entry e;
      e.type = Id(tokens[1], where);
      e.name = name;
      e.language = language;
      e.data.file = path;
      e.data.length = ReadFile(path, where).size();
      entries.push_back(e);
    }
  }

  std::ostringstream asmText, decls, table;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Piece &p = entries[i].data;
    std::string sym = "gomoku_resource_" + std::to_string(i);
    asmText << "    \".balign 16\\n\"\n"
            << "    \".globl " << sym << "\\n\"\n"
            << "    \".hidden " << sym << "\\n\"\n"
            << "    \"" << sym << ":\\n\"\n";
    for (size_t k = 0; k < p.prefix.size(); ++k)
      asmText << "    \".byte " << static_cast<unsigned>(p.prefix[k]) << "\\n\"\n";
    if (!p.file.empty()) {
      std::string quoted = CString(p.file);
      quoted = quoted.substr(1, quoted.size() - 2);
      asmText << "    \".incbin \\\"" << quoted << "\\\", " << p.offset << ", " << p.length << "\\n\"\n";
    }
    // A NUL after every resource: harmless, and a text resource read as a
    // C string stops there.
    asmText << "    \".byte 0\\n\"\n";
    decls << "__attribute__((visibility(\"hidden\"))) extern const BYTE " << sym << "[];\n";
    table << "    {" << IdExpression(entries[i].type) << ", " << IdExpression(entries[i].name) << ", "
          << entries[i].language << ", " << sym << ", " << p.prefix.size() + p.length << "},\n";
  }

  std::ostringstream out;
  out << "// Generated by gomoku_rcembed from " << script << ". Do not edit.\n"
      << "#include \"platform.h\"\n\n"
      << "__asm__(\n"
      << "    \".section .rodata.gomoku_resources,\\\"a\\\"\\n\"\n"
      << asmText.str() << "    \".previous\\n\");\n\n"
      << "extern \"C\" {\n"
      << decls.str() << "}\n\n"
      << "namespace {\n"
      << "const LinuxResource entries[] = {\n"
      << table.str() << "};\n"
      << "const LinuxResourceTable table = {entries, sizeof entries / sizeof entries[0]};\n"
      << "}  // namespace\n\n"
      << "const LinuxResourceTable &LinuxResources() { return table; }\n";

  std::string target = argv[2];
  std::string temp = target + ".part";
  {
    std::ofstream f(temp, std::ios::binary);
    f << out.str();
    if (!f) Fail(target, "cannot write");
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) Fail(target, "cannot write");
  return 0;
}
