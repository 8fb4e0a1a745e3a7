// RIFF WAVE files as PlaySound plays them: 8- and 16-bit PCM and Microsoft
// ADPCM, decoded to signed 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace layer {

struct WaveSound {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved by channel
};

// False for anything that is not a complete, supported WAVE file; every
// length and count in the file is checked against its size.
bool DecodeWave(const uint8_t *data, size_t size, WaveSound *out);

}  // namespace layer
