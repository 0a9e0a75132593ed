#pragma once
// Sound files as module samples: any file libsndfile reads becomes signed
// 8-bit mono data at the rate the player in use plays C-2, with the loop of
// its instrument chunk; a sample is written back as 8-bit mono at that rate.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dos.h"
#include "platform/RuntimeError.h"

namespace tw {

// The rate at which the card plays a sample for the note C-2, as a whole
// number of Hz so that a written sample reads back without resampling.
int CardC2Rate();
// The rate at which the PAL Amiga, and so True Playback, plays C-2 (period
// 428 at the PAL clock): 8287 Hz, a whole number for the same reason.
int PalC2Rate();

// The format keeps lengths in 16-bit words.
constexpr size_t kLargestSampleBytes = 2 * 65535;

struct SampleSound {
  std::vector<uint8_t> data;  // signed 8-bit, an even number of bytes
  bool hasLoop = false;
  size_t loopStart = 0;       // in bytes, even
  size_t loopLength = 0;      // in bytes, even
  bool cut = false;           // the file held more than the format keeps
};

// A file libsndfile cannot read as sound: error 75 ("Path/File access error")
// to the error box, told apart so that the command can say what it is.
class NotASoundFile : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// Reads a sound file through DOS, resampled to rate (Hz) unless it has that
// rate already. A file that is not one raises NotASoundFile; DOS errors keep
// their own numbers.
SampleSound ReadSampleSound(Dos& dos, const std::string& path, int rate = CardC2Rate());

// The file dialog's wildcards for every kind of sound file Load Sample reads.
extern const char* const kSoundFilePatterns;

enum class SoundFileKind { kWav, kAiff, kFlac };
// By the name's extension (any case): ".WAV", ".AIF"/".AIFF", ".FLAC", and
// WAV for a name without one; none for any other extension (nothing is
// written under a name that says it is another kind of file).
std::optional<SoundFileKind> SoundFileKindFor(const std::string& path);

// The bytes of a sound file holding the sample (data signed 8-bit; loop in
// bytes, none when loopLength is 0). The loop goes into WAV's sampler chunk;
// libsndfile writes no loop into AIFF or FLAC, so those files carry none.
// The file says it plays at rate (Hz).
std::vector<uint8_t> EncodeSampleSound(const std::vector<uint8_t>& data, size_t loopStart, size_t loopLength,
                                       SoundFileKind kind, int rate = CardC2Rate());

}  // namespace tw
