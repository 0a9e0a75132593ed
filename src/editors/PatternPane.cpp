#include "editors/PatternPane.h"

namespace tw {

void LoadPatternRows(const WorkingCopy&, int16_t, PatternRows&) {}
void DrawPatternRows(Tui&, const PatternRows&, const PaneOrigin&, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void DrawPatternNumber(Tui&, const PaneOrigin&, int16_t) {}

}  // namespace tw
