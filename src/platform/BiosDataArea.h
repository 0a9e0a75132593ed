#pragma once
// The 256 bytes at 0040:0000 that the program reads and writes directly.
#include <array>
#include <cstdint>

namespace tw {

namespace bios {
constexpr uint16_t kEquipment = 0x10;      // word; bits 4-5 = 10b: 80-column colour
constexpr uint16_t kKeyboardFlags = 0x17;  // bit 3 Alt, bit 2 Ctrl, bits 0-1 Shift
constexpr uint16_t kKeyboardFlags2 = 0x18;
constexpr uint16_t kBufferHead = 0x1A;     // word: offset of the next key to read
constexpr uint16_t kBufferTail = 0x1C;     // word: offset where the next key goes
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;      // one past the last word
constexpr uint16_t kColumns = 0x4A;        // word
constexpr uint16_t kCrtBase = 0x63;        // word
constexpr uint16_t kTickCount = 0x6C;      // dword
constexpr uint16_t kEgaInfo = 0x87;
}  // namespace bios

class BiosDataArea {
 public:
  BiosDataArea();
  uint8_t Byte(uint16_t offset) const { return bytes_[offset & 0xFF]; }
  void SetByte(uint16_t offset, uint8_t v) { bytes_[offset & 0xFF] = v; }
  uint16_t Word(uint16_t offset) const {
    return static_cast<uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
  }
  void SetWord(uint16_t offset, uint16_t v) {
    SetByte(offset, static_cast<uint8_t>(v));
    SetByte(offset + 1, static_cast<uint8_t>(v >> 8));
  }
  void SetTicks(uint32_t ticks);

 private:
  std::array<uint8_t, 256> bytes_{};
};

}  // namespace tw
