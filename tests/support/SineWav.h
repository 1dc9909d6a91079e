#pragma once
// A quarter second of a 440 Hz tone as a WAV file: music the mixer reads by content, whatever
// the file's name says.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support {

inline std::string SineWav() {
  const std::uint32_t rate = 44100, frames = rate / 4;
  std::string pcm(frames * 2, '\0');
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    std::memcpy(&pcm[i * 2], &s, 2);
  }
  std::string wav;
  const auto put32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav += "RIFF";
  put32(36 + static_cast<std::uint32_t>(pcm.size()));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(rate);
  put32(rate * 2);  // bytes per second
  put16(2);         // bytes per frame
  put16(16);
  wav += "data";
  put32(static_cast<std::uint32_t>(pcm.size()));
  return wav + pcm;
}

}  // namespace testing_support
