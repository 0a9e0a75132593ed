#pragma once
// Turns host key events into BIOS keyboard buffer words (scan code << 8 |
// character), as a PC keyboard and its BIOS handler would, and keeps the shift
// flags at 0040:0017. A full buffer drops the key and beeps. A host that
// reports Shift only with each key (a terminal) has it shown in the flags as
// that key is taken, as if held while it was struck.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/BiosDataArea.h"
#include "platform/HostEvents.h"

namespace tw {

// Scan codes of keys a PC's BIOS gives no word of their own: Shift with the
// grey arrows and Delete (a PC tells them only by its shift flags). This PC
// gives them these codes, with character 0; Ctrl+Insert and Ctrl+Delete give
// the enhanced keyboard's 0x92 and 0x93.
namespace scan {
constexpr uint8_t kShiftUp = 0xB8, kShiftDown = 0xB9, kShiftLeft = 0xBA, kShiftRight = 0xBB, kShiftDelete = 0xBC;
constexpr uint8_t kCtrlInsert = 0x92, kCtrlDelete = 0x93;
}  // namespace scan

class Keyboard {
 public:
  explicit Keyboard(BiosDataArea& bios) : bios_(bios) {}

  // The BIOS word for a key, or nothing when the PC has no such key.
  static std::optional<uint16_t> WordFor(const KeyEvent& key);
  // Code page 437 byte for a Unicode character, 0 when there is none.
  static uint8_t ToCp437(char32_t ch);

  void Press(const KeyEvent& key);
  // Puts a word into the ring buffer; false (and a beep) when it is full.
  bool Push(uint16_t word);
  // Puts a word at the front of the ring buffer, to be taken next; when the
  // buffer is full its newest key makes room. No beep.
  void PushFront(uint16_t word);
  // Takes the next word from the ring buffer.
  std::optional<uint16_t> Pop();
  bool HasKey() const;
  // Keys waiting in the ring buffer.
  size_t Count() const;
  // No room for another key.
  bool Full() const;

  void SetAltHeld(bool held);
  bool AltHeld() const;
  // Either Shift key, as the flags show it.
  bool ShiftHeld() const;

  void SetFullBufferBeep(std::function<void()> beep) { beep_ = std::move(beep); }

 private:
  static constexpr size_t kSlots = (bios::kBufferEnd - bios::kBufferStart) / 2;
  static constexpr uint8_t kShiftBits = 0x03, kLeftShift = 0x02;
  static size_t Slot(uint16_t offset);
  bool Push(uint16_t word, bool shifted);
  // The flags show Shift while a key struck with it is taken, and no longer
  // after it, unless the host holds Shift itself.
  void ShowShift(bool shifted);

  BiosDataArea& bios_;
  std::function<void()> beep_;
  std::array<bool, kSlots> shifted_{};  // per buffer word: struck with Shift
  bool shiftShown_ = false;
};

}  // namespace tw
