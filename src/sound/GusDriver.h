#pragma once
// The sound card driver: fixed sequences of port accesses at the card's base
// port. Operations do not check arguments or wait; callers keep to the limits.
#include <cstdint>
#include <string>

#include "platform/GusRegisters.h"
#include "platform/Pc.h"

namespace tw {

// How a started voice plays its sample: once to the end, or looping from the
// loop start back at the end (the voice control's loop bit).
enum class VoiceMode : uint8_t { kPlayOnce = 0, kLoop = gusvoice::kLoop };

class GusDriver {
 public:
  explicit GusDriver(Pc& pc) : pc_(pc) {}
  uint16_t BasePort() const { return basePort_; }

  bool GusProbe(uint16_t port);
  void GusReset();
  void GusVoiceFreqHz(int voice, uint16_t rate);
  void GusVoiceFreq(int voice, uint16_t value);
  void GusVoicePan(int voice, int pan);
  void GusVoiceVolume(int voice, uint16_t volume);
  void GusVoiceStop(int voice);
  void GusVoiceStart(int voice, VoiceMode mode, uint32_t start, uint32_t loopStart, uint32_t end);
  // Voices 14..32; the card's output rate is 617400 Hz divided by it.
  void GusActiveVoices(int voices);
  // Moves the voice's volume from where it is towards a bound (bits 11..4 of
  // the 12-bit level): up to high, or down to low, by rate (bits 5..0 steps
  // every 1, 8, 64 or 512 frames as bits 7..6 say), then holds there.
  void GusVoiceRamp(int voice, uint8_t low, uint8_t high, uint8_t rate, bool down);
  // Where the voice plays now: the card address in bits 28..9, its fraction
  // below; and whether it has stopped (at the end of a sample played once).
  uint32_t GusVoicePosition(int voice);
  bool GusVoiceStopped(int voice);
  uint8_t GusPeek(uint32_t address);
  void GusPoke(uint32_t address, uint8_t value);
  // Bits 8..15 of flipMask are XORed into every byte; an empty block only selects the bank.
  void GusWriteBlock(const uint8_t* data, size_t length, uint32_t address, uint16_t flipMask);

  // The first of 210h..270h where a card answers, or 0.
  uint16_t DetectCardPort();
  // 0, 256, 512, 768 or 1024; 0 without a card.
  int CardMemoryK();

 private:
  class Ports;
  Pc& pc_;
  uint16_t basePort_ = 0x220;
};

}  // namespace tw
