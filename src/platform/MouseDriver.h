#pragma once
// The int 33h mouse driver over the host's pointer. Positions are in pixels of
// the text screen, 8 x 8 per cell. Functions 0-8 and 21h.
#include <array>
#include <cstdint>

#include "platform/HostEvents.h"

namespace tw {

struct MouseRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class MouseDriver {
 public:
  // Whether a driver is installed (the int 33h vector is not zero).
  bool Installed() const { return installed_; }
  void SetInstalled(bool installed) { installed_ = installed; }

  // int 33h with the registers as given; they are updated as the driver returns them.
  void Call(MouseRegisters& regs);

  // Host side.
  void Deliver(const MouseEvent& event);
  bool PointerShown() const { return showCounter_ >= 0; }
  int PointerRow() const { return y_ / 8 + 1; }  // 1-based cell
  int PointerCol() const { return x_ / 8 + 1; }
  uint16_t ButtonBits() const { return buttons_; }
  uint64_t Generation() const { return generation_; }

 private:
  struct Counts {
    uint16_t presses = 0, releases = 0;
    int16_t pressX = 0, pressY = 0, releaseX = 0, releaseY = 0;
  };
  void MoveTo(int x, int y);
  void Reset();

  bool installed_ = false;
  int x_ = 0, y_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 399;
  int showCounter_ = -1;
  uint16_t buttons_ = 0;
  std::array<Counts, 3> counts_{};  // left, right, middle
  uint64_t generation_ = 0;
};

}  // namespace tw
