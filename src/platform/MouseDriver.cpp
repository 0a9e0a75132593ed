/*
 * Keeps one pointer state between two sides: the host feeds events in through Deliver, and the
 * program reads or sets the state through Call. Both do nothing until a driver is installed. New
 * positions from either side go through MoveTo, which holds them inside the current ranges. Press,
 * release and wheel counts build up in Deliver until a call reads them or a reset clears them.
 */
#include "platform/MouseDriver.h"

#include <algorithm>

namespace tw {

// Leaves buttons_ alone: it follows the host's press and release events, so a button held across a
// reset still reads as down.
void MouseDriver::Reset() {
  x_ = 320;
  y_ = 200;
  minX_ = 0;
  maxX_ = 639;
  minY_ = 0;
  maxY_ = 399;
  showCounter_ = -1;
  counts_ = {};
  wheel_ = 0;
  ++generation_;
}

void MouseDriver::MoveTo(int x, int y) {
  x_ = std::clamp(x, minX_, maxX_);
  y_ = std::clamp(y, minY_, maxY_);
  ++generation_;
}

void MouseDriver::Call(MouseRegisters& r) {
  if (!installed_) return;
  switch (r.ax) {
    case 0x00:  // reset and status
      Reset();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x21:  // software reset
      Reset();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x01:
      // Stops at 0, so extra shows are not saved up, but hides are: two hides from 0 give -2, and
      // two shows are then needed.
      if (showCounter_ < 0) ++showCounter_;
      ++generation_;
      break;
    case 0x02:
      --showCounter_;
      ++generation_;
      break;
    case 0x03:
      // The casts keep the sign within BH: wheel_ -2 with the left button down gives BX = 0xFE01.
      r.bx = static_cast<uint16_t>((static_cast<uint8_t>(static_cast<int8_t>(wheel_)) << 8) | buttons_);
      wheel_ = 0;
      r.cx = static_cast<uint16_t>(x_);
      r.dx = static_cast<uint16_t>(y_);
      break;
    case 0x04:
      MoveTo(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      break;
    case 0x05:    // press information
    case 0x06: {  // release information
      bool presses = r.ax == 0x05;
      uint16_t b = r.bx > 2 ? 0 : r.bx;
      Counts& c = counts_[b];
      r.ax = buttons_;
      if (presses) {
        r.bx = c.presses;
        r.cx = static_cast<uint16_t>(c.pressX);
        r.dx = static_cast<uint16_t>(c.pressY);
        c.presses = 0;
      } else {
        r.bx = c.releases;
        r.cx = static_cast<uint16_t>(c.releaseX);
        r.dx = static_cast<uint16_t>(c.releaseY);
        c.releases = 0;
      }
      break;
    }
    case 0x07: {
      int lo = static_cast<int16_t>(r.cx), hi = static_cast<int16_t>(r.dx);
      // MoveTo's std::clamp needs min <= max, so 600..100 is taken as 100..600.
      if (lo > hi) std::swap(lo, hi);
      minX_ = std::clamp(lo, 0, 639);
      maxX_ = std::clamp(hi, 0, 639);
      MoveTo(x_, y_);
      break;
    }
    case 0x08: {
      int lo = static_cast<int16_t>(r.cx), hi = static_cast<int16_t>(r.dx);
      if (lo > hi) std::swap(lo, hi);
      minY_ = std::clamp(lo, 0, 399);
      maxY_ = std::clamp(hi, 0, 399);
      MoveTo(x_, y_);
      break;
    }
    default:
      break;
  }
}

void MouseDriver::Deliver(const MouseEvent& e) {
  if (!installed_) return;
  // Host cells count from 1: column 11 becomes x = 80, the cell's left edge.
  MoveTo((e.col - 1) * 8, (e.row - 1) * 8);
  if (e.action == MouseAction::Wheel) {
    // The inner clamp bounds a single event before the addition, so the sum cannot overflow.
    wheel_ = std::clamp(wheel_ + std::clamp(e.wheel, -kMaxWheelSteps, kMaxWheelSteps), -kMaxWheelSteps, kMaxWheelSteps);
    return;
  }
  if (e.button == MouseButton::None) return;
  const auto index = static_cast<size_t>(e.button);
  uint16_t bit = static_cast<uint16_t>(e.button == MouseButton::Left ? 1 : e.button == MouseButton::Right ? 2 : 4);
  Counts& c = counts_[index];
  if (e.action == MouseAction::Press) {
    // A repeated press of a button already down is not counted and keeps the first position.
    if (!(buttons_ & bit)) {
      buttons_ |= bit;
      ++c.presses;
      c.pressX = static_cast<int16_t>(x_);
      c.pressY = static_cast<int16_t>(y_);
    }
  } else if (e.action == MouseAction::Release) {
    if (buttons_ & bit) {
      buttons_ &= static_cast<uint16_t>(~bit);
      ++c.releases;
      c.releaseX = static_cast<int16_t>(x_);
      c.releaseY = static_cast<int16_t>(y_);
    }
  }
  ++generation_;
}

}  // namespace tw
