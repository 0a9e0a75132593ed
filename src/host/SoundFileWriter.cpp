/*
 * Writes interleaved stereo to a 16-bit file through one libsndfile handle, which the constructor
 * opens, both Write overloads append to and Close ends. A null handle means closed: Write then
 * throws and Close does nothing. Failures become std::runtime_error with the path in front, except
 * in the destructor.
 */
#include "host/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tw {

bool SoundFileWriter::IsFlacName(const std::string& path) {
  static const std::string kFlac = ".flac";
  // A shorter name would put the start of the comparison before its first character.
  if (path.size() < kFlac.size()) return false;
  return std::equal(kFlac.begin(), kFlac.end(), path.end() - static_cast<std::ptrdiff_t>(kFlac.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

SoundFileWriter::SoundFileWriter(const std::string& path, int rate) : path_(path), rate_(rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = (IsFlacName(path) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  // Clip rather than wrap round on the way to 16 bits.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() {
  try {
    Close();
  } catch (...) {
    // The destructor cannot report; Close() called directly does.
  }
}

void SoundFileWriter::Write(const float* stereo, size_t frames) {
  if (!file_) throw std::runtime_error(path_ + ": already closed");
  sf_count_t n = sf_writef_float(file_, stereo, static_cast<sf_count_t>(frames));
  // A short count is a failure; frames_ then leaves out the whole call, even what was written of
  // it.
  if (n != static_cast<sf_count_t>(frames)) throw std::runtime_error(path_ + ": " + sf_strerror(file_));
  frames_ += n;
}

void SoundFileWriter::Write(const int16_t* stereo, size_t frames) {
  if (!file_) throw std::runtime_error(path_ + ": already closed");
  sf_count_t n = sf_writef_short(file_, stereo, static_cast<sf_count_t>(frames));
  if (n != static_cast<sf_count_t>(frames)) throw std::runtime_error(path_ + ": " + sf_strerror(file_));
  frames_ += n;
}

void SoundFileWriter::Close() {
  if (!file_) return;
  SNDFILE* f = file_;
  // Cleared before the result is checked, so that the destructor's Close after a throw does not
  // close the handle twice.
  file_ = nullptr;
  if (sf_close(f) != 0) throw std::runtime_error(path_ + ": could not finish the file");
}

}  // namespace tw
