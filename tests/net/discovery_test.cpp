// Finding hosts on the local network, in one process on loopback: the
// datagrams' form, a host's answers and a guest's search, and what both
// do with datagrams that are not what they claim. (Broadcasts across
// machines are tested in tests/netgame, with network namespaces.)
#include "net/discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "net/socket.h"
#include "platform.h"

namespace {

constexpr int kWaitMs = 10000;

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, SocketsStart());
    raw_ = SocketOpen(SOCKET_UDP4);
    ASSERT_NE(NO_SOCKET, raw_);
    ASSERT_TRUE(SocketBind(raw_, To(0)));
  }
  void TearDown() override {
    SocketClose(raw_);
    SocketsStop();
  }
  static NetAddress To(int port) { return IPv4Address(DISCOVERY_LOOPBACK, port); }
  // A datagram from the test's own socket, as a stranger would send it.
  void SendRaw(int port, const std::string &bytes) { SendFrom(raw_, port, bytes); }
  static bool Readable(Socket s, long waitMs) {
    SocketWait wait{s, true, false, false};
    return SocketPoll(&wait, 1, waitMs) == 1;
  }
  // The next datagram to the test's socket, or "" after the wait.
  std::string ReceiveRaw(long waitMs = kWaitMs) {
    if (!Readable(raw_, waitMs)) return "";
    char bytes[600];
    int n = SocketReceiveFrom(raw_, bytes, sizeof bytes, nullptr);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
  }
  static std::string Query(int form = DISCOVERY_FORM_PLAIN) {
    char q[DISCOVERY_QUERY_SIZE];
    MakeDiscoveryQuery(q, form);
    return std::string(q, sizeof q);
  }
  static std::string Answer(int port, const char *room, const char *name = nullptr) {
    char a[DISCOVERY_ANSWER_MAX];
    int n = MakeDiscoveryAnswer(a, port, room, name ? DISCOVERY_FORM_NAMED : DISCOVERY_FORM_PLAIN, name);
    return std::string(a, static_cast<size_t>(n));
  }
  // A socket on 127.0.0.lastByte: another machine, as far as the
  // search can tell.
  static Socket OtherMachine(int lastByte) {
    Socket s = SocketOpen(SOCKET_UDP4);
    if (s != NO_SOCKET && !SocketBind(s, IPv4Address(0x7F000000u | static_cast<uint32_t>(lastByte), 0))) {
      SocketClose(s);
      s = NO_SOCKET;
    }
    return s;
  }
  // Whether a datagram from 127.0.0.5 arrives showing that address. Linux
  // keeps loopback senders apart; Wine reports every one as 127.0.0.1, so
  // there the other machines these tests need cannot be made.
  bool LoopbackSendersAreDistinct() {
    Socket other = OtherMachine(5);
    if (other == NO_SOCKET) return false;
    SendFrom(other, RawPort(), "probe");
    SocketClose(other);
    if (!Readable(raw_, kWaitMs)) return false;
    char bytes[16];
    NetAddress from;
    if (SocketReceiveFrom(raw_, bytes, sizeof bytes, &from) < 0) return false;
    return IPv4Of(from) == 0x7F000005u;
  }
  static void SendFrom(Socket from, int port, const std::string &bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              SocketSendTo(from, bytes.data(), static_cast<int>(bytes.size()), To(port)));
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
    NetAddress a{};
    SocketLocalAddress(raw_, &a);
    return a.port;
  }
  Socket raw_ = NO_SOCKET;
};

TEST_F(Discovery, AnswersRoundTripAndAnythingElseIsRefused) {
  int port = 0;
  char room[ROOM_NAME_MAX + 1];
  char name[DISCOVERY_NAME_MAX + 1];
  const std::string longest(DISCOVERY_NAME_MAX + 10, 'n'), longRoom(32, 'r');
  const struct {
    int port;
    const char *room, *name, *expectedName;
  } answers[] = {
      {8899, "", nullptr, ""},  // a host from before the name
      {1, "friday", nullptr, ""},
      {65535, "r", "", ""},
      {8899, "", "study-pc", "study-pc"},
      {8899, "", "书房电脑", "书房电脑"},
      {9000, "room", longest.c_str(), nullptr},  // cut to what fits
      // Cut between the two bytes of a character: the whole character goes.
      {9000, longRoom.c_str(), "abc书房", "abc"},
  };
  for (const auto &c : answers) {
    SCOPED_TRACE(std::to_string(c.port) + " " + c.room);
    std::string a = Answer(c.port, c.room, c.name);
    ASSERT_LE(a.size(), static_cast<size_t>(DISCOVERY_QUERY_SIZE)) << "never larger than a query";
    ASSERT_TRUE(ParseDiscoveryAnswer(a.data(), static_cast<int>(a.size()), &port, room, name));
    EXPECT_EQ(port, c.port);
    EXPECT_STREQ(room, c.room);
    if (c.expectedName)
      EXPECT_STREQ(name, c.expectedName);
    else
      EXPECT_EQ(std::string(name), longest.substr(0, DISCOVERY_QUERY_SIZE - DISCOVERY_ANSWER_MIN - 4 - 1));
  }
  char out[DISCOVERY_ANSWER_MAX];
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 0, ""));
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 65536, ""));
  EXPECT_EQ(0, MakeDiscoveryAnswer(out, 8899, "two words"));

  const std::string good = Answer(9000, "abc");
  const std::string named = Answer(9000, "abc", "pc");
  std::string portZero = good, roomTooLong = good, badRoom = good, otherMagic = good, badName = named,
              nameTooLong = named, otherForm = good;
  badName[named.size() - 1] = '\n';
  nameTooLong[named.size() - 3] = 3;
  otherForm[7] = 3;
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
      {"a form not known", otherForm},
      {"control character in the name", badName},
      {"name longer than it says", nameTooLong},
      {"name cut short", named.substr(0, named.size() - 1)},
      {"named form without the name's length", good.substr(0, 7) + '\x02' + good.substr(8)},
  };
  port = -1;
  std::strcpy(room, "untouched");
  for (const auto &c : bad) {
    EXPECT_FALSE(ParseDiscoveryAnswer(c.bytes.data(), static_cast<int>(c.bytes.size()), &port, room, name))
        << c.what;
    EXPECT_EQ(port, -1) << c.what;
    EXPECT_STREQ(room, "untouched") << c.what;
  }
  EXPECT_EQ(IsDiscoveryQuery(Query().data(), DISCOVERY_QUERY_SIZE), DISCOVERY_FORM_PLAIN);
  EXPECT_EQ(IsDiscoveryQuery(Query(DISCOVERY_FORM_NAMED).data(), DISCOVERY_QUERY_SIZE), DISCOVERY_FORM_NAMED);
  EXPECT_EQ(IsDiscoveryQuery(Query().data(), DISCOVERY_QUERY_SIZE - 1), 0);
  EXPECT_EQ(IsDiscoveryQuery(good.data(), static_cast<int>(good.size())), 0);
  std::string laterForm = Query();
  laterForm[7] = 3;
  EXPECT_EQ(IsDiscoveryQuery(laterForm.data(), DISCOVERY_QUERY_SIZE), 0);
}

// A host answers a query from the port it was sent to with the game's
// port, and nothing else it receives gets an answer or stops it.
TEST_F(Discovery, HostAnswersQueriesOnlyAndSurvivesGarbage) {
  DiscoveryResponder host;
  ASSERT_TRUE(host.Start(0, 9123, "study-pc"));
  ASSERT_GT(host.Port(), 0);
  std::string query = Query();
  for (const std::string &junk : {std::string(), std::string("GOMOKU?"), query.substr(0, 47), query + "x",
                                  std::string(2000, 'x'), Answer(8899, ""), std::string(48, '\0')})
    SendRaw(host.Port(), junk);
  SendRaw(host.Port(), query);
  std::string answer = ReceiveRaw();
  int port = 0;
  char room[ROOM_NAME_MAX + 1];
  char name[DISCOVERY_NAME_MAX + 1];
  ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), static_cast<int>(answer.size()), &port, room, name));
  EXPECT_EQ(port, 9123);
  EXPECT_STREQ(room, "");
  EXPECT_EQ(answer, Answer(9123, "")) << "a plain query gets the plain answer that older guests read";
  // The garbage sent before the query got nothing. (The count follows the
  // answer's sending: wait for it.)
  for (int i = 0; i < 2000 && host.Answered() < 1; i++) Sleep(5);
  EXPECT_EQ(host.Answered(), 1);
  EXPECT_LE(answer.size(), query.size());  // an answer is never larger than what asked
  SendRaw(host.Port(), Query(DISCOVERY_FORM_NAMED));
  answer = ReceiveRaw();
  ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), static_cast<int>(answer.size()), &port, room, name));
  EXPECT_STREQ(name, "study-pc");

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
  ASSERT_TRUE(one.Start(0, 7001, "study-pc"));
  HostSearch search;
  ASSERT_TRUE(search.Start(one.Port(), DISCOVERY_LOOPBACK));
  ASSERT_TRUE(WaitFound(search, 1));
  EXPECT_STREQ(search.Found(0), "127.0.0.1:7001");
  EXPECT_STREQ(search.FoundName(0), "study-pc");
  EXPECT_TRUE(search.Resend());  // the same host again: no second entry
  ASSERT_EQ(ReceiveRaw(300), "");
  search.Poll();
  EXPECT_EQ(search.Count(), 1);

  // Hostile answers straight to the search's socket from another machine
  // first, then a good one, which alone counts.
  if (LoopbackSendersAreDistinct()) {
    Socket other = OtherMachine(2);
    ASSERT_NE(other, NO_SOCKET);
    int searchPort = search.LocalPort();
    ASSERT_GT(searchPort, 0);
    std::string good = Answer(8899, "");
    std::string zero = good;
    zero[8] = zero[9] = 0;
    for (const std::string &junk : {std::string(3000, 'A'), zero, good.substr(0, 10), good + "tail", Query()})
      SendFrom(other, searchPort, junk);
    SendFrom(other, searchPort, Answer(9555, "room-1"));
    ASSERT_TRUE(WaitFound(search, 2));
    EXPECT_STREQ(search.Found(1), "127.0.0.2:9555/room-1");
    EXPECT_STREQ(search.FoundName(1), "") << "a host from before the name gives none";
    EXPECT_EQ(search.Count(), 2);
    SocketClose(other);
  } else {
    std::printf("loopback senders all look alike here: the other machine's answers are not tried\n");
  }

  // A game on the very port asked for is named by its address alone, as a
  // player would type it. (The test's socket plays the host here.)
  HostSearch plain;
  ASSERT_TRUE(plain.Start(RawPort(), DISCOVERY_LOOPBACK));
  EXPECT_EQ(ReceiveRaw(), Query(DISCOVERY_FORM_NAMED));
  EXPECT_EQ(ReceiveRaw(), Query()) << "hosts from before the name are asked as they understand";
  SendRaw(plain.LocalPort(), Answer(RawPort(), ""));
  ASSERT_TRUE(WaitFound(plain, 1));
  EXPECT_STREQ(plain.Found(0), "127.0.0.1");
}

// One machine answering from many ports (each with a room of its own) is
// one host: it cannot fill the list and keep the real host out of it.
TEST_F(Discovery, OneMachineAnsweringFromManyPortsIsOneHost) {
  if (!LoopbackSendersAreDistinct()) GTEST_SKIP() << "loopback senders all look alike here";
  HostSearch search;
  ASSERT_TRUE(search.Start(RawPort(), DISCOVERY_LOOPBACK));
  int searchPort = search.LocalPort();
  Socket liars[HostSearch::MAX_FOUND];
  for (int i = 0; i < HostSearch::MAX_FOUND; i++) {
    liars[i] = OtherMachine(3);
    ASSERT_NE(liars[i], NO_SOCKET);
    SendFrom(liars[i], searchPort, Answer(9001 + i, ("made-up-" + std::to_string(i)).c_str(), "evil"));
  }
  Socket real = OtherMachine(4);
  ASSERT_NE(real, NO_SOCKET);
  SendFrom(real, searchPort, Answer(RawPort(), "", "study-pc"));
  ASSERT_TRUE(WaitFound(search, 2));
  search.Poll();
  EXPECT_EQ(search.Count(), 2);
  EXPECT_STREQ(search.Found(0), "127.0.0.3:9001/made-up-0");
  EXPECT_STREQ(search.Found(1), "127.0.0.4");
  EXPECT_STREQ(search.FoundName(1), "study-pc");
  for (Socket s : liars) SocketClose(s);
  SocketClose(real);
}

}  // namespace
