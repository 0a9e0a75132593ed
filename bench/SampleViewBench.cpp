// The waveform view's drawing: the cells of the largest sample the format
// holds (65,535 words) at full zoom-out, the view's whole width and height as
// Samples > Show Sample draws them (76 x 43 cells), and at one byte a column.
// The target is at most 5 ms a drawing at full zoom-out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editors/SampleView.h"

namespace tw {
namespace {

constexpr int kColumns = 76, kRows = 43;

std::vector<uint8_t> Noise() {
  std::vector<uint8_t> data(2 * 65535);
  uint32_t x = 12345;
  for (size_t i = 0; i < data.size(); ++i) {
    x = x * 1103515245u + 12345u;  // changing values, so that no column is all one
    data[i] = static_cast<uint8_t>(x >> 24);
  }
  return data;
}

SampleViewState Largest(const std::vector<uint8_t>& data) {
  SampleInfo s;
  s.length = 65535;
  s.loopStart = 1000;
  s.loopLength = 30000;
  return StartSampleView(s, static_cast<uint32_t>(data.size()), kColumns);
}

void BM_DrawWholeLargestSample(benchmark::State& state) {
  const std::vector<uint8_t> data = Noise();
  const SampleViewState v = Largest(data);
  for (auto _ : state) benchmark::DoNotOptimize(DrawWave(data, v, kRows));
  state.counters["bytes/col"] = static_cast<double>(v.perColumn);
}
BENCHMARK(BM_DrawWholeLargestSample)->Unit(benchmark::kMicrosecond);

void BM_DrawLargestSampleByteAColumn(benchmark::State& state) {
  const std::vector<uint8_t> data = Noise();
  SampleViewState v = Largest(data);
  while (ZoomIn(v)) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(DrawWave(data, v, kRows));
}
BENCHMARK(BM_DrawLargestSampleByteAColumn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
