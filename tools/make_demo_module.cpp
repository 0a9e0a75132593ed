// make_demo_module OUT.mod: composes the project's own demo song, a cheerful
// tune in C major, and synthesizes its instruments, so examples/ ships a
// module we made ourselves. Everything is computed; the output is the same
// bytes every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/ModuleBuilder.h"

namespace {

using tw::test::ModuleBuilder;
using tw::test::NotePeriod;

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kPalClock = 7093789.2;
// Playback rates at C-2 and C-3. Drums are synthesized for the note they are
// played at, so they keep their intended pitch and length.
constexpr double kRateC2 = kPalClock / (2 * 428);
constexpr double kRateC3 = kPalClock / (2 * 214);
// Samples per cycle of the pitched waveforms: C-2 then sounds near middle C.
constexpr std::size_t kCycle = 32;

enum Slot : uint8_t { kLead = 1, kBass, kPad, kPluck, kKick, kSnare, kHat };
enum Channel : int { kBassCh = 0, kDrumCh = 1, kLeadCh = 2, kArpCh = 3 };
enum Effect : uint8_t { kJump = 0xB, kVolume = 0xC, kBreak = 0xD, kSpeed = 0xF };

constexpr int kBarRows = 16;

// xorshift32, so the noise is the same every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Scales the wave to the given peak and stores it as signed 8-bit PCM.
std::vector<uint8_t> ToPcm(const std::vector<double>& wave, double peak) {
  double max = 0;
  for (double v : wave) max = std::max(max, std::abs(v));
  double scale = max > 0 ? peak / max : 0;
  std::vector<uint8_t> pcm;
  pcm.reserve(wave.size());
  for (double v : wave) {
    long s = std::clamp(std::lround(v * scale), -127L, 127L);
    pcm.push_back(static_cast<uint8_t>(static_cast<int8_t>(s)));
  }
  return pcm;
}

// Ramps the last samples of a one-shot to silence so it ends without a click.
void FadeTail(std::vector<double>& wave, std::size_t samples) {
  samples = std::min(samples, wave.size());
  for (std::size_t i = 0; i < samples; ++i) {
    wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(samples);
  }
}

// A pulse whose width sweeps over 32 cycles; the loop holds one whole sweep
// after a lead-in cycle, which the player needs as loop start > 0.
std::vector<uint8_t> PulseLead() {
  std::vector<double> wave(kCycle * 33);
  for (std::size_t n = 0; n < wave.size(); ++n) {
    std::size_t cycle = (n / kCycle) % 32;
    double width = 0.5 + 0.3 * std::sin(kTau * static_cast<double>(cycle) / 32);
    std::size_t high = static_cast<std::size_t>(std::lround(width * kCycle));
    double duty = static_cast<double>(high) / kCycle;
    // Zero mean per cycle keeps the headroom for the peak.
    wave[n] = (n % kCycle) < high ? 1 - duty : -duty;
  }
  return ToPcm(wave, 96);
}

// A band-limited saw: ten harmonics.
std::vector<uint8_t> SawBass() {
  std::vector<double> wave(kCycle * 9);
  for (std::size_t n = 0; n < wave.size(); ++n) {
    for (int h = 1; h <= 10; ++h) {
      wave[n] += std::sin(kTau * h * static_cast<double>(n) / kCycle) / h;
    }
  }
  return ToPcm(wave, 110);
}

// A sine with a slightly sharp partner and a soft octave; the two beat once
// over the 1024-sample loop, which holds 32 and 33 whole cycles of them.
std::vector<uint8_t> SinePad() {
  std::vector<double> wave(kCycle * 33);
  for (std::size_t n = 0; n < wave.size(); ++n) {
    double x = static_cast<double>(n) / 1024;
    wave[n] = std::sin(kTau * 32 * x) + 0.6 * std::sin(kTau * 33 * x) + 0.2 * std::sin(kTau * 64 * x);
  }
  return ToPcm(wave, 100);
}

// Plucked string by the Karplus-Strong method. The symmetric three-tap
// average delays by exactly one cycle, so the pitch matches the other voices.
std::vector<uint8_t> PluckedString() {
  std::vector<double> wave(4096);
  Noise noise(0x1234567u);
  double mean = 0;
  for (std::size_t n = 0; n <= kCycle; ++n) mean += wave[n] = noise.Next();
  mean /= kCycle + 1;
  for (std::size_t n = 0; n <= kCycle; ++n) wave[n] -= mean;
  for (std::size_t n = kCycle + 1; n < wave.size(); ++n) {
    wave[n] = 0.996 * (0.25 * wave[n - kCycle + 1] + 0.5 * wave[n - kCycle] + 0.25 * wave[n - kCycle - 1]);
  }
  FadeTail(wave, 256);
  return ToPcm(wave, 110);
}

// A sine swept down from about 160 Hz to 50 Hz, with a short click on top.
std::vector<uint8_t> KickDrum() {
  std::vector<double> wave(2800);
  Noise noise(0xC0FFEEu);
  double phase = 0;
  for (std::size_t n = 0; n < wave.size(); ++n) {
    double t = static_cast<double>(n) / kRateC2;
    phase += kTau * (50 + 110 * std::exp(-t / 0.04)) / kRateC2;
    wave[n] = std::sin(phase) * std::exp(-t / 0.15) + 0.3 * noise.Next() * std::exp(-t / 0.003);
  }
  FadeTail(wave, 200);
  return ToPcm(wave, 127);
}

// Noise over a short 185 Hz body, played at C-3.
std::vector<uint8_t> SnareDrum() {
  std::vector<double> wave(3648);
  Noise noise(0xBEEF01u);
  for (std::size_t n = 0; n < wave.size(); ++n) {
    double t = static_cast<double>(n) / kRateC3;
    wave[n] = 0.75 * noise.Next() * std::exp(-t / 0.07) + 0.7 * std::sin(kTau * 185 * t) * std::exp(-t / 0.035);
  }
  FadeTail(wave, 300);
  return ToPcm(wave, 120);
}

// Differenced noise keeps the top end; a fast decay closes it. Played at C-3.
std::vector<uint8_t> ClosedHiHat() {
  std::vector<double> wave(1200);
  Noise noise(0x5EED42u);
  double previous = 0;
  for (std::size_t n = 0; n < wave.size(); ++n) {
    double t = static_cast<double>(n) / kRateC3;
    double x = noise.Next();
    wave[n] = (x - previous) * std::exp(-t / 0.018);
    previous = x;
  }
  FadeTail(wave, 100);
  return ToPcm(wave, 100);
}

// One pattern being composed. Notes and effects are set separately so a
// helper can add a volume or speed change to a cell another helper filled;
// two notes or two effects in one cell are composition mistakes.
class Pattern {
 public:
  void Note(int row, int channel, std::string_view note, uint8_t sample) {
    Cell& c = At(row, channel);
    if (c.sample != 0) throw std::logic_error("two notes in one cell");
    c.period = NotePeriod(note);
    c.sample = sample;
  }
  void Fx(int row, int channel, uint8_t effect, uint8_t param) {
    Cell& c = At(row, channel);
    if (c.hasEffect) throw std::logic_error("two effects in one cell");
    c.effect = effect;
    c.param = param;
    c.hasEffect = true;
  }
  void Volume(int row, int channel, uint8_t volume) { Fx(row, channel, kVolume, volume); }
  // One space-separated token per row from `row` on: a note name, or "..."
  // to leave the row alone.
  void Line(int row, int channel, uint8_t sample, std::string_view tokens) {
    std::size_t at = 0;
    while (at < tokens.size()) {
      std::size_t end = std::min(tokens.find(' ', at), tokens.size());
      std::string_view token = tokens.substr(at, end - at);
      if (!token.empty()) {
        if (token != "...") Note(row, channel, token, sample);
        ++row;
      }
      at = end + 1;
    }
  }
  void WriteTo(ModuleBuilder& builder, int index) const {
    for (int row = 0; row < tw::test::kModRows; ++row) {
      for (int ch = 0; ch < tw::test::kModChannels; ++ch) {
        const Cell& c = cells_[static_cast<std::size_t>(row * tw::test::kModChannels + ch)];
        if (c.sample != 0 || c.hasEffect) builder.SetCell(index, row, ch, c.period, c.sample, c.effect, c.param);
      }
    }
  }

 private:
  struct Cell {
    uint16_t period = 0;
    uint8_t sample = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    bool hasEffect = false;
  };
  Cell& At(int row, int channel) {
    if (row < 0 || row >= tw::test::kModRows || channel < 0 || channel >= tw::test::kModChannels) {
      throw std::out_of_range("cell outside the pattern");
    }
    return cells_[static_cast<std::size_t>(row * tw::test::kModChannels + channel)];
  }
  std::array<Cell, tw::test::kModRows * tw::test::kModChannels> cells_{};
};

struct Chord {
  std::string_view low, high;            // bass root in octaves 1 and 2
  std::array<std::string_view, 4> tones;  // for arpeggios, low to high
};
constexpr Chord kC{"C-1", "C-2", {"C-2", "E-2", "G-2", "C-3"}};
constexpr Chord kG{"G-1", "G-2", {"B-1", "D-2", "G-2", "B-2"}};
constexpr Chord kAm{"A-1", "A-2", {"A-1", "C-2", "E-2", "A-2"}};
constexpr Chord kF{"F-1", "F-2", {"A-1", "C-2", "F-2", "A-2"}};

int BarRow(int bar, int row) { return bar * kBarRows + row; }

// Eighth notes jumping between the root and its octave.
void OctaveBass(Pattern& p, int bar, const Chord& chord) {
  for (int i = 0; i < 8; ++i) p.Note(BarRow(bar, i * 2), kBassCh, i % 2 ? chord.high : chord.low, kBass);
}

void HalfNoteBass(Pattern& p, int bar, const Chord& chord) {
  p.Note(BarRow(bar, 0), kBassCh, chord.low, kBass);
  p.Note(BarRow(bar, 8), kBassCh, chord.low, kBass);
}

// Kick on one and three, snare on two and four, off-beat hats with accents.
void Beat(Pattern& p, int bar, bool busy) {
  p.Note(BarRow(bar, 0), kDrumCh, "C-2", kKick);
  p.Note(BarRow(bar, 8), kDrumCh, "C-2", kKick);
  p.Note(BarRow(bar, 4), kDrumCh, "C-3", kSnare);
  p.Note(BarRow(bar, 12), kDrumCh, "C-3", kSnare);
  for (int row : {2, 6, 10, 14}) {
    if (busy && row == 10) {
      p.Note(BarRow(bar, row), kDrumCh, "C-2", kKick);
      continue;
    }
    p.Note(BarRow(bar, row), kDrumCh, "C-3", kHat);
    p.Volume(BarRow(bar, row), kDrumCh, row == 6 || row == 14 ? 0x28 : 0x18);
  }
  if (busy) {
    p.Note(BarRow(bar, 15), kDrumCh, "C-3", kHat);
    p.Volume(BarRow(bar, 15), kDrumCh, 0x10);
  }
}

// Up and down the chord, one note every `step` rows.
void Arpeggio(Pattern& p, int bar, const Chord& chord, int step) {
  static constexpr std::array<std::size_t, 6> kUpDown = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i * step < kBarRows; ++i) {
    p.Note(BarRow(bar, i * step), kArpCh, chord.tones[kUpDown[static_cast<std::size_t>(i) % 6]], kPluck);
  }
}

// Pads and the intro swell on the lead channel, one chord tone per half bar.
void PadLine(Pattern& p, int channel, const std::array<std::string_view, 8>& notes) {
  for (int i = 0; i < 8; ++i) p.Note(i * 8, channel, notes[static_cast<std::size_t>(i)], kPad);
}

constexpr std::array<Chord, 4> kVerse = {kC, kG, kAm, kF};
constexpr std::array<Chord, 4> kChorus = {kF, kG, kAm, kG};
constexpr std::array<Chord, 4> kBridge = {kAm, kF, kC, kG};
constexpr std::array<Chord, 4> kChorusEnd = {kF, kG, kC, kC};
constexpr std::array<Chord, 4> kOutro = {kC, kF, kG, kC};

constexpr std::string_view kVerseMelody =
    "E-2 ... ... ... G-2 ... ... ... C-3 ... ... ... B-2 ... G-2 ... "
    "D-3 ... ... ... B-2 ... ... ... G-2 ... ... ... A-2 ... B-2 ... "
    "C-3 ... ... ... A-2 ... ... ... E-2 ... ... ... A-2 ... C-3 ... "
    "A-2 ... ... ... G-2 ... F-2 ... E-2 ... ... ... D-2 ... ... ...";
constexpr std::string_view kChorusMelody =
    "C-3 ... ... ... C-3 ... A-2 ... C-3 ... ... ... D-3 ... C-3 ... "
    "B-2 ... ... ... G-2 ... ... ... D-3 ... ... ... B-2 ... ... ... "
    "C-3 ... ... ... E-3 ... ... ... D-3 ... C-3 ... B-2 ... A-2 ... "
    "B-2 ... ... ... ... ... ... ... G-2 ... A-2 ... B-2 ... D-3 ...";
constexpr std::string_view kChorusEndMelody =
    "F-3 ... ... ... E-3 ... F-3 ... A-3 ... ... ... G-3 ... F-3 ... "
    "G-3 ... ... ... D-3 ... ... ... G-3 ... A-3 ... B-3 ... ... ... "
    "G-3 ... ... ... E-3 ... ... ... C-3 ... ... ... E-3 ... D-3 ... "
    "C-3";
constexpr std::string_view kBridgeMelody =
    "E-3 ... ... ... ... ... ... ... D-3 ... ... ... C-3 ... ... ... "
    "A-2 ... ... ... ... ... ... ... ... ... ... ... C-3 ... ... ... "
    "G-2 ... ... ... E-3 ... ... ... D-3 ... ... ... C-3 ... ... ... "
    "D-3 ... ... ... ... ... ... ... B-2";

Pattern Intro() {
  Pattern p;
  p.Fx(0, kDrumCh, kSpeed, 6);
  PadLine(p, kLeadCh, {"E-2", "G-2", "D-2", "G-2", "C-2", "E-2", "C-2", "A-2"});
  // The pad swells in over the first bar.
  p.Volume(0, kLeadCh, 0x08);
  p.Volume(4, kLeadCh, 0x10);
  p.Volume(8, kLeadCh, 0x18);
  p.Volume(12, kLeadCh, 0x20);
  for (int bar = 1; bar < 4; ++bar) HalfNoteBass(p, bar, kVerse[static_cast<std::size_t>(bar)]);
  // Hats every beat, getting louder, until the full beat comes in.
  for (int row = 4; row < 48; row += 4) {
    p.Note(row, kDrumCh, "C-3", kHat);
    p.Volume(row, kDrumCh, static_cast<uint8_t>(0x08 + row / 2));
  }
  Beat(p, 3, false);
  Arpeggio(p, 2, kAm, 2);
  Arpeggio(p, 3, kF, 2);
  return p;
}

Pattern Verse(bool withMelody) {
  Pattern p;
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kVerse[static_cast<std::size_t>(bar)];
    OctaveBass(p, bar, chord);
    Beat(p, bar, false);
    Arpeggio(p, bar, chord, 2);
    if (!withMelody) {
      // A quiet pad holds the chord's third under the arpeggio.
      p.Note(BarRow(bar, 0), kLeadCh, chord.tones[1], kPad);
      p.Volume(BarRow(bar, 0), kLeadCh, 0x18);
    }
  }
  if (withMelody) p.Line(0, kLeadCh, kLead, kVerseMelody);
  return p;
}

Pattern Chorus() {
  Pattern p;
  // Back to normal speed: the chorus also follows the slower bridge.
  p.Fx(0, kDrumCh, kSpeed, 6);
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kChorus[static_cast<std::size_t>(bar)];
    OctaveBass(p, bar, chord);
    Beat(p, bar, true);
    Arpeggio(p, bar, chord, 1);
  }
  p.Line(0, kLeadCh, kLead, kChorusMelody);
  return p;
}

// Half a pattern: a bar of groove, then a snare roll into the verse.
Pattern Fill() {
  Pattern p;
  OctaveBass(p, 0, kC);
  OctaveBass(p, 1, kG);
  Beat(p, 0, false);
  Arpeggio(p, 0, kC, 2);
  // Let the chorus's last lead note ring out briefly.
  p.Volume(0, kLeadCh, 0x14);
  p.Volume(4, kLeadCh, 0x00);
  p.Line(24, kLeadCh, kLead, "G-2 ... A-2 ... B-2 ... D-3");
  for (int i = 0; i < 12; ++i) {
    int row = i < 4 ? 16 + i * 2 : 20 + i;
    p.Note(row, kDrumCh, "C-3", kSnare);
    p.Volume(row, kDrumCh, static_cast<uint8_t>(0x10 + i * 4));
  }
  p.Fx(31, kArpCh, kBreak, 0);
  return p;
}

// Slower, sparser; ends by jumping over the order entry that follows it.
Pattern Bridge(uint8_t jumpTo) {
  Pattern p;
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kBridge[static_cast<std::size_t>(bar)];
    HalfNoteBass(p, bar, chord);
    p.Note(BarRow(bar, 0), kDrumCh, "C-2", kKick);
    p.Note(BarRow(bar, 8), kDrumCh, "C-3", kSnare);
    for (int row : {4, 12}) {
      p.Note(BarRow(bar, row), kDrumCh, "C-3", kHat);
      p.Volume(BarRow(bar, row), kDrumCh, 0x14);
    }
  }
  p.Fx(0, kDrumCh, kSpeed, 8);
  PadLine(p, kArpCh, {"C-2", "E-2", "C-2", "A-2", "E-2", "G-2", "D-2", "B-2"});
  p.Line(0, kLeadCh, kLead, kBridgeMelody);
  p.Volume(0, kLeadCh, 0x24);
  p.Fx(63, kBassCh, kJump, jumpTo);
  return p;
}

Pattern ChorusEnd() {
  Pattern p;
  for (int bar = 0; bar < 3; ++bar) {
    const Chord& chord = kChorusEnd[static_cast<std::size_t>(bar)];
    OctaveBass(p, bar, chord);
    Beat(p, bar, true);
    Arpeggio(p, bar, chord, 1);
  }
  // The last bar lands on C and rolls into the outro.
  p.Note(BarRow(3, 0), kBassCh, "C-1", kBass);
  p.Note(BarRow(3, 8), kBassCh, "C-2", kBass);
  p.Note(BarRow(3, 0), kDrumCh, "C-2", kKick);
  for (int row : {8, 10, 12, 13, 14, 15}) {
    p.Note(BarRow(3, row), kDrumCh, "C-3", kSnare);
    p.Volume(BarRow(3, row), kDrumCh, static_cast<uint8_t>(0x18 + row * 2));
  }
  Arpeggio(p, 3, kC, 4);
  p.Line(0, kLeadCh, kLead, kChorusEndMelody);
  p.Volume(BarRow(3, 8), kLeadCh, 0x20);
  p.Volume(BarRow(3, 12), kLeadCh, 0x10);
  return p;
}

// Winds down and fades to silence on the last row; the song ends here.
Pattern Outro() {
  Pattern p;
  for (int bar = 0; bar < 3; ++bar) {
    const Chord& chord = kOutro[static_cast<std::size_t>(bar)];
    HalfNoteBass(p, bar, chord);
    p.Note(BarRow(bar, 0), kDrumCh, "C-2", kKick);
    p.Note(BarRow(bar, 8), kDrumCh, "C-3", kSnare);
    p.Volume(BarRow(bar, 8), kDrumCh, static_cast<uint8_t>(0x30 - bar * 8));
    p.Note(BarRow(bar, 4), kDrumCh, "C-3", kHat);
    p.Note(BarRow(bar, 12), kDrumCh, "C-3", kHat);
    Arpeggio(p, bar, chord, bar < 2 ? 2 : 4);
  }
  PadLine(p, kLeadCh, {"E-2", "G-2", "F-2", "A-2", "D-2", "B-1", "E-2", "G-2"});
  p.Note(48, kBassCh, "C-1", kBass);
  p.Note(48, kDrumCh, "C-2", kKick);
  p.Note(48, kArpCh, "C-3", kPluck);
  for (int ch : {kBassCh, kLeadCh}) {
    p.Volume(52, ch, 0x20);
    p.Volume(56, ch, 0x14);
    p.Volume(60, ch, 0x08);
  }
  for (int ch = 0; ch < tw::test::kModChannels; ++ch) p.Volume(63, ch, 0x00);
  return p;
}

std::vector<uint8_t> ComposeDemo() {
  ModuleBuilder mod;
  mod.SetTitle("Tarnwick demo");

  struct Instrument {
    Slot slot;
    std::string_view name;
    uint8_t volume;
    bool looped;
    std::vector<uint8_t> pcm;
  };
  const Instrument instruments[] = {
      {kLead, "PWM pulse lead", 44, true, PulseLead()},
      {kBass, "Saw bass", 56, true, SawBass()},
      {kPad, "Detuned sine pad", 40, true, SinePad()},
      {kPluck, "Plucked string", 40, false, PluckedString()},
      {kKick, "Sine kick drum", 64, false, KickDrum()},
      {kSnare, "Noise snare drum", 52, false, SnareDrum()},
      {kHat, "Noise closed hi-hat", 32, false, ClosedHiHat()},
  };
  for (const Instrument& in : instruments) {
    auto words = static_cast<uint16_t>(in.pcm.size() / 2);
    // Looped voices repeat everything after their first cycle.
    auto loopStart = static_cast<uint16_t>(in.looped ? kCycle / 2 : 0);
    auto loopLength = static_cast<uint16_t>(in.looped ? words - loopStart : 1);
    mod.SetSample(in.slot, in.name, words, 0, in.volume, loopStart, loopLength, in.pcm);
  }

  enum : uint8_t { kIntroP, kVerseP, kVerseMelodyP, kChorusP, kFillP, kBridgeP, kChorusEndP, kOutroP };
  // The bridge jumps from position 7 to 9; position 8 is never played.
  constexpr std::array<uint8_t, 12> kOrder = {kIntroP,  kVerseP,       kVerseMelodyP, kChorusP,
                                              kFillP,   kVerseP,       kVerseMelodyP, kBridgeP,
                                              kIntroP,  kChorusP,      kChorusEndP,   kOutroP};
  constexpr uint8_t kAfterSkip = 9;

  Intro().WriteTo(mod, kIntroP);
  Verse(false).WriteTo(mod, kVerseP);
  Verse(true).WriteTo(mod, kVerseMelodyP);
  Chorus().WriteTo(mod, kChorusP);
  Fill().WriteTo(mod, kFillP);
  Bridge(kAfterSkip).WriteTo(mod, kBridgeP);
  ChorusEnd().WriteTo(mod, kChorusEndP);
  Outro().WriteTo(mod, kOutroP);

  mod.SetSongLength(static_cast<uint8_t>(kOrder.size())).SetRestart(127);
  for (std::size_t i = 0; i < kOrder.size(); ++i) mod.SetOrder(static_cast<int>(i), kOrder[i]);
  return mod.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_module OUT.mod\n";
    return 2;
  }
  try {
    std::vector<uint8_t> bytes = ComposeDemo();
    tw::test::WriteFile(argv[1], bytes);
    std::cout << "wrote " << argv[1] << " (" << bytes.size() << " bytes)\n";
  } catch (const std::exception& e) {
    std::cerr << "make_demo_module: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
