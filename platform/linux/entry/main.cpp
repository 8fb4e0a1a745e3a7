// The process entry of the Linux build: Windows enters a GUI program at
// WinMain with the module handle and the show command from the shell; here
// main() does the same, with the normal show command.
#include <clocale>

#include "platform.h"

int main() {
  std::setlocale(LC_ALL, "");
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
