// PlaySound over SDL audio. The sound is decoded here (see wave.cpp) and
// queued on one audio device, opened when first needed in the sound's own
// format (SDL converts it for the hardware). A new sound replaces the one
// playing. With no audio device the sound is silent and the call still
// succeeds: nothing in the game waits on hearing it.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "layer.h"
#include "wave.h"

using namespace layer;

namespace {

std::mutex audioLock;
bool audioTried = false;
bool audioOff = false;  // the one attempt to open a device failed
SDL_AudioDeviceID device = 0;
int deviceRate = 0, deviceChannels = 0;

// ALSA's library reports each failure on standard error in several lines
// of its own; the one line below says all the player needs.
extern "C" void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

void SilenceAlsa() {
  void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(QuietAlsa);
}

void GiveUpAudio(const char *why) {
  audioOff = true;
  std::fprintf(stderr, "%s: no sound: %s\n", program_invocation_short_name, why);
}

// Opens (or reopens for another format) the device; 0 when there is none.
// A machine without sound is told once, and then left alone: every later
// sound is silent without asking again.
SDL_AudioDeviceID Device(int rate, int channels) {
  if (audioOff) return 0;
  if (device && rate == deviceRate && channels == deviceChannels) return device;
  if (!audioTried) {
    audioTried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      GiveUpAudio(SDL_GetError());
      return 0;
    }
    SilenceAlsa();
  }
  if (device) SDL_CloseAudioDevice(device);
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(channels);
  want.samples = 1024;
  device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  deviceRate = device ? rate : 0;
  deviceChannels = device ? channels : 0;
  if (!device) GiveUpAudio(SDL_GetError());
  return device;
}

bool Play(const WaveSound &sound, bool wait) {
  SDL_AudioDeviceID dev;
  {
    std::lock_guard<std::mutex> guard(audioLock);
    dev = Device(sound.rate, sound.channels);
    if (!dev) return true;  // silent
    SDL_ClearQueuedAudio(dev);
    SDL_QueueAudio(dev, sound.samples.data(), Uint32(sound.samples.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(dev, 0);
  }
  if (wait) {
    // Until the device has taken it all, or a generous bound past its length.
    Uint32 bound =
        SDL_GetTicks() + 1000 + Uint32(sound.samples.size() * 1000 / (size_t(sound.rate) * sound.channels));
    while (SDL_GetQueuedAudioSize(dev) > 0 && SDL_TICKS_PASSED(bound, SDL_GetTicks()) == 0) SDL_Delay(5);
  }
  return true;
}

void Stop() {
  std::lock_guard<std::mutex> guard(audioLock);
  if (device) SDL_ClearQueuedAudio(device);
}

}  // namespace

BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  const DWORD known = SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_PURGE | SND_RESOURCE;
  if (flags & ~known) LAYER_UNSUPPORTED("flags", flags & ~known);
  if (!sound || (flags & SND_PURGE)) {
    Stop();
    return TRUE;
  }
  const uint8_t *data = nullptr;
  size_t size = 0;
  if ((flags & SND_RESOURCE) == SND_RESOURCE) {
    HRSRC found = FindResourceA(module, sound, "WAVE");
    if (!found) return FALSE;
    data = static_cast<const uint8_t *>(LockResource(LoadResource(module, found)));
    size = SizeofResource(module, found);
  } else if (flags & SND_MEMORY) {
    data = reinterpret_cast<const uint8_t *>(sound);
    // A file in memory carries its own length.
    size = data && std::memcmp(data, "RIFF", 4) == 0
               ? size_t(data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24) + 8
               : 0;
  } else {
    LAYER_UNSUPPORTED("sound from a file", flags);
    return FALSE;
  }
  WaveSound decoded;
  if (!DecodeWave(data, size, &decoded)) return FALSE;
  return Play(decoded, !(flags & SND_ASYNC));
}
