#include "sound/SongPlayer.h"

#include "tui/DialogBoxes.h"

namespace tw {

void PlaySong(Tui& tui, GusDriver&, uint16_t cardPort, Song&, const ViewState&, const Configuration&,
              const WorkingCopy&, const SampleMap&) {
  if (cardPort == 0) DialogBeep(tui.pc);
}

}  // namespace tw
