/*
 * Repaints the panes during playback, using the same drawing functions as the editor but with
 * plain single frames. ShowPosition and ShowPattern draw frames and contents anew; ShowRow and
 * ShowOrder update within them. The pattern number passed in is only printed: the rows come from
 * song_.patternRows, which must already hold that pattern.
 */
#include "editors/PlayingPanes.h"

#include "editors/PatternPane.h"
#include "editors/SequencePane.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {
constexpr FrameStyle kFrameStyle = FrameStyle::kSingle;
constexpr int kFrameAttr = 15;
// With top row 0 this lies beyond the 37 visible lines, so DrawPatternRows paints no bar.
constexpr int16_t kNoCursorRow = 64;
}  // namespace

// The origins are copied, so later changes to config.panes do not reach this object; tui and song
// are held by reference and must outlive it.
PlayingPanes::PlayingPanes(Tui& tui, const Song& song, const Configuration& config, int firstChannel)
    : tui_(tui),
      song_(song),
      patterns_(config.panes[kPatternsPane]),
      instruments_(config.panes[kInstrumentsPane]),
      sequence_(config.panes[kSequencePane]),
      firstChannel_(firstChannel) {}

void PlayingPanes::ShowPosition(int position) {
  HidePointer(tui_);
  DrawFrame(tui_.pc, instruments_.originRow, instruments_.originColumn, instruments_.originRow + 36,
            instruments_.originColumn + 27, kFrameStyle, kFrameAttr, "Instruments");
  ShowPointer(tui_);
  DrawSequenceFrame(tui_, sequence_);
  DrawSequenceEntries(tui_, sequence_, song_, static_cast<int16_t>(position));
}

void PlayingPanes::ShowPattern(int16_t pattern) {
  HidePointer(tui_);
  DrawFrame(tui_.pc, patterns_.originRow, patterns_.originColumn, patterns_.originRow + 36, patterns_.originColumn + 45,
            kFrameStyle, kFrameAttr, "Patterns");
  ShowPointer(tui_);
  // The label and the pattern number share the top frame line, so both follow the frame.
  DrawChannelLabel(tui_, patterns_, song_.layout.channels, firstChannel_);
  DrawPatternRows(tui_, song_.patternRows, patterns_, kNoCursorRow, 0, -1, 0, pattern);
}

void PlayingPanes::ShowRow(int16_t row, int16_t top, int16_t previousRow, int16_t previousTop, int16_t pattern) {
  DrawPatternRows(tui_, song_.patternRows, patterns_, row, top, previousRow, previousTop, pattern);
}

void PlayingPanes::ShowOrder(int16_t order) { DrawSequenceEntries(tui_, sequence_, song_, order); }

void PlayingPanes::ShowPatternRows(int16_t pattern) {
  // The -1 forces a full print, here with the bar on row 0.
  DrawPatternRows(tui_, song_.patternRows, patterns_, 0, 0, -1, -1, pattern);
}

}  // namespace tw
