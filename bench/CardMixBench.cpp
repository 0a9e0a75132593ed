// The card's mixer alone: frames a second that UltrasoundCard::Render makes
// for 4, 8 and 32 voices playing looped 8-bit samples (the first at 0.4
// bytes a frame, each next 12 % faster), in pieces of one player tick (882
// frames at 44.1 kHz), with the level held or every voice ramping (a volume
// slide on every tick, as True Playback writes them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/GusRegisters.h"
#include "platform/UltrasoundCard.h"

namespace {

constexpr uint16_t kBase = tw::UltrasoundCard::kDefaultPort;
constexpr size_t kTick = 882;

struct Ports {
  tw::UltrasoundCard& card;
  void Reg8(uint8_t r, uint8_t v) {
    card.Out8(kBase + tw::gusport::kRegisterSelect, r);
    card.Out8(kBase + tw::gusport::kData8, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    card.Out8(kBase + tw::gusport::kRegisterSelect, r);
    card.Out16(kBase + tw::gusport::kData16, v);
  }
  void Address(uint8_t highReg, uint32_t a) {
    Reg16(highReg, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    Reg16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
  }
};

// Voices looping 4 KB of noise-like data each, the first at 0.4 bytes a
// frame and each next 12 % faster, panned left and right in turn.
void StartVoices(tw::UltrasoundCard& card, int voices) {
  Ports p{card};
  p.Reg8(tw::gusreg::kReset, tw::gusreset::kRun | tw::gusreset::kDacEnable);
  p.Reg8(tw::gusreg::kActiveVoices, static_cast<uint8_t>(0xC0 | (std::max(voices, 14) - 1)));
  uint32_t seed = 1;
  for (uint32_t a = 0; a < 32 * 4096; ++a) {
    seed = seed * 1103515245u + 12345u;
    p.Reg16(tw::gusreg::kDramLow, static_cast<uint16_t>(a & 0xFFFF));
    p.Reg8(tw::gusreg::kDramHigh, static_cast<uint8_t>(a >> 16));
    card.Out8(kBase + tw::gusport::kDramData, static_cast<uint8_t>(seed >> 24));
  }
  for (int v = 0; v < voices; ++v) {
    const uint32_t start = static_cast<uint32_t>(v) * 4096;
    card.Out8(kBase + tw::gusport::kVoiceSelect, static_cast<uint8_t>(v));
    p.Reg16(tw::gusreg::kFrequency, static_cast<uint16_t>(std::lround(400 * std::pow(1.12, v))) & 0xFFFE);
    p.Reg16(tw::gusreg::kVolume, 0xF000);
    p.Reg8(tw::gusreg::kPan, (v & 1) ? 12 : 3);
    p.Address(tw::gusreg::kCurrentHigh, start);
    p.Address(tw::gusreg::kStartHigh, start);
    p.Address(tw::gusreg::kEndHigh, start + 4096);
    p.Reg8(tw::gusreg::kControl, tw::gusvoice::kLoop);
  }
}

// Sets every voice ramping towards a level a little off its present one.
void RampVoices(tw::UltrasoundCard& card, int voices, int tick) {
  Ports p{card};
  for (int v = 0; v < voices; ++v) {
    card.Out8(kBase + tw::gusport::kVoiceSelect, static_cast<uint8_t>(v));
    const bool down = (tick + v) % 2 == 0;
    p.Reg8(tw::gusreg::kRampRate, 32);
    p.Reg8(tw::gusreg::kRampStart, 0xC0);
    p.Reg8(tw::gusreg::kRampEnd, 0xF0);
    p.Reg8(tw::gusreg::kRampControl, down ? tw::gusvoice::kBackwards : 0);
  }
}

void Mix(benchmark::State& state, bool ramping) {
  const int voices = static_cast<int>(state.range(0));
  tw::UltrasoundCard card;
  StartVoices(card, voices);
  std::vector<float> out(2 * kTick);
  int tick = 0;
  for (auto _ : state) {
    if (ramping) RampVoices(card, voices, tick++);
    card.Render(out.data(), kTick);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTick, benchmark::Counter::kIsRate);
}

void BM_CardMixHeld(benchmark::State& state) { Mix(state, false); }
void BM_CardMixRamping(benchmark::State& state) { Mix(state, true); }

BENCHMARK(BM_CardMixHeld)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(BM_CardMixRamping)->Arg(4)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
