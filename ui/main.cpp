// The game's entry point: the options first (only --help and --version),
// then the game.
#include "platform.h"
#include "ui/command_line.h"
#include "ui/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  int exitStatus = HandleCommandLine(commandLine);
  if (exitStatus >= 0) return exitStatus;
  return RunGame(instance, showCommand);
}
