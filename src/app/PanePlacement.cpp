#include "app/PanePlacement.h"

namespace tw {

void DragPane(App&, int, int, int) {}
void KeyboardPlacement(App&) {}

}  // namespace tw
