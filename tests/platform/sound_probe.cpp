// Plays the game's click the given number of times, as the game does, so
// that a test can see what a machine without sound prints.
#include <cstdlib>

#include "platform.h"

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < count; i++) PlaySoundA("CLICK", GetModuleHandleA(nullptr), SND_RESOURCE | SND_ASYNC);
  return 0;
}
