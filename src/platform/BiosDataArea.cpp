/*
 * Fills the emulated BIOS memory with its starting values and stores the tick count.
 */
#include "platform/BiosDataArea.h"

namespace tw {

BiosDataArea::BiosDataArea() {
  SetWord(bios::kEquipment, 0x0020);  // 80 x 25 colour adapter
  // Head equal to tail means no key is waiting.
  SetWord(bios::kBufferHead, bios::kBufferStart);
  SetWord(bios::kBufferTail, bios::kBufferStart);
  SetWord(bios::kColumns, 80);
  SetWord(bios::kCrtBase, 0x3D4);
  SetByte(bios::kEgaInfo, 0x60);  // an EGA/VGA BIOS is present
}

void BiosDataArea::SetTicks(uint32_t ticks) {
  // Low word first: 12345h stores 2345h, then 1.
  SetWord(bios::kTickCount, static_cast<uint16_t>(ticks));
  SetWord(bios::kTickCount + 2, static_cast<uint16_t>(ticks >> 16));
}

}  // namespace tw
