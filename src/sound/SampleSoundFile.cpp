/*
 * Turns sound files into signed 8-bit mono sample data and back, with libsndfile handling the
 * formats and soxr the change of rate. Reading runs on callbacks over a DOS handle: the channels
 * are mixed, then the data is resampled, cut to the largest size, brought to 8 bits and given its
 * loop. Writing runs on a second set of callbacks over a growing buffer, whose bytes go back to
 * the caller. In both directions the stream must outlive the libsndfile handle that calls back
 * into it.
 */
#include "sound/SampleSoundFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <random>

#include "platform/DosFile.h"
#include "platform/RuntimeError.h"
#include "platform/UltrasoundCard.h"
#include "model/NoteTable.h"
#include "sound/AmigaPeriods.h"

namespace tw {

namespace {

constexpr int kDriverVoices = 32;  // the driver runs the card with all 32 voices active
constexpr uint16_t kC2Period = 428;
constexpr ErrorNumber kNotASoundFile = ErrorNumber::kPathFileAccessError;
constexpr sf_count_t kReadChunk = 4096;

// libsndfile reads through DOS, so a failing read keeps its DOS number. The
// error is kept here and raised once libsndfile has returned.
struct DosStream {
  Dos& dos;
  int handle;
  sf_count_t length;
  // DosRead hands this to DOS with each read, so a seek changes only this number and makes no DOS
  // call.
  sf_count_t position = 0;
  std::exception_ptr error;
};

sf_count_t DosLength(void* user) { return static_cast<DosStream*>(user)->length; }
sf_count_t DosSeek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<DosStream*>(user);
  sf_count_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->length : 0;
  s->position = std::max<sf_count_t>(0, base + offset);
  return s->position;
}
// An exception must not pass through libsndfile's C code, so it is caught and stored and the read
// reports 0 bytes. Later reads give 0 without trying, which keeps the first error.
sf_count_t DosRead(void* ptr, sf_count_t count, void* user) {
  auto* s = static_cast<DosStream*>(user);
  if (s->error || count <= 0) return 0;
  try {
    size_t got = s->dos.Read(s->handle, static_cast<uint64_t>(s->position), ptr, static_cast<size_t>(count));
    s->position += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
  } catch (...) {
    s->error = std::current_exception();
    return 0;
  }
}
sf_count_t NoWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t DosTell(void* user) { return static_cast<DosStream*>(user)->position; }

// A file built in memory, then written to disk in one piece.
struct MemoryStream {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->bytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  sf_count_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? MemoryLength(user) : 0;
  s->position = std::max<sf_count_t>(0, base + offset);
  return s->position;
}
sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  sf_count_t size = MemoryLength(user);
  sf_count_t n = std::clamp<sf_count_t>(size - s->position, 0, count);
  if (n > 0) std::memcpy(ptr, s->bytes.data() + s->position, static_cast<size_t>(n));
  s->position += n;
  return n;
}
// The buffer grows only when a write runs past its end, so going back to rewrite a header replaces
// bytes in place. After a seek beyond the end, resize fills the gap with zeros.
sf_count_t MemoryWrite(const void* ptr, sf_count_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  size_t end = static_cast<size_t>(s->position + count);
  if (s->bytes.size() < end) s->bytes.resize(end);
  std::memcpy(s->bytes.data() + s->position, ptr, static_cast<size_t>(count));
  s->position += count;
  return count;
}
sf_count_t MemoryTell(void* user) { return static_cast<MemoryStream*>(user)->position; }

class SoundFile {
 public:
  explicit SoundFile(SNDFILE* f) : f_(f) {}
  ~SoundFile() {
    if (f_) sf_close(f_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  SNDFILE* get() const { return f_; }
  // Gives the caller sf_close's result, which the destructor drops. Clearing f_ first keeps the
  // destructor from closing the handle again.
  int Close() {
    SNDFILE* f = f_;
    f_ = nullptr;
    return f ? sf_close(f) : 0;
  }

 private:
  SNDFILE* f_;
};

// The output is sized for the expected length plus 16 spare frames, then trimmed to what soxr
// delivered: 1000 frames from 44100 to 8287 Hz get 188 + 16 = 204 places.
std::vector<float> Resample(const std::vector<float>& in, double from, double to) {
  std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(in.size()) * to / from)) + 16);
  size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error =
      soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io, &quality, nullptr);
  if (error) throw RuntimeError(ErrorNumber::kOutOfMemory, std::string("resampling failed: ") + error);
  out.resize(done);
  return out;
}

// Only text is raised to capitals, so end must already be in them.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// The part of a file name after its last dot, when the dot is not its first character.
std::string Extension(const std::string& path) {
  // Cutting at the last slash first keeps a dot in a directory name out of it: "A.B/KICK" has no
  // extension.
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
}

}  // namespace

const char* const kSoundFilePatterns = "*.WAV;*.AIF;*.AIFF;*.FLAC;*.OGG";

int PalC2Rate() { return static_cast<int>(std::lround(PeriodRate(kC2Period))); }

int CardC2Rate() {
  // The card steps (frequency value >> 1) / 512 bytes a frame at 617400 / 32 frames a second.
  const int value = PeriodTable()[static_cast<size_t>(NearestPeriodRow(kC2Period))].cardFrequency >> 1;
  return static_cast<int>(std::lround(value * UltrasoundCard::kMasterHz / kDriverVoices / 512.0));
}

SampleSound ReadSampleSound(Dos& dos, const std::string& path, int rate) {
  const DosFile in = DosFile::Open(dos, path, OpenMode::Read);
  DosStream stream{dos, in.Handle(), 0, 0, nullptr};
  stream.length = static_cast<sf_count_t>(dos.Length(stream.handle));

  SF_VIRTUAL_IO io{DosLength, DosSeek, DosRead, NoWrite, DosTell};
  SF_INFO info{};
  SoundFile file(sf_open_virtual(&io, SFM_READ, &info, &stream));
  // Comes before the next check, or a DOS read error would be reported as a file that is not
  // sound.
  if (stream.error) std::rethrow_exception(stream.error);
  if (!file.get() || info.channels < 1 || info.samplerate < 1)
    throw NotASoundFile(kNotASoundFile, path + ": not a sound file");

  const bool resample = info.samplerate != rate;
  // Output frames per input frame. The 64 frames added to the limit below make a full resampled
  // read come out longer than the limit: from 44100 to 8287 Hz, about 698,000 frames are read to
  // give some 131,134.
  const double ratio = static_cast<double>(rate) / info.samplerate;
  // Only as much of the file as the format can keep is read.
  const sf_count_t wanted =
      resample ? static_cast<sf_count_t>(std::ceil((kLargestSampleBytes + 64) / ratio)) : kLargestSampleBytes;

  std::vector<float> mono;
  std::vector<float> chunk(static_cast<size_t>(kReadChunk * info.channels));
  sf_count_t read = 0;
  bool more = false;
  for (;;) {
    sf_count_t n = sf_readf_float(file.get(), chunk.data(), std::min(kReadChunk, wanted - read));
    // A failed read looks like the end of the file to libsndfile, so without this the sample would
    // just come out short.
    if (stream.error) std::rethrow_exception(stream.error);
    for (sf_count_t f = 0; f < n; ++f) {
      float sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += chunk[static_cast<size_t>(f * info.channels + c)];
      mono.push_back(sum / static_cast<float>(info.channels));
    }
    read += n;
    if (n <= 0) break;
    if (read >= wanted) {
      // One frame further tells a file that ends exactly at the limit from one that is cut.
      more = sf_readf_float(file.get(), chunk.data(), 1) > 0;
      break;
    }
  }

  SampleSound sound;
  SF_INSTRUMENT instrument{};
  size_t loopStart = 0, loopEnd = 0;
  if (sf_command(file.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
      instrument.loop_count > 0 && instrument.loops[0].mode != SF_LOOP_NONE &&
      instrument.loops[0].end > instrument.loops[0].start) {
    sound.hasLoop = true;
    // Loop points count frames of the file, so they are scaled along with the data: from 44100 to
    // 8287 Hz, frame 10000 becomes 1879.
    loopStart = static_cast<size_t>(std::lround(instrument.loops[0].start * (resample ? ratio : 1.0)));
    loopEnd = static_cast<size_t>(std::lround(instrument.loops[0].end * (resample ? ratio : 1.0)));
  }

  // Mono 8-bit data at the right rate gives whole numbers once multiplied by 128, so without
  // dither each byte comes back unchanged.
  const bool exact = !resample && info.channels == 1 &&
                     ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_S8 ||
                      (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8);
  if (resample) mono = Resample(mono, info.samplerate, rate);
  if (mono.size() > kLargestSampleBytes || more) {
    sound.cut = true;
    mono.resize(std::min(mono.size(), kLargestSampleBytes));
  }

  // Triangular dither on the way to 8 bits, the same every time; data that
  // already is 8-bit is taken as it is.
  std::minstd_rand noise(0x7A27);
  std::uniform_real_distribution<float> half(-0.5f, 0.5f);
  sound.data.reserve(mono.size() + 1);
  for (float v : mono) {
    float scaled = v * 128.0f + (exact ? 0.0f : half(noise) + half(noise));
    // A full-scale 1.0 scales to 128, one more than a signed byte holds, so it is clamped to 127.
    // The last cast keeps the bits: -1 is stored as 255.
    sound.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::lround(scaled), -128L, 127L))));
  }
  // Sample lengths count words, so an odd last byte gets a zero beside it. The size limit is even,
  // so this cannot go past it.
  if (sound.data.size() % 2) sound.data.push_back(0);

  if (sound.hasLoop) {
    loopStart &= ~size_t{1};
    // The end is held to the data, which may have been cut, and both points go down to even bytes:
    // 101 to 204 in 200 bytes becomes 100 to 200. Less than one word left means no loop.
    loopEnd = std::min(loopEnd, sound.data.size()) & ~size_t{1};
    if (loopEnd >= loopStart + 2) {
      sound.loopStart = loopStart;
      sound.loopLength = loopEnd - loopStart;
    } else {
      sound.hasLoop = false;
    }
  }
  return sound;
}

std::optional<SoundFileKind> SoundFileKindFor(const std::string& path) {
  const std::string extension = "." + Extension(path);
  if (extension == "." || EndsWith(extension, ".WAV")) return SoundFileKind::kWav;
  if (EndsWith(extension, ".FLAC")) return SoundFileKind::kFlac;
  if (EndsWith(extension, ".AIF") || EndsWith(extension, ".AIFF")) return SoundFileKind::kAiff;
  return std::nullopt;
}

std::vector<uint8_t> EncodeSampleSound(const std::vector<uint8_t>& data, size_t loopStart, size_t loopLength,
                                       SoundFileKind kind, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = kind == SoundFileKind::kFlac   ? SF_FORMAT_FLAC | SF_FORMAT_PCM_S8
                : kind == SoundFileKind::kAiff ? SF_FORMAT_AIFF | SF_FORMAT_PCM_S8
                                               : SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  MemoryStream stream;
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SoundFile file(sf_open_virtual(&io, SFM_WRITE, &info, &stream));
  if (!file.get()) throw RuntimeError(ErrorNumber::kDeviceIoError, std::string("cannot make the sound file: ") + sf_strerror(nullptr));
  if (loopLength > 0 && kind == SoundFileKind::kWav) {
    SF_INSTRUMENT instrument{};
    instrument.gain = 1;
    instrument.basenote = 60;
    instrument.velocity_lo = 1;
    instrument.velocity_hi = 127;
    instrument.key_lo = 0;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    // One mono 8-bit frame is one byte, so byte offsets serve as frame numbers. The end is the
    // frame after the loop's last, as ReadSampleSound takes it.
    instrument.loops[0].start = static_cast<uint32_t>(loopStart);
    instrument.loops[0].end = static_cast<uint32_t>(loopStart + loopLength);
    sf_command(file.get(), SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  std::vector<short> frames(data.size());
  // Each byte becomes the high half of a short, and libsndfile keeps that half when it narrows to
  // 8 bits: 0x80 is -128 and goes in as -32768.
  for (size_t i = 0; i < data.size(); ++i) frames[i] = static_cast<short>(static_cast<int8_t>(data[i]) * 256);
  if (sf_writef_short(file.get(), frames.data(), static_cast<sf_count_t>(frames.size())) !=
      static_cast<sf_count_t>(frames.size()))
    throw RuntimeError(ErrorNumber::kDeviceIoError, std::string("cannot write the sound file: ") + sf_strerror(file.get()));
  // Closing completes the file through the memory callbacks, so it must come before the bytes are
  // returned; left to the destructor, it would run after they were copied.
  if (file.Close() != 0) throw RuntimeError(ErrorNumber::kDeviceIoError, "cannot finish the sound file");
  return stream.bytes;
}

}  // namespace tw
