/*
 * Encodes stereo frames through libsndfile, either straight to a path or through callbacks that
 * turn the library's reads, writes and seeks into calls on a DOS handle. An exception from Dos is
 * parked in handleFile_ by the callback and rethrown by Fail or Close once the library has
 * returned. Closing clears file_, after which a write throws and a second close does nothing.
 */
#include "host/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/Dos.h"

namespace tw {

namespace {

// libsndfile's virtual I/O over a DOS handle. Nothing may be thrown through
// the library: a failure is kept and the call reports it failed.
using HandleFile = SoundFileWriter::HandleFile;

HandleFile& File(void* user) { return *static_cast<HandleFile*>(user); }

sf_count_t VioLength(void* user) {
  HandleFile& f = File(user);
  try {
    return static_cast<sf_count_t>(f.dos->Length(f.handle));
  } catch (...) {
    if (!f.failure) f.failure = std::current_exception();
    return -1;
  }
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  HandleFile& f = File(user);
  // A failed length lookup gives a base of -1, which the next line turns into a failed seek. With
  // a length of 100, an offset of -10 from the end lands on 90.
  sf_count_t base = whence == SEEK_CUR ? f.position : whence == SEEK_END ? VioLength(user) : 0;
  if (base < 0 || base + offset < 0) return -1;
  f.position = base + offset;
  return f.position;
}

sf_count_t VioRead(void* data, sf_count_t count, void* user) {
  HandleFile& f = File(user);
  try {
    size_t n = f.dos->Read(f.handle, static_cast<uint64_t>(f.position), data, static_cast<size_t>(count));
    f.position += static_cast<sf_count_t>(n);
    return static_cast<sf_count_t>(n);
  } catch (...) {
    if (!f.failure) f.failure = std::current_exception();
    return 0;
  }
}

sf_count_t VioWrite(const void* data, sf_count_t count, void* user) {
  HandleFile& f = File(user);
  try {
    // The position moves only after Dos has returned, so a failed write leaves it where it was and
    // reports 0 bytes.
    f.dos->Write(f.handle, static_cast<uint64_t>(f.position), data, static_cast<size_t>(count));
    f.position += count;
    return count;
  } catch (...) {
    if (!f.failure) f.failure = std::current_exception();
    return 0;
  }
}

sf_count_t VioTell(void* user) { return File(user).position; }

}  // namespace

bool SoundFileWriter::IsFlacName(const std::string& path) {
  static const std::string kFlac = ".flac";
  if (path.size() < kFlac.size()) return false;
  // The size check above keeps the start of the tail inside the string. For "A.FLAC" the last five
  // characters, lowered, are compared with ".flac".
  return std::equal(kFlac.begin(), kFlac.end(), path.end() - static_cast<std::ptrdiff_t>(kFlac.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

SoundFileWriter::SoundFileWriter(const std::string& path, int rate) : path_(path), rate_(rate) { Open(rate, false); }

SoundFileWriter::SoundFileWriter(Dos& dos, int handle, const std::string& name, int rate)
    : path_(name), rate_(rate), handleFile_{&dos, handle, 0, {}} {
  Open(rate, true);
}

void SoundFileWriter::Open(int rate, bool onHandle) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = (IsFlacName(path_) ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  if (onHandle) {
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};  // copied by the library
    // The library keeps the address of handleFile_ and passes it to each callback, so it has to
    // live as long as file_ is open.
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &handleFile_);
  } else {
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
  }
  if (!file_) Fail();
  // Clip rather than wrap round on the way to 16 bits.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

void SoundFileWriter::Fail() {
  // The parked exception goes first because it holds the real cause. After a failed open file_ is
  // null, and sf_strerror then tells why the open failed.
  if (handleFile_.failure) std::rethrow_exception(handleFile_.failure);
  throw std::runtime_error(path_ + ": " + sf_strerror(file_));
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
  // A parked failure counts even when the library reports the full number of frames. Frames of a
  // failed call are not added to frames_.
  if (n != static_cast<sf_count_t>(frames) || handleFile_.failure) Fail();
  frames_ += n;
}

void SoundFileWriter::Write(const int16_t* stereo, size_t frames) {
  if (!file_) throw std::runtime_error(path_ + ": already closed");
  sf_count_t n = sf_writef_short(file_, stereo, static_cast<sf_count_t>(frames));
  if (n != static_cast<sf_count_t>(frames) || handleFile_.failure) Fail();
  frames_ += n;
}

void SoundFileWriter::Close() {
  if (!file_) return;
  SNDFILE* f = file_;
  // Cleared before the close, so that a throw below cannot lead the destructor to close the same
  // file twice.
  file_ = nullptr;
  // Closing still writes to the file, so a failure may show up only here. The DOS handle itself
  // stays open for its owner.
  if (sf_close(f) != 0 || handleFile_.failure) {
    if (handleFile_.failure) std::rethrow_exception(handleFile_.failure);
    throw std::runtime_error(path_ + ": could not finish the file");
  }
}

}  // namespace tw
