// The game's command line: --help and --version, as any program answers
// them, and the name of a record (.psq) to open for replay. Anything else
// is refused rather than open a window.
#pragma once

#include <string>

// Handles the options in commandLine (the arguments after the program's
// name, separated by blanks; a name with blanks in double quotes, or the
// whole line when it names a file). Returns -1 when the game should start,
// with *record the record to open (empty for none), or the exit status
// after printing the help, the version or an error.
int HandleCommandLine(const char *commandLine, std::string *record);
