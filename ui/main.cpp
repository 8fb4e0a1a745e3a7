// The game's entry point. There are no options: the command line is ignored.
#include "platform.h"
#include "ui/shell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return RunGame(instance, showCommand);
}
