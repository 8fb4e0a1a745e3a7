// The game's entry point: the options first (--help, --version, or a
// record to replay), then the game.
#include <string>

#include "platform.h"
#include "ui/command_line.h"
#include "ui/replay.h"
#include "ui/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  std::string record;
  int exitStatus = HandleCommandLine(commandLine, &record);
  if (exitStatus >= 0) return exitStatus;
  SetStartRecord(record);
  return RunGame(instance, showCommand);
}
