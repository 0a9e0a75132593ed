// What filling the card's memory through the driver costs: the 1 MB wipe made
// before every sample upload (1 K blocks, as the program makes it) and one
// 300 KB upload, against a card on the real clock as the program runs it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Pc.h"
#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"

namespace tw {
namespace {

struct CardPc {
  CardPc() {
    pc.InstallCard(std::make_unique<UltrasoundCard>([this] { return clock.Now(); }));
    gus.DetectCardPort();
  }
  RealClock clock;
  Pc pc{clock};
  GusDriver gus{pc};
};

void BM_WipeOneMegabyte(benchmark::State& state) {
  CardPc rig;
  const std::vector<uint8_t> zeros(1024, 0);
  for (auto _ : state)
    for (uint32_t a = 0; a < 1024u * 1024u; a += 1024) rig.gus.GusWriteBlock(zeros.data(), zeros.size(), a, 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_WipeOneMegabyte)->Unit(benchmark::kMillisecond);

void BM_UploadSamples300K(benchmark::State& state) {
  CardPc rig;
  std::vector<uint8_t> sample(32766);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state)
    for (uint32_t a = 0; a < 300u * 1024u; a += 32768) rig.gus.GusWriteBlock(sample.data(), sample.size(), a, 0x0080);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 300 * 1024);
}
BENCHMARK(BM_UploadSamples300K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
