// How long loading a sound file as a sample takes: a ten-minute 44.1 kHz
// stereo 16-bit WAV (read only as far as the format keeps, resampled and
// dithered) and a WAV already at the card's rate in 8 bits (taken as it is).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dos.h"
#include "sound/SampleSoundFile.h"

namespace tw {
namespace {

std::string MakeFile(const std::string& name, int rate, int channels, int format, int seconds) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> second(static_cast<size_t>(rate * channels));
  for (size_t i = 0; i < second.size(); ++i)
    second[i] = static_cast<short>(12000 * std::sin(0.05 * static_cast<double>(i / static_cast<size_t>(channels))));
  for (int s = 0; s < seconds; ++s) sf_writef_short(f, second.data(), rate);
  sf_close(f);
  return path;
}

void BM_LoadTenMinutes44k(benchmark::State& state) {
  const std::string path = MakeFile("tarnwick-bench-10min-44k.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 600);
  Dos dos;
  for (auto _ : state) benchmark::DoNotOptimize(ReadSampleSound(dos, path));
  std::filesystem::remove(path);  // 100 MB
}
BENCHMARK(BM_LoadTenMinutes44k)->Unit(benchmark::kMillisecond);

void BM_LoadAtTheCardsRate(benchmark::State& state) {
  const std::string path = MakeFile("tarnwick-bench-8366.wav", CardC2Rate(), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 7);
  Dos dos;
  for (auto _ : state) benchmark::DoNotOptimize(ReadSampleSound(dos, path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAtTheCardsRate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
