// The game's command line. The game itself takes no options, but like any
// program it answers --help and --version, and refuses what it does not
// know rather than open a window.
#pragma once

// Handles the options in commandLine (the arguments after the program's
// name, separated by blanks). Returns -1 when the game should start, or
// the exit status after printing the help, the version or an error.
int HandleCommandLine(const char *commandLine);
