// The process entry of the Linux build: Windows enters a GUI program at
// WinMain with the module handle, the command line without the program's
// name, and the show command from the shell; here main() does the same,
// with the normal show command.
#include <clocale>
#include <string>

#include "platform.h"

int main(int argc, char **argv) {
  std::setlocale(LC_ALL, "");
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // The program is the layer's only module: any stable non-null handle
  // names its resources.
  static char module;
  return WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, &commandLine[0], SW_SHOWNORMAL);
}
