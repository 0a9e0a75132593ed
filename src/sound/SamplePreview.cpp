#include "sound/SamplePreview.h"

#include "tui/DialogBoxes.h"

namespace tw {

void PreviewSample(Pc& pc, GusDriver&, uint16_t cardPort, const Song&, const SampleMap&, int16_t) {
  if (cardPort == 0) DialogBeep(pc);
}

}  // namespace tw
