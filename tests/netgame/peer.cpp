// One machine of a network game, for tests: the game's own modules (the
// game, endpoints, network control) with a hidden main window that applies
// received packets on its UI thread, as the game does. A test drives several
// of these processes over loopback through their standard input:
//
//   role host|guest|watcher   address NAME   relay ADDRESS   port N
//   start   click X Y   undo   yes   no   leave   text LINE   state   seats   quit
//   answerms N  (how long a take-back request waits for yes or no)
//   panelms N   (each text then keeps the UI thread N ms, as the game's
//               sliding panel does)
//   search      (looks for hosts on the LAN, as choosing the guest role does)
//   lan         (reports "lan ADDRESS SEARCHING ANSWERED": the address a
//               guest would join, whether a search runs, and how many LAN
//               queries this machine's hosting game has answered)
//
// and reads back "panel TEXT" for every text the panel would show (its line
// breaks as " | "),
// "state connected myTurn historyLen currentPlayer gameOver relayPort BOARD"
// (relayPort: where a host's relay listens, 0 for none; BOARD: 225 digits,
// cell y * 15 + x) for each state request, and "seats HOST GUEST" (1 when
// the host's relay has that seat taken) for each seats request.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "net/client.h"
#include "net/relay.h"
#include "net/relay_probe.h"
#include "net/net_game.h"
#include "net/net_game_internal.h"
#include "platform.h"
#include "ui/game_state.h"
#include "ui/panel.h"

namespace {

constexpr UINT WM_PEER_COMMAND = 0x8000 + 1;  // WM_APP + 1: wParam a std::string

void Emit(const std::string &line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void EmitState() {
  std::string s = "state " + std::to_string(netConnected) + " " + std::to_string(myTurn) + " " +
                  std::to_string(historyLen) + " " + std::to_string(currentPlayer) + " " +
                  std::to_string(gameOver) + " " + std::to_string(relay->ListeningPort()) + " ";
  for (BYTE c : board) s += static_cast<char>('0' + c);
  Emit(s);
}

int panelMs = 0;

void RunCommand(const std::string &line) {
  std::string word = line.substr(0, line.find(' '));
  std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  if (word == "role") {
    netRole = rest == "host" ? ROLE_HOST : rest == "guest" ? ROLE_GUEST : ROLE_WATCHER;
  } else if (word == "address") {
    std::snprintf(hostAddress, sizeof hostAddress, "%s", rest.c_str());
  } else if (word == "relay") {
    std::snprintf(relayAddress, sizeof relayAddress, "%s", rest.c_str());
  } else if (word == "port") {
    netGamePort = std::stoi(rest);
  } else if (word == "start") {
    // The Start command: leave a running game, else begin one.
    if (netConnected) {
      LeaveNetworkGame();
    } else {
      game.Start();
      NetworkStartGame();
    }
  } else if (word == "click") {
    int x = std::stoi(rest), y = std::stoi(rest.substr(rest.find(' ') + 1));
    if (!gameOver && game.Playable(x, y)) NetworkSendMove(x, y);
  } else if (word == "undo") {
    if (historyLen > 0) NetworkSendUndo();
  } else if (word == "yes" || word == "no") {
    NetworkAnswerUndo(word == "yes");
  } else if (word == "answerms") {
    undoAnswerMillis = static_cast<unsigned>(std::stoul(rest));
  } else if (word == "leave") {
    if (netConnected) LeaveNetworkGame();
  } else if (word == "text") {
    NetPacket packet;
    MakeTextPacket(&packet, PKT_TEXT, rest.c_str());
    client->SendPacket(&packet);
  } else if (word == "state") {
    EmitState();
  } else if (word == "panelms") {
    panelMs = std::stoi(rest);
  } else if (word == "seats") {
    RelayState seats;
    RelayProbe(*relay).CopyRoomState("", &seats);
    Emit("seats " + std::to_string(seats.hostSocket != NO_CONNECTION) + " " +
         std::to_string(seats.guestSocket != NO_CONNECTION));
  } else if (word == "search") {
    SearchForHosts();
  } else if (word == "lan") {
    Emit(std::string("lan ") + hostAddress + " " + std::to_string(hostSearch.Open() ? 1 : 0) + " " +
         std::to_string(lanAnswer.Answered()));
  } else if (word == "quit") {
    if (netConnected) LeaveNetworkGame();
    PostQuitMessage(0);
  }
}

LRESULT CALLBACK PeerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NET_PACKET) {
    ApplyNetPacket(reinterpret_cast<const NetPacket *>(wParam), static_cast<int>(lParam));
    return 0;
  }
  if (message == WM_PANEL_SHOW) {
    ShowPanel(reinterpret_cast<const char *>(wParam));
    return 0;
  }
  if (message == WM_TIMER && wParam == TIMER_HOST_SEARCH) {
    OnHostSearchTimer();
    return 0;
  }
  if (message == WM_TIMER && wParam == TIMER_UNDO_ANSWER) {
    OnUndoAnswerTimer();
    return 0;
  }
  if (message == WM_PEER_COMMAND) {
    RunCommand(*reinterpret_cast<const std::string *>(wParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Reads commands and hands each to the UI thread, waiting until it is done,
// the way the endpoint's reader hands over packets.
DWORD WINAPI CommandLoop(LPVOID) {
  std::string line;
  while (std::getline(std::cin, line)) {
    SendMessageA(mainWindow, WM_PEER_COMMAND, reinterpret_cast<WPARAM>(&line), 0);
    if (line == "quit") return 0;
  }
  std::string quit = "quit";
  SendMessageA(mainWindow, WM_PEER_COMMAND, reinterpret_cast<WPARAM>(&quit), 0);
  return 0;
}

}  // namespace

// The panel of this machine is its standard output.
bool ShowPanel(const char *text) {
  if (text) {
    std::string line = text;
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " | ");
    Emit("panel " + line);
  }
  if (panelMs > 0) Sleep(static_cast<DWORD>(panelMs));
  return true;
}
bool HidePanel() { return true; }

namespace {
void ShowEnd(bool) {
  char text[300];
  GameEndText(game, text, sizeof text);
  ShowPanel(text);
}
}  // namespace

int main() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PeerWndProc;
  wc.lpszClassName = "GomokuTestPeer";
  RegisterClassExA(&wc);
  mainWindow = CreateWindowExA(0, "GomokuTestPeer", "peer", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  if (!mainWindow) return 1;
  piece1 = 15;
  piece2 = 16;
  NetGameView view;
  view.window = mainWindow;
  view.ended = ShowEnd;
  view.say = [](const char *text) { ShowPanel(text); };
  view.sayLater = [](const char *text) {
    PostMessageA(mainWindow, WM_PANEL_SHOW, reinterpret_cast<WPARAM>(text), 0);
  };
  AttachNetGame(game, view);
  game.Start();
  gameMode = MODE_NETWORK;
  Emit("ready");
  HANDLE reader = CreateThread(nullptr, 0, CommandLoop, nullptr, 0, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  CloseHandle(reader);
  // Leaves the endpoints to the process exit, as the game does.
  std::fflush(stdout);
  std::_Exit(0);
}
