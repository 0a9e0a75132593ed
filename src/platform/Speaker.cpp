/*
 * Turns port writes into speaker states and tells listeners, with the time, when what is heard
 * changes.
 */
#include "platform/Speaker.h"

namespace tw {

uint8_t Speaker::In8(uint16_t port) {
  if (port == 0x61) return port61_;
  return 0xFF;
}

void Speaker::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x43:
      // Access mode lobyte/hibyte for channel 2 restarts the byte order.
      if ((value >> 6) == 2) lowNext_ = true;
      break;
    case 0x42:
      if (lowNext_) {
        latchLow_ = value;
        lowNext_ = false;
      } else {
        // The divisor changes only once both bytes are in: A9h then 04h gives 1193, about 1000 Hz.
        divisor_ = static_cast<uint16_t>(latchLow_ | (value << 8));
        lowNext_ = true;
        Changed();
      }
      break;
    case 0x61:
      port61_ = value;
      Changed();
      break;
    default:
      break;
  }
}

SpeakerState Speaker::State() const {
  SpeakerState s;
  s.on = (port61_ & 3) == 3;
  // A divisor of 0 counts as 65536.
  s.frequency = 1193182.0 / (divisor_ == 0 ? 65536.0 : static_cast<double>(divisor_));
  return s;
}

void Speaker::Changed() {
  SpeakerState s = State();
  // A new divisor while the speaker is off is not reported; switching on later reports it, as
  // State works from the current divisor.
  if (s.on == last_.on && (!s.on || s.frequency == last_.frequency)) return;
  last_ = s;
  double t = now_ ? now_() : 0.0;
  listeners_.Call(t, s);
}

}  // namespace tw
