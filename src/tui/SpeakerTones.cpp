/*
 * Programs timer channel 2 for a square wave and gates it through port 61h, whose saved value ends
 * the tone.
 */
#include "tui/SpeakerTones.h"

#include <algorithm>
#include <cmath>

namespace tw {

uint8_t SpeakerOn(Pc& pc, uint16_t divisor) {
  pc.bus.Out8(0x43, 0xB6);
  pc.bus.Out8(0x42, static_cast<uint8_t>(divisor & 0xFF));
  pc.bus.Out8(0x42, static_cast<uint8_t>(divisor >> 8));
  uint8_t saved = pc.bus.In8(0x61);
  pc.bus.Out8(0x61, saved | 3);
  return saved;
}

void SpeakerRestore(Pc& pc, uint8_t saved61) { pc.bus.Out8(0x61, saved61); }

void PlayTone(Pc& pc, double hz, double ticks) {
  // 18 Hz would need 66288, so the clamp holds it at 65535.
  double d = std::clamp(std::round(1193182.0 / hz), 1.0, 65535.0);
  uint8_t saved = SpeakerOn(pc, static_cast<uint16_t>(d));
  pc.Delay(ticks / kTickHz);
  SpeakerRestore(pc, saved);
}

}  // namespace tw
