#include "sound/GusDriver.h"

// Until the card emulation lands no card answers: every probe fails.
namespace tw {

bool GusDriver::GusProbe(uint16_t port) {
  basePort_ = port;
  return false;
}
void GusDriver::GusReset() {}
void GusDriver::GusVoiceFreqHz(int, uint16_t) {}
void GusDriver::GusVoiceFreq(int, uint16_t) {}
void GusDriver::GusVoicePan(int, int) {}
void GusDriver::GusVoiceVolume(int, uint16_t) {}
void GusDriver::GusVoiceStop(int) {}
void GusDriver::GusVoiceStart(int, int, uint32_t, uint32_t, uint32_t) {}
uint8_t GusDriver::GusPeek(uint32_t) { return 0; }
void GusDriver::GusPoke(uint32_t, uint8_t) {}
void GusDriver::GusWriteBlock(const uint8_t*, size_t, uint32_t, uint16_t) {}
uint16_t GusDriver::DetectCardPort() {
  for (uint16_t p = 0x210; p <= 0x270; p += 0x10)
    if (GusProbe(p)) return p;
  return 0;
}
int GusDriver::CardMemoryK() { return 0; }

}  // namespace tw
