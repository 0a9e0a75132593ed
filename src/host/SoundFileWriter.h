#pragma once
// Writes 16-bit stereo sound files with libsndfile: WAV, or FLAC when the name
// ends in ".flac" (in any case), to a path or through an open DOS handle.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

struct sf_private_tag;

namespace tw {

class Dos;

class SoundFileWriter {
 public:
  // Creates (or replaces) the file; throws std::runtime_error with the reason.
  SoundFileWriter(const std::string& path, int rate);
  // Writes into the empty file open under handle (a ReplacementFile's, say),
  // in the format name calls for. A failing read or write of the handle is
  // thrown as Dos raised it (RuntimeError with its number).
  SoundFileWriter(Dos& dos, int handle, const std::string& name, int rate);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  static bool IsFlacName(const std::string& path);

  // The file behind a DOS handle, as libsndfile reads, writes and seeks it.
  struct HandleFile {
    Dos* dos = nullptr;
    int handle = -1;
    int64_t position = 0;
    std::exception_ptr failure;  // the first failure, thrown once libsndfile gives up
  };

  // Interleaved left/right floats; values beyond -1..1 are clipped.
  void Write(const float* stereo, size_t frames);
  // Interleaved left/right 16-bit samples, written as they are.
  void Write(const int16_t* stereo, size_t frames);
  // Finishes the file; throws when that fails. Called by the destructor too.
  void Close();
  int64_t FramesWritten() const { return frames_; }
  int Rate() const { return rate_; }

 private:
  void Open(int rate, bool onHandle);
  [[noreturn]] void Fail();

  std::string path_;
  int rate_;
  HandleFile handleFile_;
  sf_private_tag* file_ = nullptr;
  int64_t frames_ = 0;
};

}  // namespace tw
