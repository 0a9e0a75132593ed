#include "settings/VersionScreen.h"

namespace tw {

void ShowVersionScreen(Tui&, GusDriver&, uint16_t) {}

}  // namespace tw
