#pragma once
// The version screen shown on a first start.
#include <cstdint>
#include <functional>

#include "tui/Tui.h"

namespace tw {

// The card as the version screen tells of it. The sound driver answers; the
// screen asks when it draws the card's line and silences the card as it closes.
struct VersionScreenCard {
  struct Facts {
    uint16_t port = 0;
    int memoryK = 0;
  };
  bool present = false;
  std::function<Facts()> detect;
  std::function<void()> silence;
};

// The card's line without a card: the PC has no audio device to play through.
inline constexpr const char* kNoSoundDevice = "No sound device: playing only beeps";

void ShowVersionScreen(Tui& tui, const VersionScreenCard& card);

}  // namespace tw
