// WAVE decoding. Microsoft ADPCM stores blocks of 4-bit codes; each block
// starts with, per channel, a predictor index, a step (delta) and the two
// previous samples, which come out first (older one first). Every code then
// corrects the prediction from the two previous samples by code * delta and
// scales delta by the adaptation table.
#include "wave.h"

#include <algorithm>
#include <cstring>

namespace layer {

namespace {

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t *p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const int ADAPTATION[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct Channel {
  int coef1, coef2, delta, sample1, sample2;
};

int16_t Step(Channel &c, int code) {
  int predicted = (c.sample1 * c.coef1 + c.sample2 * c.coef2) / 256;
  int signedCode = code >= 8 ? code - 16 : code;
  int sample = std::clamp(predicted + signedCode * c.delta, -32768, 32767);
  c.sample2 = c.sample1;
  c.sample1 = sample;
  c.delta = std::max(16, ADAPTATION[code] * c.delta / 256);
  return int16_t(sample);
}

bool DecodeAdpcm(const uint8_t *fmt, uint32_t fmtSize, const uint8_t *data, uint32_t dataSize,
                 uint32_t frames, WaveSound *out) {
  int channels = out->channels;
  uint16_t blockAlign = U16(fmt + 12);
  if (fmtSize < 22 || U16(fmt + 14) != 4) return false;
  uint16_t extra = U16(fmt + 16);
  if (extra < 4 || fmtSize < 18u + extra) return false;
  uint16_t perBlock = U16(fmt + 18), coefCount = U16(fmt + 20);
  if (coefCount == 0 || coefCount > 256 || extra < 4u + 4u * coefCount) return false;
  const size_t header = size_t(7) * channels;
  // A block holds its header and (perBlock - 2) codes of 4 bits per channel.
  if (perBlock < 2 || blockAlign < header ||
      (size_t(perBlock) - 2) * channels > (size_t(blockAlign) - header) * 2)
    return false;
  std::vector<int> coef1(coefCount), coef2(coefCount);
  for (int i = 0; i < coefCount; i++) {
    coef1[size_t(i)] = S16(fmt + 22 + 4 * i);
    coef2[size_t(i)] = S16(fmt + 24 + 4 * i);
  }
  for (uint32_t at = 0; at + header <= dataSize; at += blockAlign) {
    const uint8_t *b = data + at;
    uint32_t blockBytes = std::min<uint32_t>(blockAlign, dataSize - at);
    Channel ch[2];
    for (int c = 0; c < channels; c++) {
      int predictor = b[c];
      if (predictor >= coefCount) return false;
      ch[c].coef1 = coef1[size_t(predictor)];
      ch[c].coef2 = coef2[size_t(predictor)];
      ch[c].delta = S16(b + channels + 2 * c);
      ch[c].sample1 = S16(b + 3 * channels + 2 * c);
      ch[c].sample2 = S16(b + 5 * channels + 2 * c);
    }
    for (int c = 0; c < channels; c++) out->samples.push_back(int16_t(ch[c].sample2));
    for (int c = 0; c < channels; c++) out->samples.push_back(int16_t(ch[c].sample1));
    // Codes: high nibble first; with two channels, left in the high nibble.
    size_t codes = std::min<size_t>((size_t(perBlock) - 2) * channels, (blockBytes - header) * 2);
    for (size_t i = 0; i < codes; i++) {
      uint8_t byte = b[header + i / 2];
      int code = (i % 2 == 0) ? byte >> 4 : byte & 15;
      out->samples.push_back(Step(ch[i % size_t(channels)], code));
    }
    if (blockBytes < blockAlign) break;
  }
  // The fact chunk, when there is one, gives the true length (the last
  // block is padded).
  if (frames && out->samples.size() > size_t(frames) * channels)
    out->samples.resize(size_t(frames) * channels);
  return true;
}

}  // namespace

bool DecodeWave(const uint8_t *data, size_t size, WaveSound *out) {
  *out = WaveSound();
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return false;
  size_t end = std::min<size_t>(size, size_t(U32(data + 4)) + 8);
  const uint8_t *fmt = nullptr, *samples = nullptr;
  uint32_t fmtSize = 0, samplesSize = 0, frames = 0;
  for (size_t at = 12; at + 8 <= end;) {
    uint32_t chunk = U32(data + at + 4);
    if (chunk > end - at - 8) chunk = uint32_t(end - at - 8);  // a cut file: take what is there
    const uint8_t *body = data + at + 8;
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      fmt = body;
      fmtSize = chunk;
    } else if (std::memcmp(data + at, "data", 4) == 0) {
      samples = body;
      samplesSize = chunk;
    } else if (std::memcmp(data + at, "fact", 4) == 0 && chunk >= 4) {
      frames = U32(body);
    }
    at += 8 + size_t(chunk) + (chunk & 1);
  }
  if (!fmt || fmtSize < 16 || !samples) return false;
  uint16_t format = U16(fmt), channels = U16(fmt + 2), bits = U16(fmt + 14);
  uint32_t rate = U32(fmt + 4);
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000) return false;
  out->rate = int(rate);
  out->channels = channels;
  if (format == 1 && bits == 16) {
    for (uint32_t i = 0; i + 1 < samplesSize; i += 2) out->samples.push_back(S16(samples + i));
    return true;
  }
  if (format == 1 && bits == 8) {
    for (uint32_t i = 0; i < samplesSize; i++) out->samples.push_back(int16_t((samples[i] - 128) * 256));
    return true;
  }
  if (format == 2) return DecodeAdpcm(fmt, fmtSize, samples, samplesSize, frames, out);
  return false;
}

}  // namespace layer
