#include "app/MainLoopSteps.h"

namespace tw {

bool MenuKeyRequested(App&, std::string&) { return false; }
void MenuStep(App&) {}

}  // namespace tw
