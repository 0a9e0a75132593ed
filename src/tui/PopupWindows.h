#pragma once
// Framed pop-up windows over the screen: opening pushes the cells underneath
// onto the caller's save stack and draws the window (frame, optional title,
// shadow, growing animation, speaker sounds); closing pops the last one back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Pc.h"
#include "tui/FrameStyle.h"

namespace tw {

// The block windows keep their background in, used last-in first-out. The
// first word U counts the bytes in use after it; each entry is the save
// region's cells (character, attribute; rows top to bottom) followed by three
// words: (top << 8) | left, (bottom << 8) | right (0-based) and the
// close-sound flag.
struct WindowSaveStack {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2, 0);

  uint16_t Used() const;
  bool Empty() const { return Used() == 0; }
  uint16_t Word(size_t offset) const;
};

// The parameters of one opening.
struct TextWindow {
  std::string title;       // empty: none
  int titlePlacement = 1;  // 1-3 top left/centre/right, 4-6 bottom; negative: exchanged colours
  int top = 1, left = 1, bottom = 1, right = 1;  // outer edges, 1-based; the frame lies on them
  int attr = 0x07;
  FrameStyle frameStyle = FrameStyle::kDouble;  // outside kFrameStyles: customFrame
  FrameChars customFrame{};
  int shadowSide = 0;      // 2 upper left, 3 upper right, 4 lower right, 5 lower left; negative: animated
  int soundType = 0;       // 0 none, 1 sweeps (with the animation), 2 short tone, 3 console bell
};

// How long each paced step lasts. The steps were once busy-wait loops; here
// every step takes a fixed time.
namespace windowpace {
constexpr double kSpeakerHalfStep = 0.004;  // seconds; a speaker step is sound then silence
constexpr double kClosingTone = 0.005;      // each of the ten tones of the falling sweep
constexpr double kShortTone = 0.003;        // sound type 2
constexpr double kRowFill = 0.00005;        // per pacing fill of an animation frame
}  // namespace windowpace

void OpenTextWindow(Pc& pc, const TextWindow& window, WindowSaveStack& saveStack);
// Restores the most recent window's background; nothing when the stack is empty.
void CloseTextWindow(Pc& pc, WindowSaveStack& saveStack);

}  // namespace tw
