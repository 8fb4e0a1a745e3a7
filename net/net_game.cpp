#include "net/net_game.h"

#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "net/address.h"
#include "net/discovery.h"
#include "net/client.h"
#include "net/relay.h"
#include "net/net_game_internal.h"

int netGamePort = GAME_PORT;
unsigned undoAnswerMillis = 15000;
char relayAddress[TEXT_SIZE] = "";
uint32_t hostSearchTarget = DISCOVERY_BROADCAST;
int netRole = ROLE_HOST;
BYTE netConnected = 0;
BYTE myTurn = 0;
Relay *relay = nullptr;
Client *client = nullptr;
char hostAddress[TEXT_SIZE] = "192.168.0.1";
char ownHostName[TEXT_SIZE] = "192.168.0.1";

// While this machine hosts, it answers LAN queries on the game's port.
DiscoveryResponder lanAnswer;
HostSearch hostSearch;

namespace {

// The game this machine plays and the window that shows it (AttachNetGame).
Game *game = nullptr;
NetGameView view;

void Say(const char *text) {
  if (view.say) view.say(text);
}
void SayLater(const char *text) {
  if (view.sayLater) view.sayLater(text);
}
void Repaint() {
  if (view.repaint) view.repaint();
}

// A move or take-back has gone to the relay and its copy has not come back.
// Until it does, further presses send nothing: the board does not show the
// first one yet, so a quick second press would otherwise ask twice.
bool awaitingEcho = false;

// A history received whole is being applied: the games that end inside it
// were never played here move by move.
bool applyingHistory = false;

// A packet from the relay is being applied. A game that ends then starts
// the next one at once, but never a network game: only the Start command
// does that, so a packet that comes in after Stop cannot undo it.
bool applyingPacket = false;

// The opponent's take-back request waits for this machine's answer; it
// holds for the position it was made in only.
bool undoQuestion = false;
int undoQuestionAt = 0;
// This machine has asked to take back the move that made this many moves.
int undoAskedAt = -1;

// The message panel shows one text at a time, from a message posted to the
// main window; the text must outlive this call.
char failureText[300];

// Tells the player, in words, why hosting or joining failed and what to
// check. (The endpoint's status texts are for diagnosis only.)
void ExplainFailure(NetFailure why, const char *address, int port) {
  const size_t size = sizeof failureText;
  switch (why) {
    case NET_FAIL_PORT_IN_USE:
      std::snprintf(failureText, size, "端口 %d 已被占用，无法创建服务器。请关闭占用该端口的程序后再试。",
                    port);
      break;
    case NET_FAIL_RESOLVE:
      std::snprintf(failureText, size, "找不到主机 %.100s，请检查输入的主机名或地址。", address);
      break;
    case NET_FAIL_CONNECT:
      std::snprintf(failureText, size, "无法连接到 %.100s 的端口 %d，请确认对方已开始游戏，并检查防火墙。",
                    address, port);
      break;
    case NET_FAIL_BIND:
      std::snprintf(failureText, size, "无法在端口 %d 上创建服务器，请检查网络设置。", port);
      break;
    case NET_FAIL_SOCKET: std::snprintf(failureText, size, "网络不可用，无法开始网络游戏。"); break;
    case NET_FAIL_THREAD: std::snprintf(failureText, size, "系统资源不足，无法开始网络游戏。"); break;
    default: return;
  }
  SayLater(failureText);
}

void ExplainBadAddress(const char *typed) {
  std::snprintf(failureText, sizeof failureText,
                "地址 %.100s 无效。请输入主机名或地址，可在后面加“:端口”和“/房间名”。", typed);
  SayLater(failureText);
}

bool IsPlayer() { return netRole == ROLE_HOST || netRole == ROLE_GUEST; }

// This machine's hello as sent. When it comes back the panel shows it with
// a line more: for a host, where the others find it (the machine's
// addresses, or the relay and room it plays through); for a guest or
// watcher that the relay has told the game has no host yet, that it waits.
char ownHello[PACKET_DATA_SIZE];
char ownHelloNote[TEXT_SIZE + 32];
bool ownHelloPending = false;
char helloWithNote[sizeof ownHello + 2 + sizeof ownHelloNote];

// At most this many addresses: the panel has three lines.
constexpr int SHOWN_ADDRESSES = 4;

int searchTicks = 0;
constexpr UINT SEARCH_PERIOD = 100;
constexpr int SEARCH_RESEND_TICKS[] = {5, 10};
constexpr int SEARCH_END_TICKS = 20;
// What a search last put into the address, so a later search may replace it.
char foundAddress[TEXT_SIZE] = "";
char searchText[PACKET_DATA_SIZE];
bool searchTextPending = false;
const char START_UP_ADDRESS[] = "192.168.0.1";

bool SeeksAHost() {
  return game->gameMode == MODE_NETWORK && (netRole == ROLE_GUEST || netRole == ROLE_WATCHER);
}

// The address as the player sees it: in the box while it is open.
void CurrentAddress(char (&out)[TEXT_SIZE]) {
  if (!view.readAddressBox || !view.readAddressBox(out, TEXT_SIZE))
    std::snprintf(out, sizeof out, "%s", hostAddress);
}

bool AddressUntouched() {
  char text[TEXT_SIZE];
  CurrentAddress(text);
  const char *start = text + std::strspn(text, " \t");
  return *start == '\0' || std::strcmp(text, START_UP_ADDRESS) == 0 ||
         (foundAddress[0] && std::strcmp(text, foundAddress) == 0);
}

void SetAddress(const char *address) {
  if (view.fillAddressBox) view.fillAddressBox(address);
  std::snprintf(hostAddress, sizeof hostAddress, "%s", address);
  std::snprintf(foundAddress, sizeof foundAddress, "%s", address);
}

void EndHostSearch() {
  KillTimer(view.window, TIMER_HOST_SEARCH);
  hostSearch.Close();
}

void SendText(int type, const char *format, const char *name) {
  char text[PACKET_DATA_SIZE];
  std::snprintf(text, sizeof text, format, name);
  NetPacket packet;
  MakeTextPacket(&packet, type, text);
  client->SendPacket(&packet);
}

// A connect under way (BeginConnect): where to, and the hello to say once
// the link is up. The window stays live meanwhile, and Stop gives it up.
bool connecting = false;
GameAddress connectingTo;
int helloType = PKT_TEXT;
const char *helloFormat = "";
char connectingText[300];

// Begins to connect to the relay at the address typed; the room is named
// and the hello said when the link is up (LinkUp).
bool ConnectTo(const char *typed, int type, const char *format) {
  if (!ParseGameAddress(typed, netGamePort, &connectingTo)) {
    ExplainBadAddress(typed);
    return false;
  }
  if (!client->BeginConnect(connectingTo.host, connectingTo.port)) {
    ExplainFailure(client->LastFailure(), connectingTo.host, connectingTo.port);
    return false;
  }
  connecting = true;
  helloType = type;
  helloFormat = format;
  std::snprintf(connectingText, sizeof connectingText, "正在连接 %.200s …",
                typed + std::strspn(typed, " \t"));
  SayLater(connectingText);
  return true;
}

// The relay and room that a host playing through a relay passes on, as the
// others type them.
void DescribeRelay(char (&out)[TEXT_SIZE + 32]) {
  bool bare = std::strchr(connectingTo.host, ':') != nullptr;  // IPv6, bracketed as typed
  int used = std::snprintf(out, sizeof out, "经由中继 %s%s%s:%d", bare ? "[" : "", connectingTo.host,
                           bare ? "]" : "", connectingTo.port);
  if (connectingTo.room[0] && used > 0 && used < static_cast<int>(sizeof out))
    std::snprintf(out + used, sizeof out - used, " 房间 %s", connectingTo.room);
}

void LinkUp() {
  if (connectingTo.room[0]) {
    NetPacket join;
    MakeTextPacket(&join, PKT_JOIN_ROOM, connectingTo.room);
    client->SendPacket(&join);
  }
  if (helloType == PKT_HOST_HELLO) {
    std::snprintf(ownHostName, sizeof ownHostName, "%s", client->HostName());
    DescribeRelay(ownHelloNote);
  } else {
    ownHelloNote[0] = '\0';
  }
  std::snprintf(ownHello, sizeof ownHello, helloFormat, client->HostName());
  ownHelloPending = true;
  NetPacket hello;
  MakeTextPacket(&hello, helloType, ownHello);
  client->SendPacket(&hello);
}

// An empty box, or this machine's own name or address, hosts here.
bool HostsHere(const char *typed) {
  GameAddress address;
  if (!ParseGameAddress(typed, netGamePort, &address)) return typed[strspn(typed, " \t")] == '\0';
  if (address.room[0] || address.port != netGamePort) return false;
  char own[HOST_NAME_SIZE];
  LocalHostName(own);
  return std::strcmp(address.host, own) == 0 || std::strcmp(address.host, "localhost") == 0 ||
         std::strcmp(address.host, "127.0.0.1") == 0 || IsOwnAddress(address.host);
}

bool StartHosting() {
  if (!HostsHere(relayAddress)) {
    // The game is held at a gomoku-relay: the host only says its hello there.
    return ConnectTo(relayAddress, PKT_HOST_HELLO, "服务器创建成功, 服务器名称是:%s ");
  }
  // Strangers may connect the moment the relay listens; the host seat
  // waits for this game's own client all the same.
  RelayLimits limits = GameRelayLimits();
  limits.hostSeatKept = true;
  relay->SetLimits(limits);
  if (!relay->Listen(netGamePort)) {
    ExplainFailure(relay->LastFailure(), "", netGamePort);
    return false;
  }
  std::snprintf(ownHostName, sizeof ownHostName, "%s", relay->HostName());
  // The relay listens on every local address, so when the machine's own name
  // does not resolve to one of them the loopback address still reaches it.
  // (Port 0 lets tests take any free port; the relay says which.)
  int port = relay->ListeningPort();
  if (!client->Connect(ownHostName, port) && !client->Connect("127.0.0.1", port)) {
    // Without its own link the host could send nothing: the start failed.
    ExplainFailure(client->LastFailure(), "127.0.0.1", port);
    relay->Close();
    return false;
  }
  relay->KeepHostSeatFor(*client);
  // Without the UDP port (another program has it) nobody finds the game on
  // the LAN, but the addresses in the panel can still be typed.
  lanAnswer.Start(port, port, ownHostName);
  std::snprintf(ownHello, sizeof ownHello, "服务器创建成功, 服务器名称是:%s ", client->HostName());
  char addresses[TEXT_SIZE];
  LocalAddressList(addresses, sizeof addresses, SHOWN_ADDRESSES);
  ownHelloNote[0] = '\0';
  if (addresses[0]) std::snprintf(ownHelloNote, sizeof ownHelloNote, "本机地址:%s", addresses);
  ownHelloPending = true;
  NetPacket hello;
  MakeTextPacket(&hello, PKT_HOST_HELLO, ownHello);
  client->SendPacket(&hello);
  return true;
}

// A text from the relay for the panel; this machine's own hello comes with
// its note on a line of its own.
void ShowReceivedText(const char *text) {
  if (ownHelloPending && std::strcmp(text, ownHello) == 0) {
    ownHelloPending = false;
    if (ownHelloNote[0]) {
      std::snprintf(helloWithNote, sizeof helloWithNote, "%s\r\n%s", ownHello, ownHelloNote);
      text = helloWithNote;
    }
  }
  Say(text);
}

bool Join(int type, const char *format) { return ConnectTo(hostAddress, type, format); }

// The pair of a history entry, or of a move, lies on the board and is empty
// in the position given.
bool Playable(const BYTE *cells, int x, int y) { return OnBoard(x, y) && cells[CellIndex(x, y)] == 0; }

void SendUndo() {
  NetPacket packet{};
  packet.type = PKT_UNDO;
  client->SendPacket(&packet);
  awaitingEcho = true;
}

// The refusal goes to everyone as a text, so the asker (and the watchers)
// learn of it on the existing wire.
void RefuseUndo(const char *why) {
  NetPacket packet;
  MakeTextPacket(&packet, PKT_TEXT, why);
  client->SendPacket(&packet);
}

// Any change of the position ends a request: it was made for the move that
// was last.
void ForgetUndoRequests() {
  if (undoQuestion) KillTimer(view.window, TIMER_UNDO_ANSWER);
  undoQuestion = false;
  undoAskedAt = -1;
}

// The opponent asks; only the player to move can be asked, about the
// position it has.
void OnUndoRequest(const NetPacket *packet) {
  if (!IsPlayer() || !netConnected || !myTurn) return;  // a watcher, or the asker's own copy
  if (packet->x != game->historyLen || game->historyLen == 0 || undoQuestion) return;
  undoQuestion = true;
  undoQuestionAt = game->historyLen;
  SetTimer(view.window, TIMER_UNDO_ANSWER, undoAnswerMillis, nullptr);
  Say("对方请求悔棋，同意吗？\r\n按 Y 同意，按 N 不同意。");
  // The panel took the keys for its input box; the answer is a key on the board.
  SetFocus(view.window);
}

void SendGameOver() {
  NetPacket packet{};
  packet.type = PKT_GAME_OVER;
  client->SendPacket(&packet);
}

// Every machine shows the end and starts the next game at once; only the
// host tells the relay, which then forgets the moves.
void EndAndStartAgain() {
  if (view.ended) view.ended(!applyingHistory);
  if (netRole == ROLE_HOST) SendGameOver();
  game->Start();
  NetworkStartGame();
  if (view.started) view.started();
}

void PlaceReceivedStone(int x, int y) {
  if (!game->Place(x, y)) return;
  ForgetUndoRequests();
  myTurn = myTurn ? 0 : 1;
  if (view.placed) view.placed(x, y);
  if (game->Judge() != RESULT_NONE) EndAndStartAgain();
}

// The one judge of a received history: one that does not fit the board
// (an entry off it or onto a taken point, counts that disagree, more
// entries than the packet carries or the board holds) is ignored whole.
void ApplyHistory(const NetPacket *packet) {
  int count = packet->x;
  if (count != packet->y || count < 0 || count > PACKET_DATA_SIZE / 2 ||
      game->historyLen + count > HISTORY_CAPACITY)
    return;
  // Every entry is checked on a copy of the board before any is applied, so
  // a bad history leaves the board as it was.
  BYTE cells[BOARD_CELLS];
  std::memcpy(cells, game->board, sizeof cells);
  const auto *entries = reinterpret_cast<const BYTE *>(packet->data);
  for (int i = 0; i < count; ++i) {
    int x = entries[2 * i], y = entries[2 * i + 1];
    if (!Playable(cells, x, y)) return;
    cells[CellIndex(x, y)] = 1;
  }
  applyingHistory = true;
  for (int i = 0; i < count; ++i) PlaceReceivedStone(entries[2 * i], entries[2 * i + 1]);
  applyingHistory = false;
}

bool HasTextEnd(const NetPacket *packet) {
  return std::memchr(packet->data, '\0', sizeof packet->data) != nullptr;
}

// The client endpoint's packet handler, called on the reader thread. The
// reader may touch no game state and no window: the packet is applied on
// the UI thread, and the reader waits, so it stays valid.
void OnNetPacket(NetPacket *packet, int length) {
  SendMessage(view.window, WM_NET_PACKET, reinterpret_cast<WPARAM>(packet), static_cast<LPARAM>(length));
}

}  // namespace

void AttachNetGame(Game &played, const NetGameView &shownBy) {
  game = &played;
  view = shownBy;
  relay = new Relay;
  client = new Client(OnNetPacket);
}

void NetworkStartGame() {
  awaitingEcho = false;
  ForgetUndoRequests();
  if (!netConnected && game->gameMode == MODE_NETWORK && !applyingPacket) {
    bool started = false;
    switch (netRole) {
      case ROLE_HOST: started = StartHosting(); break;
      case ROLE_GUEST: started = Join(PKT_GUEST_HELLO, "客户成功连接,客户机名称是:%s "); break;
      case ROLE_WATCHER: started = Join(PKT_WATCHER_HELLO, "观战者连接成功,观战者机器名称是 %s "); break;
    }
    if (started) netConnected = 1;
  }
  myTurn = netRole == ROLE_HOST ? 1 : 0;
}

void NetworkSendMove(int x, int y) {
  if (!myTurn || !IsPlayer() || awaitingEcho || !netConnected) return;
  // Playing on answers a take-back request with no.
  if (undoQuestion) NetworkAnswerUndo(false);
  NetPacket packet{};
  packet.type = PKT_MOVE;
  packet.x = x;
  packet.y = y;
  std::memcpy(packet.data, game->board, BOARD_CELLS);
  client->SendPacket(&packet);
  awaitingEcho = true;
}

void NetworkSendUndo() {
  if (!IsPlayer() || awaitingEcho || !netConnected || game->historyLen == 0) return;
  if (myTurn) {
    Say("只能在对方走棋时收回自己刚下的一步。");
    return;
  }
  if (undoAskedAt == game->historyLen) return;  // asked already; the answer comes
  undoAskedAt = game->historyLen;
  NetPacket packet{};
  packet.type = PKT_UNDO_REQUEST;
  packet.x = game->historyLen;
  client->SendPacket(&packet);
  Say("已请求悔棋，等待对方同意…");
}

bool NetworkAnswerUndo(bool yes) {
  if (!undoQuestion) return false;
  bool current = undoQuestionAt == game->historyLen && myTurn && netConnected && !awaitingEcho;
  KillTimer(view.window, TIMER_UNDO_ANSWER);
  undoQuestion = false;
  if (!current) return true;
  if (yes)
    SendUndo();
  else
    RefuseUndo("悔棋请求未被同意。");
  return true;
}

void OnUndoAnswerTimer() {
  KillTimer(view.window, TIMER_UNDO_ANSWER);
  if (!undoQuestion) return;
  undoQuestion = false;
  if (undoQuestionAt == game->historyLen && myTurn && netConnected) RefuseUndo("悔棋请求未被同意（超时）。");
}

const char *ConnectingText() { return connecting ? connectingText : nullptr; }

void LeaveNetworkGame() {
  if (connecting) {
    // Nobody has heard of this machine yet: there is no one to tell.
    connecting = false;
    client->Close();
    netConnected = 0;
    awaitingEcho = false;
    return;
  }
  if (netRole == ROLE_HOST)
    SendText(PKT_TEXT, "服务器离开，服务器名称是: %s", client->HostName());
  else
    SendText(PKT_TEXT, "客户离开，客户机名称是: %s", client->HostName());
  client->Stop();
  if (netRole == ROLE_HOST) {
    relay->Close();
    lanAnswer.Stop();
  }
  ownHelloPending = false;
  netConnected = 0;
  awaitingEcho = false;
  ForgetUndoRequests();
}

void ApplyNetPacket(const NetPacket *packet, int) {
  if (!packet) return;
  applyingPacket = true;
  switch (packet->type) {
    case PKT_HISTORY:
      awaitingEcho = false;
      ApplyHistory(packet);
      break;
    case PKT_MOVE:
      awaitingEcho = false;
      if (Playable(game->board, packet->x, packet->y)) PlaceReceivedStone(packet->x, packet->y);
      break;
    case PKT_UNDO: {
      awaitingEcho = false;
      Point removed = game->TakeBack();
      if (removed.x < 0) break;
      ForgetUndoRequests();
      myTurn = myTurn ? 0 : 1;
      if (view.takenBack) view.takenBack(removed.x, removed.y);
      break;
    }
    case PKT_TEXT:
      if (HasTextEnd(packet)) ShowReceivedText(packet->data);
      break;
    case PKT_UNDO_REQUEST: OnUndoRequest(packet); break;
    case PKT_NO_HOST_YET:
      // Said once, with this machine's hello that follows it.
      if (netRole != ROLE_HOST && ownHelloPending) {
        if (connectingTo.room[0])
          std::snprintf(ownHelloNote, sizeof ownHelloNote, "房间 %s 里还没有主机，等待中…",
                        connectingTo.room);
        else
          std::snprintf(ownHelloNote, sizeof ownHelloNote, "%s 上还没有主机，等待中…", connectingTo.host);
      }
      break;
    case PKT_LINK_UP:
      if (!connecting) break;
      connecting = false;
      LinkUp();
      break;
    case PKT_CONNECT_FAILED:
      if (!connecting) break;
      connecting = false;
      ExplainFailure(static_cast<NetFailure>(packet->x), connectingTo.host, connectingTo.port);
      netConnected = 0;
      Repaint();
      break;
    case PKT_LINK_LOST:
      if (HasTextEnd(packet)) Say(packet->data);
      netConnected = 0;
      awaitingEcho = false;
      ForgetUndoRequests();
      Repaint();
      break;
    default: break;
  }
  applyingPacket = false;
}

void SearchForHosts() {
  // A new choice of role ends the search of the last one.
  EndHostSearch();
  if (!SeeksAHost() || !AddressUntouched()) return;
  searchTicks = 0;
  // Without a network (or a route for broadcasts) nothing can be found:
  // the player types an address as before.
  if (hostSearch.Start(netGamePort, hostSearchTarget))
    SetTimer(view.window, TIMER_HOST_SEARCH, SEARCH_PERIOD, nullptr);
}

void OnHostSearchTimer() {
  if (!hostSearch.Open()) {
    EndHostSearch();
    return;
  }
  ++searchTicks;
  if (hostSearch.Poll() > 0 && SeeksAHost()) {
    if (AddressUntouched()) SetAddress(hostSearch.Found(0));
    // Room for every host a search keeps, each named whole.
    int used = std::snprintf(searchText, sizeof searchText, "找到主机");
    for (int i = 0; i < hostSearch.Count() && used < static_cast<int>(sizeof searchText); i++)
      used += std::snprintf(searchText + used, sizeof searchText - used, "%s%s%s%s%s", i ? "  " : " ",
                            hostSearch.Found(i), hostSearch.FoundName(i)[0] ? " (" : "",
                            hostSearch.FoundName(i), hostSearch.FoundName(i)[0] ? ")" : "");
    searchTextPending = true;
    ShowHostSearchResult();
  }
  for (int tick : SEARCH_RESEND_TICKS)
    if (searchTicks == tick) hostSearch.Resend();
  if (searchTicks >= SEARCH_END_TICKS) EndHostSearch();
}

void ShowHostSearchResult() {
  if (!searchTextPending || (view.boardShown && !view.boardShown())) return;
  searchTextPending = false;
  Say(searchText);
}
