#include "ui/game_state.h"

#include <cstdint>
#include <ctime>

const char *const pieceColourNames[8] = {"蓝", "黄", "绿", "红", "紫", "兰", "黑", "白"};

HWND mainWindow = nullptr;
HINSTANCE appInstance = nullptr;
int screen = SCREEN_BOARD;
int gameMode = MODE_COMPUTER;
Difficulty difficulty = 0;
int netRole = ROLE_HOST;
int piece1 = 0;
int piece2 = 0;
int currentPlayer = 0;
BYTE board[BOARD_CELLS] = {};
BYTE history[HISTORY_CAPACITY][2] = {};
int historyLen = 0;
BYTE netConnected = 0;
BYTE myTurn = 0;
int lastMoveX = 0;
int lastMoveY = 0;
BYTE lastStoneShown = 0;
NetComm *relay = nullptr;
NetComm *client = nullptr;
BYTE gameOver = 0;
HWND addressBox = nullptr;
char hostAddress[TEXT_SIZE] = "192.168.0.1";
char ownHostName[TEXT_SIZE] = "192.168.0.1";
HWND panelWindow = nullptr;
HWND panelDisplay = nullptr;
HWND panelInput = nullptr;
BYTE panelShown = 0;
WNDPROC inputBoxOldProc = nullptr;
HBRUSH panelBrush = nullptr;
int helpScroll = 0;
BYTE hoverDirty = 0;

static long long RealClockSeconds() { return static_cast<long long>(std::time(nullptr)); }
long long (*clockSeconds)() = RealClockSeconds;

namespace lcg {
namespace {
uint32_t state = 22695478u;  // srand(1): state 1, then one draw
}

void srand(unsigned seed) {
  state = seed;
  rand();
}

int rand() {
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 32767u);
}
}  // namespace lcg

void PlayClick() { PlaySoundA("CLICK", appInstance, SND_RESOURCE | SND_ASYNC); }
