#pragma once
// The program's part of tarnwick --render: the module loaded into a working
// copy, its samples on the card and the song played as "Entire Song" plays it.
#include <string>

#include "platform/Pc.h"
#include "platform/RenderRecorder.h"

namespace tw {

// An OfflinePlayer (see platform/RenderRecorder.h).
void PlayModuleOffline(Pc& pc, RenderRecorder& recorder, const std::string& module,
                       const std::string& scratchDirectory, bool truePlayback);

}  // namespace tw
