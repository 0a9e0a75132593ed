// Whole songs of the real modules, and songs made here in the other MOD
// layouts, rendered by True Playback against openmpt123's renders of the
// same files (a reference renderer, run as a program only). Skips where
// openmpt123 is not installed, and where the modules are absent unless the
// build requires them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/OfflineRender.h"
#include "app/OfflinePlay.h"
#include "sound/SoundAnalysis.h"
#include "support/Corpus.h"
#include "support/LayoutSongs.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::StereoSound;

bool HaveReference() { return std::system("command -v openmpt123 >/dev/null 2>&1") == 0; }
bool HaveXmp() { return std::system("command -v xmp >/dev/null 2>&1") == 0; }

// The 4-channel 31-sample modules of the corpus.
std::vector<std::string> CorpusModules() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TARNWICK_MODS_DIR, ec)) {
    if (e.path().extension() != ".mod") continue;
    std::ifstream f(e.path(), std::ios::binary);
    char sig[4] = {};
    f.seekg(1080);
    f.read(sig, 4);
    if (std::string(sig, 4) == "M.K.") out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Comparison {
  StereoSound ours, reference;
  double xmpSeconds = 0;  // xmp's render of the song, where xmp is installed
};

// openmpt123 plays the first sub-song only (the song as it plays from
// position 0 until it would repeat), at the card's rate.
Comparison RenderBoth(const fs::path& module, test::TempDir& dir) {
  Comparison c;
  const fs::path copy = dir / "song.mod";
  fs::copy_file(module, copy);
  const std::string command = "cd '" + dir.Path() +
                              "' && openmpt123 --quiet --render --force --subsong 0 --samplerate 44100 song.mod "
                              ">/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return c;
  c.reference = test::ReadStereo(dir / "song.mod.wav");
  if (RenderModule(dir / "ours.wav", copy.string(), kWholeSong, nullptr, true, PlayModuleOffline) != 0) return c;
  c.ours = test::ReadStereo(dir / "ours.wav");
  const std::string xmp = "cd '" + dir.Path() + "' && xmp --quiet -d wav -f 44100 -o xmp.wav song.mod >/dev/null 2>&1";
  if (HaveXmp() && std::system(xmp.c_str()) == 0) c.xmpSeconds = test::ReadStereo(dir / "xmp.wav").Seconds();
  return c;
}

// Onset timing, by windowed cross-correlation of onset envelopes: each
// render's rise in log energy (4 ms windows every 0.25 ms, against the window
// 2 ms before), cut into 2 s stretches; in each stretch where the two
// envelopes clearly match (normalised correlation at least 0.5), the lag
// (within +-20 ms) where they correlate best is how far our notes start from
// the reference's there, to a quarter of a millisecond.
struct OnsetResult {
  std::vector<double> lagsMs;
  int stretches = 0;
};
OnsetResult OnsetLags(const StereoSound& ours, const StereoSound& ref) {
  constexpr size_t kWindow = 176, kHop = 11, kRise = 8, kStretch = 8000;
  constexpr int kMaxLag = 80;
  const std::vector<double> a = test::OnsetEnvelope(ours.Mono(), kWindow, kHop, kRise);
  const std::vector<double> b = test::OnsetEnvelope(ref.Mono(), kWindow, kHop, kRise);
  OnsetResult r;
  const size_t n = std::min(a.size(), b.size());
  for (size_t s = kMaxLag; s + kStretch + kMaxLag < n; s += kStretch) {
    ++r.stretches;
    double energyA = 0, energyB = 0;
    for (size_t i = s; i < s + kStretch; ++i) {
      energyA += a[i] * a[i];
      energyB += b[i] * b[i];
    }
    if (energyA < 1 || energyB < 1) continue;  // no onsets here
    double best = -1;
    int bestLag = 0;
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
      double sum = 0;
      for (size_t i = s; i < s + kStretch; ++i) sum += a[i] * b[static_cast<size_t>(static_cast<long>(i) + lag)];
      if (sum > best) {
        best = sum;
        bestLag = lag;
      }
    }
    // Only a clear match says where the notes are.
    if (best / std::sqrt(energyA * energyB) < 0.5) continue;
    r.lagsMs.push_back(-bestLag * 0.25);
  }
  return r;
}

// Pitch, by the dominant partial of steady notes: every 0.5 s, the strongest
// spectral peak between 150 Hz and 5 kHz of a 186 ms Hann window of each
// render, placed by parabolic interpolation. A stretch counts where, in both
// renders, that peak stands well clear of the spectrum around it and stays
// where it is (within 3 cents) in a window 46 ms later, so one note holds
// it; and where both name the same partial (within half a semitone). Their
// distance in cents is then the pitch difference of that note.
std::vector<double> PitchDifferences(const StereoSound& ours, const StereoSound& ref) {
  constexpr size_t kSize = 8192, kShift = 2048;
  constexpr double kProminence = 4.0;  // natural log: about 35 dB
  const std::vector<float> a = ours.Mono(), b = ref.Mono();
  auto steadyPeak = [](const std::vector<float>& x, size_t at, int rate, test::Peak& peak) {
    peak = test::StrongestPeak(test::LogSpectrum(x, at, kSize), rate, 150, 5000);
    const test::Peak later = test::StrongestPeak(test::LogSpectrum(x, at + kShift, kSize), rate, 150, 5000);
    return peak.prominence >= kProminence && std::abs(test::Cents(peak.hz, later.hz)) < 3;
  };
  std::vector<double> out;
  const size_t hop = static_cast<size_t>(ours.rate / 2);
  for (size_t at = 0; at + kSize + kShift < std::min(a.size(), b.size()); at += hop) {
    test::Peak pa, pb;
    if (!steadyPeak(a, at, ours.rate, pa) || !steadyPeak(b, at, ref.rate, pb)) continue;
    const double cents = test::Cents(pa.hz, pb.hz);
    if (std::abs(cents) < 50) out.push_back(cents);
  }
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The corpus's lengths are held against xmp's as well; the made songs are
// not (xmp times the 15-sample layout in its own way).
void ExpectAgreement(const Comparison& c, bool lengthAgainstXmp = false) {
  ASSERT_GT(c.reference.rate, 0) << "openmpt123 rendered nothing";
  ASSERT_EQ(c.ours.rate, c.reference.rate);

  // The song's own end (its last position, an F00, a row played before) ends
  // the render, as it ends both references' (no time limit cuts it).
  EXPECT_NEAR(c.ours.Seconds() / c.reference.Seconds(), 1.0, 0.005)
      << c.ours.Seconds() << " s against " << c.reference.Seconds() << " s";
  if (lengthAgainstXmp && c.xmpSeconds > 0) {
    EXPECT_NEAR(c.ours.Seconds() / c.xmpSeconds, 1.0, 0.005)
        << c.ours.Seconds() << " s against xmp's " << c.xmpSeconds << " s";
  }

  OnsetResult onsets = OnsetLags(c.ours, c.reference);
  ASSERT_GT(onsets.lagsMs.size(), static_cast<size_t>(onsets.stretches / 2)) << "too few stretches to compare onsets in";
  for (double lag : onsets.lagsMs) EXPECT_LE(std::abs(lag), 2.0) << "onsets off by " << lag << " ms";

  std::vector<double> cents = PitchDifferences(c.ours, c.reference);
  ASSERT_GE(cents.size(), 10u) << "too few tonal stretches to compare pitch in";
  std::vector<double> off;
  for (double x : cents) off.push_back(std::abs(x));
  // Nineteen notes in twenty within 5 cents, none beyond 10.
  EXPECT_LE(Percentile(off, 0.5), 1.0);
  EXPECT_LE(Percentile(off, 0.95), 5.0);
  EXPECT_LE(Percentile(off, 1.0), 10.0);
}

class TrueVsReference : public ::testing::TestWithParam<std::string> {};

TEST_P(TrueVsReference, LengthOnsetsAndPitchAgree) {
  TARNWICK_NEED_CORPUS(GetParam() != "none", "no 4-channel modules in " << TARNWICK_MODS_DIR);
  if (!HaveReference()) GTEST_SKIP() << "openmpt123 is not installed";
  test::TempDir dir;
  ExpectAgreement(RenderBoth(fs::path(TARNWICK_MODS_DIR) / GetParam(), dir), true);
}

// Every channel of the other layouts, each with notes of its own: a channel
// left out, played at the wrong pitch or from the wrong sample data, or a
// card rate the file is not converted from (more than 14 channels run the
// card slower), shows as a strongest tone or onsets the reference has not.
TEST(TrueVsReference, OtherLayoutsAgree) {
  if (!HaveReference()) GTEST_SKIP() << "openmpt123 is not installed";
  struct Case {
    int channels;
    bool fifteenSamples;
  };
  for (const Case& k : {Case{2, false}, Case{6, false}, Case{8, false}, Case{16, false}, Case{32, false},
                        Case{4, true}}) {
    SCOPED_TRACE(::testing::Message() << k.channels << " channels" << (k.fifteenSamples ? ", 15 samples" : ""));
    test::TempDir dir;
    test::LayoutSong song;
    song.channels = k.channels;
    song.fifteenSamples = k.fifteenSamples;
    test::WriteFile(dir / "layout.mod", song.Build());
    test::TempDir renders;
    ExpectAgreement(RenderBoth(dir / "layout.mod", renders));
  }
}

std::vector<std::string> ModulesOrNone() {
  std::vector<std::string> m = CorpusModules();
  if (m.empty()) m.push_back("none");
  return m;
}

INSTANTIATE_TEST_SUITE_P(Corpus, TrueVsReference, ::testing::ValuesIn(ModulesOrNone()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string n = param.param;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace tw
