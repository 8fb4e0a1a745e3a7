#include "ui/play.h"

#include "core/master.h"
#include "net/net_game.h"
#include "ui/finished_game.h"
#include "ui/game_state.h"
#include "ui/panel.h"

namespace {

void PlaceAndJudge(int x, int y) {
  PlaceStone(x, y);
  CheckGameOver();
}

// The computer's stone, at once, or from the master's thread later.
void ComputerReplies() {
  // Every strength opens at the centre, the master without a search.
  if (game.difficulty == DIFFICULTY_MASTER && game.historyLen > 0) {
    StartMasterMove(mainWindow, game.board, game.currentPlayer);  // the reply comes as WM_MASTER_MOVE
    return;
  }
  Point reply = game.ComputerMove();
  PlaceAndJudge(reply.x, reply.y);
}

}  // namespace

void ShowPlacedStone(int x, int y) {
  // The stone that stops being the last one must be visible before the
  // blink moves on, or it could stay hidden.
  int previous = game.historyLen - 2;
  if (lastStoneShown == 0) {
    lastStoneShown = 1;
    if (previous >= 0) InvalidateCell(game.history[previous][0], game.history[previous][1]);
    UpdateWindow(mainWindow);
  }
  // The last move's dot moves on to the new stone.
  if (previous >= 0) InvalidateCell(game.history[previous][0], game.history[previous][1]);
  // The new stone is drawn for a full period before its first hidden phase.
  KillTimer(mainWindow, TIMER_BLINK);
  SetTimer(mainWindow, TIMER_BLINK, BLINK_PERIOD, nullptr);
  InvalidateCell(x, y);
  PlayClick();
}

void ShowTakenBack(int x, int y) {
  // The hidden stone was the one taken back; the new last one is shown.
  lastStoneShown = 1;
  InvalidateCell(x, y);
  InvalidateCell(game.lastMoveX, game.lastMoveY);
}

void ShowGameEnd(bool playedHere) {
  char text[300];
  GameEndText(game, text, sizeof text);
  ShowPanel(text);
  OnGameFinished(game.winner, playedHere);
}

void ShowNewGame() {
  lastStoneShown = 1;
  InvalidateRect(mainWindow, nullptr, FALSE);
}

void NewGame() {
  CancelMasterMove();
  game.Start();
  if (game.gameMode == MODE_NETWORK) NetworkStartGame();
  ShowNewGame();
  if (game.ComputerToMove()) ComputerReplies();
}

void PlaceStone(int x, int y) {
  if (game.Place(x, y)) ShowPlacedStone(x, y);
}

void TakeBackMove() {
  Point removed = game.TakeBack();
  if (removed.x >= 0) ShowTakenBack(removed.x, removed.y);
}

bool CheckGameOver() {
  if (game.Judge() == RESULT_NONE) return false;
  ShowGameEnd(true);
  return true;
}

void InvalidateCell(int x, int y) {
  RECT r{BOARD_ORIGIN_X + CELL_PITCH * x, BOARD_ORIGIN_Y + CELL_PITCH * y,
         BOARD_ORIGIN_X + CELL_PITCH * (x + 1), BOARD_ORIGIN_Y + CELL_PITCH * (y + 1)};
  InvalidateRect(mainWindow, &r, FALSE);
}

void OnBoardClick(int px, int py) {
  // Division truncates toward zero, so the few pixels left of and above the
  // first squares still mean column and row 0.
  int x = (px - BOARD_ORIGIN_X) / CELL_PITCH;
  int y = (py - BOARD_ORIGIN_Y) / CELL_PITCH;
  // The board picture reaches a few pixels past the last squares; those map
  // to column or row 15, which is no point of the board.
  if (!game.Playable(x, y)) return;
  // While the master thinks the board takes no presses: its move comes next.
  if (MasterThinking()) return;
  switch (game.gameMode) {
    case MODE_COMPUTER: {
      PlaceStone(x, y);
      if (CheckGameOver()) return;
      ComputerReplies();
      break;
    }
    case MODE_TWO_PLAYERS: PlaceAndJudge(x, y); break;
    case MODE_NETWORK: NetworkSendMove(x, y); break;
  }
}

void RequestUndo() {
  if (game.gameMode == MODE_NETWORK) {
    // The finished game's position stays on the board, but the next game
    // has begun on every machine.
    if (game.historyLen == 0 && ShowingFinishedPosition())
      ShowPanel("上一局已经结束，不能悔棋。");
    else if (game.historyLen > 0)
      NetworkSendUndo();
    return;
  }
  bool thinking = MasterThinking();
  int moves = game.MovesToTakeBack(thinking);
  if (thinking) CancelMasterMove();
  for (int i = 0; i < moves; ++i) TakeBackMove();
  if (moves > 0 && game.ComputerToMove()) ComputerReplies();
}

void StartNextGame() {
  ForgetFinishedGame();
  NewGame();
  if (panelShown) HidePanel();
}

void OnMasterAnswer(WPARAM serial, LPARAM cell) {
  int answer = OnMasterMove(serial, cell);
  if (answer < 0 || game.gameOver) return;
  PlaceAndJudge(answer % BOARD_SIZE, answer / BOARD_SIZE);
}
