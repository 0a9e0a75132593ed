#pragma once
// tarnwick --render OUT [--seconds N] [--true] MODULE: plays the module as
// "Entire Song" does, through the same emulated card, in virtual time, into a sound file
// (WAV, or FLAC when OUT ends in .flac). Needs no terminal and no audio device.
#include <iosfwd>
#include <string>

#include "platform/RenderRecorder.h"

namespace tw {

// A render without a limit of its own plays until the song ends: at its last
// position, at an F00, or where it would come back to a row it has played.
// Pattern loops inside pattern loops can make a song that takes days to get
// there; such a render stops after kLongestRenderSeconds and says so.
constexpr double kWholeSong = 0;
constexpr double kLongestRenderSeconds = 4 * 60 * 60;
constexpr int kRenderRate = 48000;
constexpr int kTrueRenderRate = 44100;

// Renders what play plays until the song ends or maxSeconds (kWholeSong: no
// limit but longestSeconds, and a word when that is reached) have been written, showing a progress line on progress (nullptr for none). Returns the
// exit status: 0 on success, 1 with a message on standard error when the
// module cannot be read or the file cannot be written. truePlayback plays it
// as True Playback does.
int RenderModule(const std::string& out, const std::string& module, double maxSeconds, std::ostream* progress,
                 bool truePlayback, const OfflinePlayer& play, double longestSeconds = kLongestRenderSeconds);

}  // namespace tw
