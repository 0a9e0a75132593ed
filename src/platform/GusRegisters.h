#pragma once
// How a program talks to the UltraSound card: the ports at its base port, the
// synthesizer's register numbers and the bits of the registers that hold
// flags, and how the card mixes its voices. The card (UltrasoundCard), the
// driver (sound/GusDriver), the players and the tests that program the card
// by hand share these names.
#include <cmath>
#include <cstdint>

namespace tw {

// Ports, as offsets from the card's base port.
namespace gusport {
constexpr uint16_t kMixControl = 0x000;
constexpr uint16_t kIrqStatus = 0x006;
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kData16 = 0x104;  // a word, or the low byte of one (kept until the high byte comes)
constexpr uint16_t kData8 = 0x105;   // an 8-bit register's byte, or a word's high byte
constexpr uint16_t kDramData = 0x107;
}  // namespace gusport

// Register numbers as written to base + 103h.
namespace gusreg {
constexpr uint8_t kControl = 0x00, kFrequency = 0x01, kStartHigh = 0x02, kStartLow = 0x03, kEndHigh = 0x04,
                  kEndLow = 0x05, kRampRate = 0x06, kRampStart = 0x07, kRampEnd = 0x08, kVolume = 0x09,
                  kCurrentHigh = 0x0A, kCurrentLow = 0x0B, kPan = 0x0C, kRampControl = 0x0D,
                  kActiveVoices = 0x0E, kIrqSource = 0x0F;
constexpr uint8_t kDmaAddress = 0x42, kDramLow = 0x43, kDramHigh = 0x44, kReset = 0x4C;
constexpr uint8_t kRead = 0x80;  // reads of the voice registers are 80h + the write number
}  // namespace gusreg

// Voice control bits (register 00h, read back as 80h); the ramp control
// (0Dh) has the same bits.
namespace gusvoice {
constexpr uint8_t kStopped = 0x01;
constexpr uint8_t kStop = 0x02;
constexpr uint8_t kSixteenBit = 0x04;
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidirectional = 0x10;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kBackwards = 0x40;
constexpr uint8_t kIrqPending = 0x80;
}  // namespace gusvoice

// Reset register (4Ch) bits.
namespace gusreset {
constexpr uint8_t kRun = 0x01;
constexpr uint8_t kDacEnable = 0x02;
constexpr uint8_t kIrqEnable = 0x04;
}  // namespace gusreset

// How the voices are mixed to the line output.
namespace gusmix {
// Headroom of the mix: four voices at full volume in a wide stereo picture,
// two at pan 3 and two at its mirror 12, add up to 0.994 of full scale on
// either side; four at the centre at the default player's loudest (volume
// 63) to 0.93. Voices further out on one side, or more of them, saturate.
constexpr double kMixScale = 0.39;
// Constant-power pan in sixteen positions: 0 hard left, 15 hard right, 7 and
// 8 both the centre, and seven equal steps of angle out to either side, so
// that p and 15 - p are each other's mirror image. The angle runs from 0
// (left) to pi/2 (right): the left gain is its cosine, the right its sine.
constexpr double PanAngle(int pan) { return (pan <= 7 ? pan : pan - 1) / 14.0 * (M_PI / 2); }
}  // namespace gusmix

}  // namespace tw
