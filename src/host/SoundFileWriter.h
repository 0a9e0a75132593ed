#pragma once
// Writes 16-bit stereo sound files with libsndfile: WAV, or FLAC when the name
// ends in ".flac" (in any case).
#include <cstddef>
#include <cstdint>
#include <string>

struct sf_private_tag;

namespace tw {

class SoundFileWriter {
 public:
  // Creates (or replaces) the file; throws std::runtime_error with the reason.
  SoundFileWriter(const std::string& path, int rate);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  static bool IsFlacName(const std::string& path);

  // Interleaved left/right floats; values beyond -1..1 are clipped.
  void Write(const float* stereo, size_t frames);
  // Interleaved left/right 16-bit samples, written as they are.
  void Write(const int16_t* stereo, size_t frames);
  // Finishes the file; throws when that fails. Called by the destructor too.
  void Close();
  int64_t FramesWritten() const { return frames_; }
  int Rate() const { return rate_; }

 private:
  std::string path_;
  int rate_;
  sf_private_tag* file_ = nullptr;
  int64_t frames_ = 0;
};

}  // namespace tw
