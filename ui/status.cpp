#include "ui/status.h"

#include <cstdio>

#include "core/master.h"
#include "net/net_game.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/label.h"
#include "ui/replay.h"
#include "ui/sprites.h"

namespace {

// Client coordinates, inside the plaque (ui/pictures.h): three lines, the
// middle one right of the well where the stone sits.
constexpr RECT MODE_PLACE = {476, 47, 626, 65};
constexpr RECT WHO_PLACE = {509, 77, 626, 95};
constexpr RECT MOVE_PLACE = {476, 104, 626, 122};
constexpr int STONE_X = 477, STONE_Y = 73;

const char *const STRENGTH_NAMES[] = {"初级", "中级", "高级", "大师"};
const char *const ROLE_NAMES[] = {"主机", "客户", "观战"};

int StoneOf(int player) { return player == 1 ? piece1 : piece2; }

std::string ModeText() {
  switch (gameMode) {
    case MODE_COMPUTER: {
      int d = difficulty >= 0 && difficulty <= DIFFICULTY_MASTER ? difficulty : 0;
      return std::string("人机对战 · ") + STRENGTH_NAMES[d];
    }
    case MODE_TWO_PLAYERS: return "双人对战";
    default: {
      int r = netRole >= ROLE_HOST && netRole <= ROLE_WATCHER ? netRole : ROLE_HOST;
      return std::string("网络对战 · ") + ROLE_NAMES[r];
    }
  }
}

std::string PlayerName(int player) { return player == 1 ? "玩家1" : "玩家2"; }

// Who is to move in a game that goes on, and whose stone that is.
void DescribeTurn(StatusText *s) {
  int player = game.currentPlayer;
  s->stone = StoneOf(player);
  switch (gameMode) {
    case MODE_COMPUTER: s->who = player == game.computerPlayer ? "电脑思考中…" : "你"; return;
    case MODE_TWO_PLAYERS: s->who = PlayerName(player); return;
    default: break;
  }
  if (const char *connecting = ConnectingText()) {
    s->who = connecting;
    s->stone = 0;
    return;
  }
  if (!netConnected) {
    s->who = "未连接";
    s->stone = 0;
    return;
  }
  // The host opens every game: until it has, a guest or a watcher waits for
  // it, whether it has come yet or not.
  if (netRole != ROLE_HOST && game.historyLen == 0) {
    s->who = "等待主机…";
    return;
  }
  if (netRole == ROLE_WATCHER)
    s->who = player == 1 ? "主机" : "客户";
  else
    s->who = myTurn ? "你" : "对手";
}

void DescribeEnd(StatusText *s) {
  if (game.result != RESULT_WIN) {
    s->who = "平局";
    return;
  }
  s->stone = StoneOf(game.winner);
  if (gameMode == MODE_COMPUTER)
    s->who = game.winner == game.computerPlayer ? "电脑胜" : "你赢了";
  else
    s->who = PlayerName(game.winner) + "胜";
}

StatusText onScreen;
bool known = false;

bool Same(const StatusText &a, const StatusText &b) {
  return a.mode == b.mode && a.who == b.who && a.move == b.move && a.stone == b.stone;
}

void HideStatusLabels() {
  HideLabel(LABEL_STATUS_MODE);
  HideLabel(LABEL_STATUS_WHO);
  HideLabel(LABEL_STATUS_MOVE);
}

}  // namespace

StatusText DescribeStatus() {
  StatusText s;
  // A record's players are neither you nor the computer; the counter below
  // the plaque says which move shows.
  if (ReplayActive()) {
    s.mode = "棋谱回放";
    bool atEnd = ReplayShown() == ReplayLength();
    if (atEnd && finishedGame.kept && (finishedGame.winner == 1 || finishedGame.winner == 2)) {
      s.stone = StoneOf(finishedGame.winner);
      s.who = PlayerName(finishedGame.winner) + "胜";
    } else if (!atEnd) {
      s.stone = StoneOf(game.currentPlayer);
      s.who = PlayerName(game.currentPlayer);
    }
    return s;
  }
  s.mode = ModeText();
  char move[40];
  if (game.gameOver) {
    DescribeEnd(&s);
    std::snprintf(move, sizeof move, "共 %d 手", game.historyLen);
  } else {
    DescribeTurn(&s);
    std::snprintf(move, sizeof move, "第 %d 手", game.historyLen + 1);
  }
  s.move = move;
  return s;
}

void PaintStatus(HDC frame) {
  if (screen != SCREEN_BOARD) {
    HideStatusLabels();
    return;
  }
  StatusText now = DescribeStatus();
  BlitSprite(frame, SPRITE_STATUS);
  if (now.stone >= 1 && now.stone <= PIECE_PICTURES)
    BlitMasked(frame, STONE_X, STONE_Y, STONE_SIZE, STONE_SIZE, SPRITE_STONES, SPRITE_STONES_MASK,
               (now.stone - 1) * STONE_SIZE);
  ShowLabel(LABEL_STATUS_MODE, MODE_PLACE, now.mode.c_str());
  ShowLabel(LABEL_STATUS_WHO, WHO_PLACE, now.who.c_str());
  ShowLabel(LABEL_STATUS_MOVE, MOVE_PLACE, now.move.c_str());
  // What the screen shows of the plaque is known after a paint that
  // reached all of it; a change made where a paint does not reach (a
  // stone's square, say) marks the plaque for the next one.
  RECT area, plaque = SpriteRect(SPRITE_STATUS);
  GetClipBox(frame, &area);
  bool reached = area.left <= plaque.left && area.top <= plaque.top && area.right >= plaque.right &&
                 area.bottom >= plaque.bottom;
  if (reached) {
    onScreen = now;
    known = true;
  } else if (!known || !Same(now, onScreen)) {
    InvalidateRect(mainWindow, &plaque, FALSE);
  }
}
