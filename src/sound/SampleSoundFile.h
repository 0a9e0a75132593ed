#pragma once
// Sound files as module samples: any file libsndfile reads becomes signed
// 8-bit mono data at the rate the card plays C-2, with the loop of its
// instrument chunk; a sample is written back as 8-bit mono at that rate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dos.h"

namespace tw {

// The rate at which the card plays a sample for the note C-2, as a whole
// number of Hz so that a written sample reads back without resampling.
int CardC2Rate();

// The format keeps lengths in 16-bit words.
constexpr size_t kLargestSampleBytes = 2 * 65535;

struct SampleSound {
  std::vector<uint8_t> data;  // signed 8-bit, an even number of bytes
  bool hasLoop = false;
  size_t loopStart = 0;       // in bytes, even
  size_t loopLength = 0;      // in bytes, even
  bool cut = false;           // the file held more than the format keeps
};

// Reads a sound file through DOS. A file that is not one raises error 75
// ("Path/File access error"); DOS errors keep their own numbers.
SampleSound ReadSampleSound(Dos& dos, const std::string& path);

enum class SoundFileKind { kWav, kAiff, kFlac };
// By the name's extension: ".FLAC" and ".AIF"/".AIFF" (any case), else WAV.
SoundFileKind SoundFileKindFor(const std::string& path);

// The bytes of a sound file holding the sample (data signed 8-bit; loop in
// bytes, none when loopLength is 0). The loop goes into WAV's sampler chunk;
// libsndfile writes no loop into AIFF or FLAC, so those files carry none.
std::vector<uint8_t> EncodeSampleSound(const std::vector<uint8_t>& data, size_t loopStart, size_t loopLength,
                                       SoundFileKind kind);

}  // namespace tw
