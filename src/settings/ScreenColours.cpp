#include "settings/ScreenColours.h"

namespace tw {

bool ScreenColoursDialog(Tui&, ColorScheme&) { return false; }

}  // namespace tw
