#include "sound/SampleUpload.h"

namespace tw {

void UploadSamples(Tui&, GusDriver&, uint16_t cardPort, const Song&, const WorkingCopy&, SampleMap&) {
  if (cardPort == 0) return;
}

}  // namespace tw
