#include "editors/SampleAttributesDialog.h"

namespace tw {

void SampleAttributesDialog(Tui&, Song&, WorkingCopy&, bool, int16_t) {}

}  // namespace tw
