// Fuzzes the TARNWICK.CFG reader: whatever the file holds, the settings it
// gives are in range, and writing them out and reading them back changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/Configuration.h"

namespace {

// Reports the broken property and stops, so libFuzzer keeps the input.
#define Check(ok) CheckAt((ok), #ok, __LINE__)
void CheckAt(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, line, what);
  std::abort();
}

void CheckInRange(const tw::Configuration& c) {
  for (int i = 0; i < 7; ++i) Check(c.colors[i] >= 0 && c.colors[i] <= 255);
  for (int pane = 1; pane <= 3; ++pane) {
    tw::PaneRange r = tw::PaneRangeOf(pane);
    Check(c.panes[pane].originRow >= r.minTop && c.panes[pane].originRow <= r.maxTop);
    Check(c.panes[pane].originColumn >= r.minLeft && c.panes[pane].originColumn <= r.maxLeft);
  }
}

bool Same(const tw::Configuration& a, const tw::Configuration& b) {
  for (int i = 0; i < 7; ++i)
    if (a.colors[i] != b.colors[i]) return false;
  for (int pane = 1; pane <= 3; ++pane)
    if (a.panes[pane].originRow != b.panes[pane].originRow ||
        a.panes[pane].originColumn != b.panes[pane].originColumn)
      return false;
  return a.hexMode == b.hexMode && a.TrueOn() == b.TrueOn() && a.EditOn() == b.EditOn();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tw::Configuration parsed = tw::ParseConfiguration(text);
  CheckInRange(parsed);

  std::string written = tw::FormatConfiguration(parsed);
  // Three lines of comma-separated integers, each ended by CR LF, a fourth
  // of one number when True Playback or Edit Patterns is on, and a fifth of
  // one number when Edit Patterns is.
  size_t lines = 0, commas = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    if (c == '\r') {
      Check(i + 1 < written.size() && written[i + 1] == '\n');
      ++lines;
    } else if (c == ',') {
      ++commas;
    } else {
      Check(c == '\n' || c == '-' || (c >= '0' && c <= '9'));
    }
  }
  Check(lines >= 3 && lines <= 5 && commas == 11);
  Check(written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0);

  tw::Configuration reread = tw::ParseConfiguration(written);
  Check(Same(parsed, reread));
  Check(tw::FormatConfiguration(reread) == written);
  return 0;
}
