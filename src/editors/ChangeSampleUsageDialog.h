#pragma once
// The dialog that asks which sample's notes to give which number, and where:
// "Sample" and "Into" (0-31, in hexadecimal or decimal as the display is),
// the whole song or the current pattern, OK and Cancel.
#include <cstdint>
#include <optional>
#include <string>

#include "tui/Tui.h"

namespace tw {

struct SampleUsageChange {
  int from = 1;
  int into = 0;
  bool wholeSong = true;
};

// Empty when the user cancels. "Into" starts empty; OK with a Sample
// outside 1-31, an Into that is empty, the Sample itself or outside
// 0..sampleSlots (the module's records: 31, or 15) beeps and puts the focus
// on that field. The pattern choice names currentPattern.
std::optional<SampleUsageChange> ChangeSampleUsageDialog(Tui& tui, int currentSample, bool hexMode, int sampleSlots,
                                                         int currentPattern);

// A field's text as the dialog shows it, and the value of typed text (-1 when it has none).
std::string SampleNumberText(int value, bool hexMode);
int SampleNumberValue(const std::string& text, bool hexMode);

}  // namespace tw
