#include "editors/InstrumentPane.h"

namespace tw {

void DrawInstrumentList(Tui&, const PaneOrigin&, const Song&) {}
void ShowInstrumentDetail(Tui&, const PaneOrigin&, const Song&, bool, int16_t, int16_t) {}

}  // namespace tw
