#pragma once
// Runs one modal dialog on the headless host, over a screen filled with a
// known pattern, in a fresh directory (its DOS's current one); counts the
// refusal beeps it sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "host/HeadlessHost.h"
#include "support/TempDir.h"
#include "tui/Tui.h"

namespace tw::test {

class DialogHarness {
 public:
  TempDir dir;
  HeadlessHost host;

  DialogHarness() { host.pc().dos.ChangeDirectory(dir.Path()); }

  static uint8_t PatternChar(int row, int col) { return static_cast<uint8_t>(33 + (row * 7 + col) % 90); }
  static uint8_t PatternAttr(int row, int col) { return static_cast<uint8_t>((row + col * 3) & 0x7F); }

  // Starts the dialog and lets it draw itself.
  void Open(std::function<void(Tui&)> dialog, bool mouse = true) {
    host.Start([dialog = std::move(dialog), mouse](Pc& pc) {
      for (int r = 1; r <= 50; ++r)
        for (int c = 1; c <= 80; ++c) pc.video.Set(r - 1, c - 1, {PatternChar(r, c), PatternAttr(r, c)});
      Tui tui(pc);
      tui.mousePresent = mouse;
      dialog(tui);
      return 0;
    });
    host.RunFor(0.05);
  }

  // Runs until the dialog has returned; false when it is still open.
  bool Closed() { return host.Finish(20) == 0 && host.Failure().empty(); }

  // The dialog's refusals: 550 Hz tones.
  int Refusals() const {
    int n = 0;
    for (const HeardTone& t : host.Beeps())
      if (std::abs(t.frequency - 550) < 5) ++n;
    return n;
  }

  // Whether the whole screen is the pattern again.
  ::testing::AssertionResult ScreenRestored(int exceptRow = 0) const {
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c) {
        if (r == exceptRow) continue;
        if (host.Char(r, c) != PatternChar(r, c) || host.Attr(r, c) != PatternAttr(r, c))
          return ::testing::AssertionFailure() << "cell " << r << "," << c << " differs";
      }
    return ::testing::AssertionSuccess();
  }

  std::string Text(int row, int col, size_t n) const { return host.Text(row).substr(static_cast<size_t>(col - 1), n); }
};

}  // namespace tw::test
