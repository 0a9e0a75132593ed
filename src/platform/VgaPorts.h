#pragma once
// The VGA registers the program touches: the CRT status port 3DAh, whose
// retrace bits toggle on every read so that synchronised writes finish, and the
// graphics controller at 3CEh/3CFh, whose bit-mask register reads back as on a VGA.
#include <array>
#include <cstdint>

#include "platform/IoBus.h"

namespace tw {

class VgaPorts final : public IoDevice {
 public:
  bool ClaimsPort(uint16_t port) const override { return port == 0x3DA || port == 0x3CE || port == 0x3CF; }
  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  uint8_t status_ = 0;
  uint8_t index_ = 0;
  std::array<uint8_t, 9> graphics_{0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
};

}  // namespace tw
