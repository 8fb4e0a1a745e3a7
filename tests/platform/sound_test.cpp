// WAVE decoding, checked against SDL's own decoder, and PlaySound without
// an audio device.
#include <SDL2/SDL.h>

#include <fstream>
#include <iterator>

#include "fixture.h"
#include "wave.h"

namespace {

// Feeds the wave decoder the game's click, small files built by hand and damaged input, then gives
// PlaySoundA bytes from memory. ReadFile returns an empty vector when the path cannot be opened,
// so the size check in the first test also catches a missing file. SDL's decoder supplies the
// reference samples for the click, while the PCM cases carry expected values worked out by hand.
std::vector<uint8_t> ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ClickFile() { return ReadFile(GOMOKU_SOURCE_DIR "/res/click.wav"); }

TEST(Wave, AdpcmClickDecodesExactlyAsSdlDoes) {
  std::vector<uint8_t> file = ClickFile();
  ASSERT_EQ(file.size(), 1192u);
  layer::WaveSound mine;
  ASSERT_TRUE(layer::DecodeWave(file.data(), file.size(), &mine));
  EXPECT_EQ(mine.rate, 22050);
  EXPECT_EQ(mine.channels, 2);

  SDL_AudioSpec spec;
  Uint8 *buffer = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close the stream itself, even on failure. The decoded buffer is separate and
  // needs SDL_FreeWAV.
  ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1, &spec, &buffer, &length),
            nullptr)
      << SDL_GetError();
  ASSERT_EQ(spec.format, AUDIO_S16LSB);
  // length counts bytes, so the end is found on the byte pointer before the cast. The vector holds
  // its own copy, which lets the buffer be freed before the comparison.
  std::vector<int16_t> reference(reinterpret_cast<int16_t *>(buffer),
                                 reinterpret_cast<int16_t *>(buffer + length));
  SDL_FreeWAV(buffer);
  ASSERT_EQ(mine.samples.size(), reference.size());
  for (size_t i = 0; i < reference.size(); i++) ASSERT_EQ(mine.samples[i], reference[i]) << "sample " << i;
}

TEST(Wave, CutAndDamagedFilesNeverReadPastTheirEnd) {
  std::vector<uint8_t> file = ClickFile();
  layer::WaveSound whole;
  ASSERT_TRUE(layer::DecodeWave(file.data(), file.size(), &whole));
  // Every truncation: decoded or refused, never a read past the copy's end
  // (the copy is exactly as long as the cut, so a sanitizer would catch it).
  for (size_t cut = 0; cut < file.size(); cut++) {
    std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
    layer::WaveSound out;
    layer::DecodeWave(part.data(), part.size(), &out);
    // The return value is left alone because a cut file may decode in part; it just may not yield
    // more samples than the whole one.
    ASSERT_LE(out.samples.size(), whole.samples.size()) << "cut at " << cut;
  }
  // Every byte of the header set to 0xFF in turn.
  for (size_t at = 0; at < 120; at++) {
    // A fresh copy each round, so only one byte is wrong at a time.
    std::vector<uint8_t> bad = file;
    bad[at] = 0xFF;
    layer::WaveSound out;
    layer::DecodeWave(bad.data(), bad.size(), &out);
  }
  layer::WaveSound out;
  EXPECT_FALSE(layer::DecodeWave(nullptr, 0, &out));
  // Twelve bytes once the literal's null is taken off: a RIFF header with no format or data chunk
  // behind it.
  const uint8_t junk[] = "RIFF\x04\x00\x00\x00WAVE";
  EXPECT_FALSE(layer::DecodeWave(junk, sizeof junk - 1, &out));
}

TEST(Wave, PcmSixteenAndEightBits) {
  // Builds a 44-byte mono PCM header at 44100 Hz (0xAC44, low byte first) and appends the data.
  // Both size fields get only their low byte, so data may be at most 219 bytes: 36 + 219 = 255.
  auto make = [](uint16_t bits, std::vector<uint8_t> data) {
    std::vector<uint8_t> f = {'R',
                              'I',
                              'F',
                              'F',
                              0,
                              0,
                              0,
                              0,
                              'W',
                              'A',
                              'V',
                              'E',
                              'f',
                              'm',
                              't',
                              ' ',
                              16,
                              0,
                              0,
                              0,
                              1,
                              0,
                              1,
                              0,
                              0x44,
                              0xAC,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              uint8_t(bits / 8),
                              0,
                              uint8_t(bits),
                              0,
                              'd',
                              'a',
                              't',
                              'a',
                              uint8_t(data.size()),
                              0,
                              0,
                              0};
    // push_back rather than insert: GCC 12 at -O2 reports a false -Warray-bounds on the insert.
    for (uint8_t b : data) f.push_back(b);
    // The RIFF size leaves out the first 8 bytes: with 4 bytes of data, 48 - 8 = 40.
    uint32_t riff = uint32_t(f.size() - 8);
    f[4] = uint8_t(riff);
    return f;
  };
  layer::WaveSound out;
  // Samples are stored low byte first: 34 12 is 0x1234, and 00 80 is 0x8000, which is -32768.
  auto f16 = make(16, {0x34, 0x12, 0x00, 0x80});
  ASSERT_TRUE(layer::DecodeWave(f16.data(), f16.size(), &out));
  EXPECT_EQ(out.samples, (std::vector<int16_t>{0x1234, -32768}));
  // Eight-bit samples are unsigned around 0x80, so each becomes (b - 128) * 256: 0xFF gives 127 *
  // 256. The data has an odd length and no padding byte, and out is reused, so decoding must
  // replace the earlier samples.
  auto f8 = make(8, {0x80, 0xFF, 0x00});
  ASSERT_TRUE(layer::DecodeWave(f8.data(), f8.size(), &out));
  EXPECT_EQ(out.samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
}

TEST(PlaySound, SucceedsSilentlyWithoutAnAudioDevice) {
  std::vector<uint8_t> file = ClickFile();
  EXPECT_TRUE(
      PlaySoundA(reinterpret_cast<LPCSTR>(file.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT));
  EXPECT_TRUE(
      PlaySoundA(reinterpret_cast<LPCSTR>(file.data()), nullptr, SND_MEMORY | SND_ASYNC));  // replaces it
  EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));                                             // stops
  // The outer tags are right but no format chunk follows. Bad data must give FALSE, unlike a
  // missing device, which still gives TRUE.
  const char notWave[] = "RIFF\x10\x00\x00\x00WAVEjunkjunk";
  EXPECT_FALSE(PlaySoundA(notWave, nullptr, SND_MEMORY | SND_ASYNC));
}

}  // namespace
