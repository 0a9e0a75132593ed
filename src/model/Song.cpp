/*
 * Resets the in-memory song to one empty pattern, and the view to its defaults.
 */
#include "model/Song.h"

namespace tw {

void NewSong(Song& song) {
  song.songTitle = "Untitled song";
  song.moduleFileName = "NONAME.MOD";
  song.fileSize = 0;
  song.sampleCount = 0;
  song.songLength = 1;
  song.patternCount = 1;
  song.layout = kStandardLayout;
  std::fill(song.samples.begin() + 1, song.samples.end(), SampleInfo{});  // [0] is unused
  song.orderTable.fill(0);
  for (int r = 0; r < kPatternRowsPerPattern; ++r) {
    std::string row;
    row += static_cast<char>('0' + r / 10);
    row += static_cast<char>('0' + r % 10);
    // Eleven characters per channel: with the two row digits, 2 + 4 x 11 = 46, which is
    // kRowTextLength.
    for (int c = 0; c < 4; ++c) row += "\xB3... 00 000";
    song.patternRows[static_cast<size_t>(r)] = row;
  }
}

void ResetViewState(ViewState& view) {
  // Octave and step alone are carried over.
  ViewState fresh;
  fresh.octave = view.octave;
  fresh.step = view.step;
  view = fresh;
}

}  // namespace tw
