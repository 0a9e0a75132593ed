#pragma once
// The int 33h mouse driver over the host's pointer. Positions are in pixels of
// the text screen, 8 x 8 per cell. Functions 0-8 and 21h.
//
// The wheel: function 3 (status) also returns in BH the steps the wheel
// turned since the last function 3, as a signed byte: negative away from the
// user (up), positive towards (down); the call clears the count. Steps beyond
// a byte's range (kMaxWheelSteps either way) are not kept. BL keeps the
// buttons alone, so a program that knows nothing of the wheel and looks at
// BX's button bits reads what it always did. A reset (functions 0 and 21h)
// clears the count.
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
  int WheelSteps() const { return wheel_; }  // not yet read by function 3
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
  int wheel_ = 0;  // steps since the last status call, within +-kMaxWheelSteps
  std::array<Counts, 3> counts_{};  // left, right, middle
  uint64_t generation_ = 0;
};

}  // namespace tw
