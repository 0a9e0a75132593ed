#pragma once
// The version screen shown on a first start.
#include <cstdint>

#include "sound/GusDriver.h"
#include "tui/Tui.h"

namespace tw {

void ShowVersionScreen(Tui& tui, GusDriver& gus, uint16_t cardPort);

}  // namespace tw
