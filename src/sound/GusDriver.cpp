/*
 * Turns sound card operations into register writes and reads at basePort_. The card remembers the
 * selected register and voice between accesses, so each sequence selects first and transfers
 * afterwards, and the order of the steps matters. Ports supplies the small steps and is built
 * afresh in each operation from the current base port. Probing changes that base port and resets
 * the card, so detection belongs before voices are set up.
 */
#include "sound/GusDriver.h"

#include <algorithm>

#include "platform/GusRegisters.h"

namespace tw {

namespace {

// Reading this fixed port a few times gives the card a moment between writes.
constexpr uint16_t kDelayPort = 0x300;

constexpr uint16_t kProbePorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};

// A voice address is split over two registers: bits 7 and up go to the high one, bits 0 to 6 to
// the top of the low one. Address 12345h gives 0246h and 8A00h.
uint16_t AddressHigh(uint32_t a) { return static_cast<uint16_t>((a >> 7) & 0xFFFF); }
uint16_t AddressLow(uint32_t a) { return static_cast<uint16_t>(((a & 0xFFFF) << 9) & 0xFFFF); }

}  // namespace

// The small steps every operation is made of.
class GusDriver::Ports {
 public:
  Ports(Pc& pc, uint16_t base) : bus_(pc.bus), base_(base) {}
  void Out(uint16_t offset, uint8_t v) { bus_.Out8(static_cast<uint16_t>(base_ + offset), v); }
  uint8_t In(uint16_t offset) { return bus_.In8(static_cast<uint16_t>(base_ + offset)); }
  void Reg8(uint8_t r, uint8_t v) {
    Out(gusport::kRegisterSelect, r);
    Out(gusport::kData8, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    Out(gusport::kRegisterSelect, r);
    bus_.Out16(static_cast<uint16_t>(base_ + gusport::kData16), v);
  }
  uint16_t Read16(uint8_t r) {
    Out(gusport::kRegisterSelect, r);
    return bus_.In16(static_cast<uint16_t>(base_ + gusport::kData16));
  }
  void Voice(int voice) { Out(gusport::kVoiceSelect, static_cast<uint8_t>(voice)); }
  void SettleDelay() {
    for (int i = 0; i < 7; ++i) bus_.In8(kDelayPort);
  }
  // The first write reaches the register selected before the call. After another poke that is
  // kDramHigh, which is set again here before the data byte goes out.
  void PokeByte(uint32_t address, uint8_t value) {
    Out(gusport::kData8, 0x01);  // lands in whichever register was selected last
    Reg16(gusreg::kDramLow, static_cast<uint16_t>(address & 0xFFFF));
    Reg8(gusreg::kDramHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
    Out(gusport::kDramData, value);
  }
  uint8_t PeekByte(uint32_t address) {
    Reg16(gusreg::kDramLow, static_cast<uint16_t>(address & 0xFFFF));
    Reg8(gusreg::kDramHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
    return In(gusport::kDramData);
  }

 private:
  IoBus& bus_;
  uint16_t base_;
};

// Stores the port even when no card answers, overwrites the bytes at 0 and 10000h, and leaves the
// card in reset.
bool GusDriver::GusProbe(uint16_t port) {
  basePort_ = port;
  Ports p(pc_, basePort_);
  p.Reg8(gusreg::kReset, 0x00);
  p.SettleDelay();
  p.SettleDelay();
  p.Reg8(gusreg::kReset, gusreset::kRun);
  p.PokeByte(0x00000, 0xAA);
  // A different value 64K higher would replace the AAh if the bank selection had no effect, and it
  // keeps AAh from being the last byte sent before the read.
  p.PokeByte(0x10000, 0x55);
  uint8_t v = p.PeekByte(0x00000);
  p.PokeByte(0x00000, 0x00);
  p.Reg8(gusreg::kReset, 0x00);
  return v == 0xAA;
}

// The card must leave reset before the output is enabled and the voices are set. DFh selects 32
// voices, so a caller wanting another number calls GusActiveVoices afterwards.
void GusDriver::GusReset() {
  Ports p(pc_, basePort_);
  p.Reg8(gusreg::kReset, gusreset::kRun);
  p.SettleDelay();
  p.Reg8(gusreg::kReset, gusreset::kRun | gusreset::kDacEnable | gusreset::kIrqEnable);
  p.Reg8(gusreg::kActiveVoices, 0xDF);
  for (int v = 0; v < 32; ++v) {
    p.Voice(v);
    p.Reg8(gusreg::kControl, gusvoice::kStopped | gusvoice::kStop);
  }
}

// Whole division drops the remainder: 8363 gives 440, and a rate below 19 gives 0.
void GusDriver::GusVoiceFreqHz(int voice, uint16_t rate) { GusVoiceFreq(voice, static_cast<uint16_t>(rate / 19)); }

void GusDriver::GusVoiceFreq(int voice, uint16_t value) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Reg16(gusreg::kFrequency, value);
}

void GusDriver::GusVoicePan(int voice, int pan) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Reg8(gusreg::kPan, static_cast<uint8_t>(pan & 0xFF));
}

void GusDriver::GusVoiceVolume(int voice, uint16_t volume) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Reg16(gusreg::kVolume, volume);
}

// Reads the control register back so that the other bits, such as looping, survive. It is written
// again after a delay because a running voice updates this register itself.
void GusDriver::GusVoiceStop(int voice) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Out(gusport::kRegisterSelect, gusreg::kRead + gusreg::kControl);
  uint8_t c = p.In(gusport::kData8);
  c = static_cast<uint8_t>((c & ~gusvoice::kIrqEnable) | gusvoice::kStopped | gusvoice::kStop);
  p.Reg8(gusreg::kControl, c);
  p.SettleDelay();
  p.Reg8(gusreg::kControl, c);
}

// The voice begins at start, while loopStart is where a looping voice returns from end. Control is
// written last: the mode has no stop bits, so that write sets the voice going, and the addresses
// must be in place by then.
void GusDriver::GusVoiceStart(int voice, VoiceMode mode, uint32_t start, uint32_t loopStart, uint32_t end) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Reg16(gusreg::kCurrentHigh, AddressHigh(start));
  p.Reg16(gusreg::kCurrentLow, AddressLow(start));
  p.Reg16(gusreg::kStartHigh, AddressHigh(loopStart));
  p.Reg16(gusreg::kStartLow, AddressLow(loopStart));
  p.Reg16(gusreg::kEndHigh, AddressHigh(end));
  p.Reg16(gusreg::kEndLow, AddressLow(end));
  p.Reg8(gusreg::kControl, static_cast<uint8_t>(mode));
}

// The register takes the count less one in its low five bits: 14 voices give CDh and 32 give DFh.
void GusDriver::GusActiveVoices(int voices) {
  Ports p(pc_, basePort_);
  p.Reg8(gusreg::kActiveVoices, static_cast<uint8_t>(0xC0 | ((voices - 1) & 0x1F)));
}

// low and high are the lower and upper bounds in both directions; down changes just the control
// bit.
void GusDriver::GusVoiceRamp(int voice, uint8_t low, uint8_t high, uint8_t rate, bool down) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Reg8(gusreg::kRampRate, rate);
  p.Reg8(gusreg::kRampStart, low);
  p.Reg8(gusreg::kRampEnd, high);
  // Both stop bits clear: the ramp runs from now.
  p.Reg8(gusreg::kRampControl, down ? gusvoice::kBackwards : 0x00);
}

// Joins the two halves that AddressHigh and AddressLow split: 0246h and 8A00h make 02468A00h, and
// a shift right by 9 gives 12345h again.
uint32_t GusDriver::GusVoicePosition(int voice) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  const uint32_t high = p.Read16(gusreg::kRead + gusreg::kCurrentHigh);
  const uint32_t low = p.Read16(gusreg::kRead + gusreg::kCurrentLow);
  return ((high & 0x1FFF) << 16) | low;
}

bool GusDriver::GusVoiceStopped(int voice) {
  Ports p(pc_, basePort_);
  p.Voice(voice);
  p.Out(gusport::kRegisterSelect, gusreg::kRead + gusreg::kControl);
  return (p.In(gusport::kData8) & gusvoice::kStopped) != 0;
}

uint8_t GusDriver::GusPeek(uint32_t address) {
  Ports p(pc_, basePort_);
  return p.PeekByte(address);
}

void GusDriver::GusPoke(uint32_t address, uint8_t value) {
  Ports p(pc_, basePort_);
  p.PokeByte(address, value);
}

void GusDriver::GusWriteBlock(const uint8_t* data, size_t length, uint32_t address, uint16_t flipMask) {
  Ports p(pc_, basePort_);
  // A mask of 8000h gives 80h, which flips the top bit of every byte and so converts between
  // signed and unsigned samples.
  const uint8_t flip = static_cast<uint8_t>(flipMask >> 8);
  p.Out(gusport::kData8, 0x01);  // lands in whichever register was selected last
  p.Reg8(gusreg::kDramHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
  // Bank by bank, each byte is the copy loop's step: address low word, then the byte.
  uint32_t a = address;
  size_t done = 0;
  while (done < length) {
    // A run stops at the 64K bank's end, since the loop sends just the low address word. For 30h
    // bytes at 1FFF0h the first run is 10h; then bank 2 is selected and 20h follow.
    const size_t n = std::min<size_t>(length - done, 0x10000 - (a & 0xFFFF));
    pc_.bus.OutCopyLoop({static_cast<uint16_t>(basePort_ + gusport::kRegisterSelect), gusreg::kDramLow,
                         static_cast<uint16_t>(basePort_ + gusport::kData16), static_cast<uint16_t>(a & 0xFFFF),
                         static_cast<uint16_t>(basePort_ + gusport::kDramData), data + done, n, flip});
    done += n;
    a += static_cast<uint32_t>(n);
    if ((a & 0xFFFF) == 0) p.Reg8(gusreg::kDramHigh, static_cast<uint8_t>((a >> 16) & 0xFF));
  }
}

// On success basePort_ is left at the card's port; without a card it stays at the last one tried,
// 270h.
uint16_t GusDriver::DetectCardPort() {
  for (uint16_t port : kProbePorts)
    if (GusProbe(port)) return port;
  return 0;
}

// Resets the card through the probe and overwrites the last byte of each 256K block it finds. With
// 512K the test fails at BFFFFh, top is C0000h and the result is 512; if all four blocks answer,
// top ends at 140000h and gives 1024.
int GusDriver::CardMemoryK() {
  if (DetectCardPort() == 0) return 0;
  Ports p(pc_, basePort_);
  p.Out(gusport::kData8, 0x01);  // register 4Ch is still selected: out of reset, output off
  uint32_t top = 0x40000;
  for (; top <= 0x100000; top += 0x40000) {
    GusPoke(top - 1, 0xAA);
    if (GusPeek(top - 1) != 0xAA) break;
  }
  return static_cast<int>((top - 0x40000) / 1024);
}

}  // namespace tw
