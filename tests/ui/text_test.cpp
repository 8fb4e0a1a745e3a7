// The panel's texts: the chat line that Enter composes and the ticker's
// notices. Both end up in fixed-size GBK buffers, so the tests care about
// lengths and character boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ui/chat_line.h"
#include "ui/panel.h"

namespace {

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// True when every byte of s is ASCII or part of a whole two-byte character.
bool WholeGbk(const std::string &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    if (!IsLead(c) || i + 1 >= s.size() || !IsTrail(static_cast<unsigned char>(s[i + 1]))) return false;
    ++i;
  }
  return true;
}

std::string Compose(const char *host, const char *text, size_t maxInput = 499) {
  char line[CHAT_LINE_SIZE + 16];
  std::memset(line, 'Z', sizeof line);
  ComposeChatLine(line, CHAT_LINE_SIZE, "09:05:07", host, text, maxInput);
  // Nothing past the 300-byte line may be touched.
  for (size_t i = CHAT_LINE_SIZE; i < sizeof line; ++i) EXPECT_EQ(line[i], 'Z') << "byte " << i;
  return std::string(line);
}

TEST(ChatLine, FormatTimeHostText) {
  EXPECT_EQ(Compose("gomoku-pc", "你好"), "09:05:07  gomoku-pc : 你好");
  // An empty input box still sends the time and the name.
  EXPECT_EQ(Compose("gomoku-pc", ""), "09:05:07  gomoku-pc : ");
}

TEST(ChatLine, LongLinesAreCutAtWholeCharacters) {
  const std::string prefix = "09:05:07  pc : ";
  struct Case {
    const char *what;
    std::string text;
    size_t expectedLength;
  } cases[] = {
      {"ascii exactly fills", std::string(299 - prefix.size(), 'a'), 299},
      {"ascii one too many", std::string(300 - prefix.size(), 'a'), 299},
      // The prefix is 15 bytes, so 284 bytes of text remain: 142 characters fit.
      {"gbk fills evenly",
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "棋";
         return s;
       }(),
       299},
      // With one ASCII byte first, 283 remain: the 142nd character would split.
      {"gbk would split",
       [] {
         std::string s = "x";
         for (int i = 0; i < 200; ++i) s += "棋";
         return s;
       }(),
       298},
  };
  for (const Case &c : cases) {
    std::string line = Compose("pc", c.text.c_str());
    EXPECT_EQ(line.size(), c.expectedLength) << c.what;
    EXPECT_TRUE(WholeGbk(line)) << c.what;
    EXPECT_EQ((prefix + c.text).compare(0, line.size(), line), 0) << c.what << ": not a prefix";
  }
}

TEST(ChatLine, EveryLengthOfMixedTextStaysWholeAndInBounds) {
  std::string full;
  for (int i = 0; full.size() < 520; ++i) full += (i % 3 == 0) ? "a" : "五";
  std::string host(150, 'h');
  for (size_t n = 0; n <= 499; ++n) {
    std::string text = full.substr(0, n);
    // Cutting the text itself mid-character leaves an orphan lead byte;
    // it must not be sent.
    std::string line = Compose(host.c_str(), text.c_str());
    ASSERT_LE(line.size(), CHAT_LINE_SIZE - 1) << "text length " << n;
    ASSERT_TRUE(WholeGbk(line)) << "text length " << n;
  }
}

TEST(ChatLine, HostNameTooLongForTheLineIsCutToo) {
  std::string host;
  for (int i = 0; i < 199; ++i) host += "主";  // 398 bytes
  std::string line = Compose(host.c_str(), "hi");
  EXPECT_EQ(line.size(), 298u);  // "09:05:07  " and 144 characters
  EXPECT_TRUE(WholeGbk(line));
}

TEST(ChatLine, InputWithoutNulIsReadOnlyUpToItsLimit) {
  char text[8];
  std::memset(text, 'q', sizeof text);  // no NUL anywhere
  EXPECT_EQ(Compose("pc", text, sizeof text), "09:05:07  pc : qqqqqqqq");
}

TEST(ChatLine, OrphanLeadByteIsDropped) {
  const char text[] = {'o', 'k', static_cast<char>(0xC6), '\0'};
  EXPECT_EQ(Compose("pc", text), "09:05:07  pc : ok");
}

TEST(NoticeTexts, EachIsOneWholeGbkLineThatFitsItsSlot) {
  std::set<std::string> seen;
  for (int k = 0; k < NOTICE_COUNT; ++k) {
    const char *slot = noticeTexts[k];
    const void *nul = std::memchr(slot, '\0', NOTICE_SLOT);
    ASSERT_NE(nul, nullptr) << "notice " << k << " has no NUL in its slot";
    std::string text(slot);
    EXPECT_GE(text.size(), 63u) << "notice " << k;
    EXPECT_LE(text.size(), 194u) << "notice " << k;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "notice " << k;
    EXPECT_TRUE(WholeGbk(text)) << "notice " << k;
    EXPECT_TRUE(seen.insert(text).second) << "notice " << k << " repeats another";
  }
}

}  // namespace
