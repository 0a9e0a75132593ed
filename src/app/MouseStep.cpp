#include "app/MainLoopSteps.h"

namespace tw {

bool MouseStep(App&) { return false; }

}  // namespace tw
