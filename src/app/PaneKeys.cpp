#include "app/MainLoopSteps.h"

namespace tw {

// Pane navigation comes with the panes.
void KeyStep(App&, const std::string&) {}

}  // namespace tw
