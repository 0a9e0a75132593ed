// --render and --render --true of modules of the other layouts, measured
// from the files they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "app/OfflinePlay.h"
#include "host/OfflineRender.h"
#include "sound/AmigaPeriods.h"
#include "sound/SoundAnalysis.h"
#include "support/LayoutSongs.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::LayoutSong;
using test::StereoSound;
using test::TempDir;

constexpr double kRowSeconds = 6 * 0.02;

// Renders the song; the file's bytes (empty when the render failed).
std::vector<uint8_t> Render(TempDir& dir, const std::string& name, const LayoutSong& song, bool truePlayback) {
  test::WriteFile(dir / (name + ".mod"), song.Build());
  if (RenderModule(dir / (name + ".wav"), dir / (name + ".mod"), 120, nullptr, truePlayback, PlayModuleOffline) != 0)
    return {};
  return dir.Read(name + ".wav");
}

struct SameSongCase {
  const char* name;
  LayoutSong layout, standard;  // the same music in another layout and in the standard one
  bool truePlayback;
};

LayoutSong Song(int channels, bool fifteen = false, int songChannels = 0, int loudSlot = 0) {
  LayoutSong s;
  s.channels = channels;
  s.fifteenSamples = fifteen;
  s.songChannels = songChannels;
  s.loudSlot = loudSlot;
  return s;
}

// A song renders as the same song written as a 31-sample 4-channel module
// does, byte for byte: the 15-sample layout with both players, 2 channels
// with True Playback too (nothing is lowered for fewer than four), and 6 or
// 8 channels with the default player, which plays the first four. (Its
// level is far down at volume 32, so there channel 1 plays its notes with
// the loud sample.)
TEST(LayoutRender, RendersAsTheSameSongInTheStandardLayout) {
  const std::vector<SameSongCase> cases = {
      {"FifteenSamplesTrue", Song(4, true), Song(4, false, 0, 15), true},
      {"FifteenSamplesDefault", Song(4, true), Song(4, false, 0, 15), false},
      {"TwoChannelsTrue", Song(2), Song(4, false, 2), true},
      {"TwoChannelsDefault", Song(2), Song(4, false, 2), false},
      {"SixChannelsDefault", Song(6, false, 0, 1), Song(4, false, 6, 1), false},
      {"EightChannelsDefault", Song(8, false, 0, 1), Song(4, false, 8, 1), false},
  };
  for (const SameSongCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<uint8_t> layout = Render(dir, "layout", c.layout, c.truePlayback);
    const std::vector<uint8_t> standard = Render(dir, "standard", c.standard, c.truePlayback);
    ASSERT_FALSE(layout.empty());
    ASSERT_FALSE(standard.empty());
    // Not silence: the comparison would prove nothing.
    const StereoSound s = test::ReadStereo(dir / "layout.wav");
    EXPECT_GT(test::PowerDb(s, 0, s.left.size()), -40);
    EXPECT_TRUE(layout == standard) << "the renders differ";
  }
}

// Magnitude (log) of one side at a frequency, from a Hann window of n samples.
double SideLevel(const std::vector<float>& x, size_t from, size_t n, int rate, double hz) {
  const std::vector<double> spectrum = test::LogSpectrum(x, from, n);
  const size_t bin = static_cast<size_t>(std::lround(hz / (rate / static_cast<double>(n))));
  return *std::max_element(spectrum.begin() + static_cast<std::ptrdiff_t>(bin - 2),
                           spectrum.begin() + static_cast<std::ptrdiff_t>(bin + 3));
}

// True Playback of 6, 8 and 16 channels: every note of the loud channel of
// each pattern (channels 5 to 16, each at a pitch of its own) is the
// strongest tone while it plays, at its pitch, and louder on its own side
// (5 and 8 left, 6 and 7 right, and so on); the mix never reaches full
// scale. 16 channels run the card at 38587.5 Hz: the file is still 44.1 kHz,
// and the pitch is right only when converted from the card's own rate.
TEST(LayoutRender, TruePlaybackHearsEveryChannelAtItsPitchOnItsSide) {
  constexpr size_t kWindow = 8192;
  for (const int channels : {6, 8, 16}) {
    SCOPED_TRACE(::testing::Message() << channels << " channels");
    LayoutSong song = Song(channels);
    song.patterns = channels - 4;  // each channel past the fourth loud once
    TempDir dir;
    ASSERT_FALSE(Render(dir, "song", song, true).empty());
    const StereoSound s = test::ReadStereo(dir / "song.wav");
    ASSERT_EQ(s.rate, 44100);
    EXPECT_NEAR(s.Seconds(), song.patterns * 64 * kRowSeconds, 0.05);
    float peak = 0;
    for (size_t i = 0; i < s.left.size(); ++i) peak = std::max({peak, std::abs(s.left[i]), std::abs(s.right[i])});
    EXPECT_LT(peak, 0.99f);
    const std::vector<float> mono = s.Mono();
    int notes = 0;
    for (int p = 0; p < song.patterns; ++p) {
      const int c = song.LoudChannel(p);
      for (int row = 0; row < 64; ++row) {
        const int songRow = p * 64 + row;
        if (!song.NoteAt(songRow, c)) continue;
        // The note's middle: from 0.1 s in, a window of 186 ms, within the
        // pattern (the next has another loud channel), and after the last
        // loud note of the pattern before has given way.
        if (p > 0 && row < LayoutSong::kRowsPerNote) continue;
        const double at = songRow * kRowSeconds + 0.1;
        if (at + static_cast<double>(kWindow) / s.rate > (p + 1) * 64 * kRowSeconds) continue;
        const size_t from = static_cast<size_t>(at * s.rate);
        const double want = PeriodRate(LayoutSong::Period(c, songRow / LayoutSong::kRowsPerNote)) /
                            LayoutSong::kCycleBytes;
        SCOPED_TRACE(::testing::Message() << "channel " << c + 1 << " row " << songRow << " at " << want << " Hz");
        const test::Peak strongest = test::StrongestPeak(test::LogSpectrum(mono, from, kWindow), s.rate, 100, 5000);
        EXPECT_NEAR(test::Cents(strongest.hz, want), 0, 5);
        const double left = SideLevel(s.left, from, kWindow, s.rate, want);
        const double right = SideLevel(s.right, from, kWindow, s.rate, want);
        const bool onTheLeft = c % 4 == 0 || c % 4 == 3;
        // The other side hears it about 10 dB down (natural log: 1.15).
        EXPECT_GT(onTheLeft ? left - right : right - left, 0.8);
        ++notes;
      }
    }
    // Eight loud notes a pattern, all but two at most of them looked at.
    EXPECT_GE(notes, song.patterns * 6);
  }
}

}  // namespace
}  // namespace tw
