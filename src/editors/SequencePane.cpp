#include "editors/SequencePane.h"

namespace tw {

void DrawSequenceFrame(Tui&, const PaneOrigin&) {}
void DrawSequenceEntries(Tui&, const PaneOrigin&, const Song&, int16_t) {}

}  // namespace tw
