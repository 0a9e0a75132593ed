#pragma once
// Tones on the PC speaker through timer channel 2 and port 61h.
#include <cstdint>

#include "platform/Pc.h"

namespace tw {

// Starts a square wave of 1193182 / divisor Hz; returns port 61h as it was.
uint8_t SpeakerOn(Pc& pc, uint16_t divisor);
// Puts port 61h back as it was before the tone.
void SpeakerRestore(Pc& pc, uint8_t saved61);
// A tone of the given frequency for the given number of BIOS clock ticks.
void PlayTone(Pc& pc, double hz, double ticks);

}  // namespace tw
