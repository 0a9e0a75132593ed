#pragma once
// tarnwick --render OUT [--seconds N] [--true] MODULE: plays the module as
// "Entire Song" does, through the same emulated card, in virtual time, into a sound file
// (WAV, or FLAC when OUT ends in .flac). Needs no terminal and no audio device.
#include <iosfwd>
#include <string>

#include "platform/RenderRecorder.h"

namespace tw {

constexpr double kDefaultRenderSeconds = 600;
constexpr int kRenderRate = 48000;
constexpr int kTrueRenderRate = 44100;

// Renders what play plays until the song ends or maxSeconds have been
// written, showing a progress line on progress (nullptr for none). Returns the
// exit status: 0 on success, 1 with a message on standard error when the
// module cannot be read or the file cannot be written. truePlayback plays it
// as True Playback does.
int RenderModule(const std::string& out, const std::string& module, double maxSeconds, std::ostream* progress,
                 bool truePlayback, const OfflinePlayer& play);

}  // namespace tw
