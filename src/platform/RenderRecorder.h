#pragma once
// What the program tells a host that records what it plays (the offline
// render), and the program's part of such a render.
#include <functional>
#include <string>

namespace tw {

class Pc;

class RenderRecorder {
 public:
  virtual ~RenderRecorder() = default;
  // The song is loaded and the card reset: what plays from now on is kept.
  virtual void StartRecording(int songLength) = 0;
  // A sequence position starts playing.
  virtual void SetPosition(int position) = 0;
};

// Plays module (known to be readable) on pc as "Entire Song" does, its working
// copy in scratchDirectory, telling recorder; returns at the song's end, or
// lets the host's HostShutdown through when the time is up.
using OfflinePlayer = std::function<void(Pc& pc, RenderRecorder& recorder, const std::string& module,
                                         const std::string& scratchDirectory, bool truePlayback)>;

}  // namespace tw
