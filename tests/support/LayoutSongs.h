#pragma once
// A song for any MOD layout, for the players' and the renders' tests: every
// channel plays notes of its own (looped sines, no effects), channel c on the
// rows r with r % 8 == c % 8, each note held until that channel's next one.
// No two channels (of up to 17) sound the same pitch at once. In each pattern one channel
// plays a loud sample (volume 64) and the others soft ones of their own
// (32 down, about 1.3 dB apart), so the strongest tone of a render says
// which channel is heard. In a song of more than four channels the loud one
// is always past the fourth: the fifth in pattern 0, the sixth in pattern 1,
// and so on round.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ModuleBuilder.h"

namespace tw::test {

struct LayoutSong {
  int channels = 4;  // of the file's layout
  bool fifteenSamples = false;
  int patterns = 4;
  // The channels the song is written for, when not the layout's: its samples
  // and loud channels are theirs, and only the layout's channels get notes
  // (the first four of an 8-channel song as a 4-channel module).
  int songChannels = 0;
  // The loud sample's slot, when not LoudSlot()'s own choice.
  int loudSlot = 0;

  int SongChannels() const { return songChannels > 0 ? songChannels : channels; }

  static constexpr int kCycleBytes = 16;
  static constexpr int kCycles = 16;
  static constexpr int kRowsPerNote = 8;

  // The slot of the loud sample: 15 in the 15-sample layout (its last one),
  // else the one after the soft ones.
  int LoudSlot() const {
    if (loudSlot > 0) return loudSlot;
    return fifteenSamples ? 15 : std::min(SongChannels(), 30) + 1;
  }
  // Channel c's soft sample (channels 31 and 32 share those of 1 and 2).
  static int SoftSlot(int c) { return c % 30 + 1; }
  static uint8_t SoftVolume(int c) { return static_cast<uint8_t>(std::lround(32 * std::pow(0.86, c))); }
  int LoudChannel(int pattern) const {
    const int n = SongChannels();
    return n > 4 ? 4 + pattern % (n - 4) : pattern % n;
  }
  // The period of channel c's n-th note: semitone 2c + 7n of the three
  // octaves, so no two of up to 17 channels (whose notes overlap by at most
  // one note) sound the same pitch at once.
  static uint16_t Period(int c, int n) { return kModPeriods[static_cast<size_t>((2 * c + 7 * n) % 36)]; }
  // Whether channel c has a note on this row of the song (counted from 0).
  bool NoteAt(int songRow, int c) const { return songRow % kRowsPerNote == c % kRowsPerNote; }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> sine(kCycleBytes * kCycles);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(120 * std::sin(2 * M_PI * static_cast<double>(i) / kCycleBytes))));
    const uint16_t words = static_cast<uint16_t>(sine.size() / 2);
    ModuleBuilder b;
    if (fifteenSamples) {
      b.SetFifteenSamples();
      b.SetRestart(0x78);  // what Soundtracker wrote there: the standard tempo
    } else {
      b.SetChannels(channels);
      if (channels != 4) b.SetSignature(channels < 10 ? std::string(1, static_cast<char>('0' + channels)) + "CHN"
                                                      : std::to_string(channels) + "CH");
    }
    b.SetTitle("layout song");
    for (int c = 0; c < std::min(SongChannels(), 30); ++c)
      b.SetSample(SoftSlot(c), "soft", words, 0, SoftVolume(c), 0, words, sine);
    b.SetSample(LoudSlot(), "loud", words, 0, 64, 0, words, sine);
    b.SetSongLength(static_cast<uint8_t>(patterns));
    for (int p = 0; p < patterns; ++p) {
      b.SetOrder(p, static_cast<uint8_t>(p));
      for (int row = 0; row < kModRows; ++row)
        for (int c = 0; c < std::min(channels, SongChannels()); ++c) {
          const int songRow = p * kModRows + row;
          if (!NoteAt(songRow, c)) continue;
          const int slot = c == LoudChannel(p) ? LoudSlot() : SoftSlot(c);
          b.SetCell(p, row, c, Period(c, songRow / kRowsPerNote), static_cast<uint8_t>(slot), 0, 0);
        }
    }
    return b.Build();
  }
};

}  // namespace tw::test
