// Finding hosts on the local network, in one process on loopback: the
// datagrams' form, a host's answers and a guest's search, and what both
// do with datagrams that are not what they claim. (Broadcasts across
// machines are tested in tests/netgame, with network namespaces.)
#include "net/discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"

namespace {

constexpr int kWaitMs = 10000;

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    raw_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, raw_);
    sockaddr_in here = To(0);
    ASSERT_EQ(0, bind(raw_, reinterpret_cast<sockaddr *>(&here), sizeof here));
  }
  void TearDown() override {
    closesocket(raw_);
    WSACleanup();
  }
  static sockaddr_in To(int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    return a;
  }
  // A datagram from the test's own socket, as a stranger would send it.
  void SendRaw(int port, const std::string &bytes) {
    sockaddr_in to = To(port);
    ASSERT_EQ(static_cast<int>(bytes.size()), sendto(raw_, bytes.data(), static_cast<int>(bytes.size()), 0,
                                                     reinterpret_cast<sockaddr *>(&to), sizeof to));
  }
  // The next datagram to the test's socket, or "" after the wait.
  std::string ReceiveRaw(long waitMs = kWaitMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(raw_, &readable);
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &limit) != 1) return "";
    char bytes[600];
    int n = recvfrom(raw_, bytes, sizeof bytes, 0, nullptr, nullptr);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
  }
  static std::string Query() {
    char q[DISCOVERY_QUERY_SIZE];
    MakeDiscoveryQuery(q);
    return std::string(q, sizeof q);
  }
  static std::string Answer(int port, const char *room) {
    char a[DISCOVERY_ANSWER_MAX];
    int n = MakeDiscoveryAnswer(a, port, room);
    return std::string(a, static_cast<size_t>(n));
  }
  // Polls the search until it has found `count` hosts.
  static bool WaitFound(HostSearch &search, int count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (search.Count() < count && std::chrono::steady_clock::now() < deadline) {
      search.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return search.Count() >= count;
  }
  int RawPort() {
    sockaddr_in a;
    int length = sizeof a;
    getsockname(raw_, reinterpret_cast<sockaddr *>(&a), &length);
    return ntohs(a.sin_port);
  }
  SOCKET raw_ = INVALID_SOCKET;
};

TEST_F(Discovery, AnswersRoundTripAndAnythingElseIsRefused) {
  int port = 0;
  char room[ROOM_NAME_MAX + 1];
  for (const auto &c : {std::make_pair(8899, ""), std::make_pair(1, "friday"), std::make_pair(65535, "r")}) {
    std::string a = Answer(c.first, c.second);
    ASSERT_TRUE(ParseDiscoveryAnswer(a.data(), static_cast<int>(a.size()), &port, room)) << c.first;
    EXPECT_EQ(port, c.first);
    EXPECT_STREQ(room, c.second);
  }
  char out[DISCOVERY_ANSWER_MAX];
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 0, ""));
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 65536, ""));
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 8899, "two words"));

  const std::string good = Answer(9000, "abc");
  std::string portZero = good, roomTooLong = good, badRoom = good, otherMagic = good;
  portZero[8] = portZero[9] = 0;
  roomTooLong[10] = ROOM_NAME_MAX + 1;
  badRoom[DISCOVERY_ANSWER_MIN] = '\n';
  otherMagic[6] = '?';
  const struct {
    const char *what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"magic only", good.substr(0, 8)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"NUL inside the room", good.substr(0, good.size() - 1) + std::string(1, '\0')},
      {"port 0", portZero},
      {"room longer than any", roomTooLong},
      {"control character in the room", badRoom},
      {"a query, not an answer", Query()},
      {"other magic", otherMagic},
      {"far too long", std::string(600, 'G')},
  };
  port = -1;
  std::strcpy(room, "untouched");
  for (const auto &c : bad) {
    EXPECT_FALSE(ParseDiscoveryAnswer(c.bytes.data(), static_cast<int>(c.bytes.size()), &port, room))
        << c.what;
    EXPECT_EQ(port, -1) << c.what;
    EXPECT_STREQ(room, "untouched") << c.what;
  }
  EXPECT_TRUE(IsDiscoveryQuery(Query().data(), DISCOVERY_QUERY_SIZE));
  EXPECT_FALSE(IsDiscoveryQuery(Query().data(), DISCOVERY_QUERY_SIZE - 1));
  EXPECT_FALSE(IsDiscoveryQuery(good.data(), static_cast<int>(good.size())));
}

// A host answers a query from the port it was sent to with the game's
// port, and nothing else it receives gets an answer or stops it.
TEST_F(Discovery, HostAnswersQueriesOnlyAndSurvivesGarbage) {
  DiscoveryResponder host;
  ASSERT_TRUE(host.Start(0, 9123));
  ASSERT_GT(host.Port(), 0);
  std::string query = Query();
  for (const std::string &junk : {std::string(), std::string("GOMOKU?"), query.substr(0, 47), query + "x",
                                  std::string(2000, 'x'), Answer(8899, ""), std::string(48, '\0')})
    SendRaw(host.Port(), junk);
  SendRaw(host.Port(), query);
  std::string answer = ReceiveRaw();
  int port = 0;
  char room[ROOM_NAME_MAX + 1];
  ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), static_cast<int>(answer.size()), &port, room));
  EXPECT_EQ(port, 9123);
  EXPECT_STREQ(room, "");
  // The garbage sent before the query got nothing. (The count follows the
  // answer's sending: wait for it.)
  for (int i = 0; i < 2000 && host.Answered() < 1; i++) Sleep(5);
  EXPECT_EQ(host.Answered(), 1);
  EXPECT_LE(answer.size(), query.size());  // an answer is never larger than what asked

  // A flood of queries is answered at a bounded rate: at most 50 answers
  // in any second, however long the flood takes to send and answer.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 500; i++) SendRaw(host.Port(), query);
  int received = 0;
  while (!ReceiveRaw(300).empty()) received++;
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(received, 0);
  EXPECT_LE(received, 50 * (seconds + 2)) << "in " << seconds << " s (each second a window of its own)";
  host.Stop();
  EXPECT_FALSE(host.Running());
  // Stopped, the port is free again.
  DiscoveryResponder again;
  EXPECT_TRUE(again.Start(0, 9123));
}

// A guest's search takes the address from the answer's sender, adds the
// port when it is not the one asked, and ignores whatever else arrives.
TEST_F(Discovery, SearchNamesEachHostOnceAndIgnoresHostileAnswers) {
  DiscoveryResponder one;
  ASSERT_TRUE(one.Start(0, 7001));
  HostSearch search;
  ASSERT_TRUE(search.Start(one.Port(), htonl(INADDR_LOOPBACK)));
  ASSERT_TRUE(WaitFound(search, 1));
  EXPECT_STREQ(search.Found(0), "127.0.0.1:7001");
  EXPECT_TRUE(search.Resend());  // the same host again: no second entry
  ASSERT_EQ(ReceiveRaw(300), "");
  search.Poll();
  EXPECT_EQ(search.Count(), 1);

  // Hostile answers straight to the search's socket first, then a good
  // one, which alone counts.
  int searchPort = search.LocalPort();
  ASSERT_GT(searchPort, 0);
  std::string good = Answer(8899, "");
  std::string zero = good;
  zero[8] = zero[9] = 0;
  for (const std::string &junk : {std::string(3000, 'A'), zero, good.substr(0, 10), good + "tail", Query()})
    SendRaw(searchPort, junk);
  SendRaw(searchPort, Answer(RawPort(), "room-1"));
  ASSERT_TRUE(WaitFound(search, 2));
  EXPECT_EQ(search.Found(1), "127.0.0.1:" + std::to_string(RawPort()) + "/room-1");
  EXPECT_EQ(search.Count(), 2);

  // A game on the very port asked for is named by its address alone, as a
  // player would type it. (The test's socket plays the host here.)
  HostSearch plain;
  ASSERT_TRUE(plain.Start(RawPort(), htonl(INADDR_LOOPBACK)));
  EXPECT_EQ(ReceiveRaw(), Query());
  SendRaw(plain.LocalPort(), Answer(RawPort(), ""));
  ASSERT_TRUE(WaitFound(plain, 1));
  EXPECT_STREQ(plain.Found(0), "127.0.0.1");
}

}  // namespace
