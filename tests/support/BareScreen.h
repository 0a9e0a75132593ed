#pragma once
// A bare emulated PC for tests that draw and read the screen without a host:
// each poll lets a millisecond of virtual time pass. Rows and columns are 1-based.
#include <string>

#include "platform/Pc.h"
#include "tui/Tui.h"

namespace tw::test {

struct BareScreen {
  VirtualClock clock;
  Pc pc{clock};
  Tui tui{pc};

  Cell At(int row, int col) const { return pc.video.At(row - 1, col - 1); }
  char Char(int row, int col) const { return static_cast<char>(At(row, col).ch); }
  int Attr(int row, int col) const { return At(row, col).attr; }
  std::string Text(int row, int col, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) s += Char(row, c);
    return s;
  }
};

}  // namespace tw::test
