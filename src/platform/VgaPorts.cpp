/*
 * Emulates a few VGA registers as bytes behind I/O ports, with the index port choosing which
 * graphics register the data port reads or writes.
 */
#include "platform/VgaPorts.h"

namespace tw {

uint8_t VgaPorts::In8(uint16_t port) {
  switch (port) {
    case 0x3DA:
      status_ ^= 0x09;  // display enable / vertical retrace
      return status_;
    case 0x3CE:
      return index_;
    case 0x3CF:
      return index_ < graphics_.size() ? graphics_[index_] : 0xFF;
    default:
      return 0xFF;
  }
}

void VgaPorts::Out8(uint16_t port, uint8_t value) {
  if (port == 0x3CE) {
    // Indexes 9 to 15 survive the mask but have no register behind them.
    index_ = value & 0x0F;
  } else if (port == 0x3CF && index_ < graphics_.size()) {
    graphics_[index_] = value;
  }
}

}  // namespace tw
