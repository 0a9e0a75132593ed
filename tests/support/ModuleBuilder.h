#pragma once
// Builds MOD files byte by byte for tests and tools: 31 samples on 4
// channels unless told other channel counts or the 15-sample layout.
// Nothing is validated on purpose: fixtures need to say "song length 200",
// "pattern 200 in the order", "sample 90 in a cell" or "cut off mid-pattern"
// as easily as they build a good module. Only misuse of the builder itself
// (a row 64, a slot 0) throws.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw::test {

inline constexpr int kModSampleSlots = 31;
inline constexpr int kModRows = 64;
inline constexpr int kModChannels = 4;
inline constexpr std::size_t kModTitleBytes = 20;
inline constexpr std::size_t kModSampleRecordBytes = 30;
inline constexpr std::size_t kModSampleNameBytes = 22;
inline constexpr std::size_t kModSongLengthOffset = 950;
inline constexpr std::size_t kModRestartOffset = 951;
inline constexpr std::size_t kModOrderOffset = 952;
inline constexpr std::size_t kModOrderEntries = 128;
inline constexpr std::size_t kModSignatureOffset = 1080;
inline constexpr std::size_t kModHeaderBytes = 1084;
inline constexpr std::size_t kModCellBytes = 4;
inline constexpr std::size_t kModPatternBytes = kModRows * kModChannels * kModCellBytes;

// Amiga periods at finetune 0 for C-1 .. B-3, twelve notes an octave.
inline constexpr std::array<uint16_t, 36> kModPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

inline constexpr std::size_t ModSampleRecordOffset(int slot) {
  return kModTitleBytes + kModSampleRecordBytes * static_cast<std::size_t>(slot - 1);
}

inline constexpr std::size_t ModPatternOffset(int pattern) {
  return kModHeaderBytes + kModPatternBytes * static_cast<std::size_t>(pattern);
}

// Period of a tracker note name such as "C-2" or "F#3". Octave 0 doubles
// octave 1, octaves above 3 halve octave 3 once per octave.
inline uint16_t NotePeriod(std::string_view note) {
  static constexpr std::string_view kLetters = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (note.size() != 3 || note[2] < '0' || note[2] > '9') {
    throw std::invalid_argument("not a note name: " + std::string(note));
  }
  std::size_t semitone = kLetters.size();
  for (std::size_t i = 0; i < kLetters.size(); i += 2) {
    if (kLetters.substr(i, 2) == note.substr(0, 2)) semitone = i / 2;
  }
  if (semitone == kLetters.size()) {
    throw std::invalid_argument("not a note name: " + std::string(note));
  }
  int octave = note[2] - '0';
  if (octave == 0) return static_cast<uint16_t>(kModPeriods[semitone] * 2);
  uint16_t period = kModPeriods[static_cast<std::size_t>(std::min(octave, 3) - 1) * 12 + semitone];
  for (int o = 3; o < octave; ++o) period = static_cast<uint16_t>(period / 2);
  return period;
}

// The four bytes of a note cell. Sample numbers up to 255 are encoded as the
// format's nibble split would carry them, so damaged cells can be written too.
inline std::array<uint8_t, 4> EncodeModCell(uint16_t period, uint8_t sample, uint8_t effect,
                                             uint8_t param) {
  return {static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F)),
          static_cast<uint8_t>(period & 0xFF),
          static_cast<uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F)), param};
}

// One cycle of a sine and of a square wave of that amplitude, as signed
// 8-bit sample bytes.
inline std::vector<uint8_t> SineCycle(std::size_t bytes, double amplitude) {
  std::vector<uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<uint8_t>(static_cast<int8_t>(
        std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(bytes)))));
  return out;
}
inline std::vector<uint8_t> SquareCycle(std::size_t bytes, int amplitude) {
  std::vector<uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i < bytes / 2 ? amplitude : -amplitude);
  return out;
}

class ModuleBuilder {
 public:
  ModuleBuilder() { SetSignature("M.K."); }

  // Raw bytes, NULs and control characters kept; cut at 20, NUL padded.
  ModuleBuilder& SetTitle(std::string_view title) {
    title_.assign(title.begin(), title.end());
    return *this;
  }
  ModuleBuilder& SetTitle(const std::vector<uint8_t>& title) {
    title_ = title;
    return *this;
  }

  // finetune -8..7 is stored as the signed low nibble; any other value is
  // stored as the raw byte. Without data the sample is filled with
  // DefaultSampleData; given data is written as is, whatever its length.
  ModuleBuilder& SetSample(int slot, std::string_view name, uint16_t lengthWords, int finetune,
                           uint8_t volume, uint16_t loopStartWords, uint16_t loopLengthWords,
                           std::optional<std::vector<uint8_t>> data = std::nullopt) {
    Sample& s = samples_.at(SlotIndex(slot));
    s.name.assign(name.begin(), name.end());
    s.lengthWords = lengthWords;
    s.finetune = (finetune >= -8 && finetune <= 7) ? static_cast<uint8_t>(finetune & 0x0F)
                                                   : static_cast<uint8_t>(finetune);
    s.volume = volume;
    s.loopStartWords = loopStartWords;
    s.loopLengthWords = loopLengthWords;
    s.data = data ? std::move(*data) : DefaultSampleData(slot, lengthWords);
    return *this;
  }

  ModuleBuilder& SetSongLength(uint8_t length) {
    songLength_ = length;
    return *this;
  }
  ModuleBuilder& SetRestart(uint8_t restart) {
    restart_ = restart;
    return *this;
  }
  ModuleBuilder& SetOrder(int position, uint8_t pattern) {
    if (position < 0 || position >= static_cast<int>(kModOrderEntries)) {
      throw std::out_of_range("order position out of range");
    }
    order_[static_cast<std::size_t>(position)] = pattern;
    return *this;
  }

  ModuleBuilder& SetCell(int pattern, int row, int channel, uint16_t period, uint8_t sample,
                         uint8_t effect, uint8_t param) {
    return SetRawCell(pattern, row, channel, EncodeModCell(period, sample, effect, param));
  }
  ModuleBuilder& SetRawCell(int pattern, int row, int channel, std::array<uint8_t, 4> bytes) {
    if (pattern < 0 || pattern > 255 || row < 0 || row >= kModRows || channel < 0 ||
        channel >= channels_) {
      throw std::out_of_range("cell out of range");
    }
    if (patterns_.size() <= static_cast<std::size_t>(pattern)) {
      patterns_.resize(static_cast<std::size_t>(pattern) + 1, std::vector<uint8_t>(PatternBytes(), 0));
    }
    std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(channels_) +
                      static_cast<std::size_t>(channel)) * kModCellBytes;
    std::copy(bytes.begin(), bytes.end(), patterns_[static_cast<std::size_t>(pattern)].begin() +
                                              static_cast<std::ptrdiff_t>(at));
    return *this;
  }

  // Patterns of this many channels (set before any cell). The tag is the
  // caller's: SetSignature("8CHN").
  ModuleBuilder& SetChannels(int channels) {
    if (channels < 1 || channels > 32 || !patterns_.empty()) throw std::out_of_range("channels");
    channels_ = channels;
    return *this;
  }
  // The 15-sample layout: 15 records, the sequence at 470, no tag, patterns
  // from 600. Slots 16-31 are not written.
  ModuleBuilder& SetFifteenSamples() {
    fifteen_ = true;
    return *this;
  }
  std::size_t PatternBytes() const {
    return kModRows * static_cast<std::size_t>(channels_) * kModCellBytes;
  }
  std::size_t HeaderBytes() const { return fifteen_ ? 600 : kModHeaderBytes; }

  // Writes this many patterns instead of the number the order implies.
  ModuleBuilder& SetPatternCount(int count) {
    if (count < 0) throw std::out_of_range("negative pattern count");
    patternCount_ = count;
    return *this;
  }
  // Any bytes; cut or NUL padded to four.
  ModuleBuilder& SetSignature(std::string_view signature) {
    signature_.fill(0);
    std::copy_n(signature.begin(), std::min<std::size_t>(signature.size(), 4), signature_.begin());
    return *this;
  }
  // Build() ends after at most this many bytes (applied after AppendBytes).
  ModuleBuilder& Truncate(std::size_t bytes) {
    truncateAt_ = bytes;
    return *this;
  }
  ModuleBuilder& AppendBytes(const std::vector<uint8_t>& bytes) {
    appended_.insert(appended_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // Highest pattern in the first song-length order entries plus one, unless
  // overridden. A song length above 128 still looks at the 128 entries only.
  int PatternCount() const {
    if (patternCount_) return *patternCount_;
    std::size_t used = std::min<std::size_t>(songLength_, kModOrderEntries);
    if (used == 0) return 0;
    return *std::max_element(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(used)) + 1;
  }

  std::vector<uint8_t> Build() const {
    const int slots = fifteen_ ? 15 : kModSampleSlots;
    std::vector<uint8_t> out(HeaderBytes(), 0);
    std::copy_n(title_.begin(), std::min(title_.size(), kModTitleBytes), out.begin());
    for (int slot = 1; slot <= slots; ++slot) {
      const Sample& s = samples_[SlotIndex(slot)];
      auto rec = out.begin() + static_cast<std::ptrdiff_t>(ModSampleRecordOffset(slot));
      std::copy_n(s.name.begin(), std::min(s.name.size(), kModSampleNameBytes), rec);
      PutWord(rec + 22, s.lengthWords);
      rec[24] = s.finetune;
      rec[25] = s.volume;
      PutWord(rec + 26, s.loopStartWords);
      PutWord(rec + 28, s.loopLengthWords);
    }
    const std::size_t songLengthAt = fifteen_ ? 470 : kModSongLengthOffset;
    out[songLengthAt] = songLength_;
    out[songLengthAt + 1] = restart_;
    std::copy(order_.begin(), order_.end(), out.begin() + static_cast<std::ptrdiff_t>(songLengthAt + 2));
    if (!fifteen_) std::copy(signature_.begin(), signature_.end(), out.begin() + kModSignatureOffset);

    int count = PatternCount();
    for (int p = 0; p < count; ++p) {
      if (static_cast<std::size_t>(p) < patterns_.size()) {
        const auto& pattern = patterns_[static_cast<std::size_t>(p)];
        out.insert(out.end(), pattern.begin(), pattern.end());
      } else {
        out.insert(out.end(), PatternBytes(), 0);
      }
    }
    for (int slot = 1; slot <= slots; ++slot) {
      const Sample& s = samples_[SlotIndex(slot)];
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
    out.insert(out.end(), appended_.begin(), appended_.end());
    if (truncateAt_ && *truncateAt_ < out.size()) out.resize(*truncateAt_);
    return out;
  }

  // A saw whose pitch differs per slot, filling lengthWords words.
  static std::vector<uint8_t> DefaultSampleData(int slot, uint16_t lengthWords) {
    std::vector<uint8_t> data(static_cast<std::size_t>(lengthWords) * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<uint8_t>((i * static_cast<std::size_t>(4 + slot % 8)) & 0xFF);
    }
    return data;
  }

 private:
  struct Sample {
    std::vector<uint8_t> name;
    uint16_t lengthWords = 0;
    uint8_t finetune = 0;
    uint8_t volume = 0;
    uint16_t loopStartWords = 0;
    uint16_t loopLengthWords = 1;
    std::vector<uint8_t> data;
  };

  static std::size_t SlotIndex(int slot) {
    if (slot < 1 || slot > kModSampleSlots) throw std::out_of_range("sample slot out of range");
    return static_cast<std::size_t>(slot - 1);
  }
  static void PutWord(std::vector<uint8_t>::iterator at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value & 0xFF);
  }

  std::vector<uint8_t> title_;
  std::array<Sample, kModSampleSlots> samples_{};
  uint8_t songLength_ = 1;
  uint8_t restart_ = 127;
  std::array<uint8_t, kModOrderEntries> order_{};
  std::array<uint8_t, 4> signature_{};
  std::vector<std::vector<uint8_t>> patterns_;
  int channels_ = kModChannels;
  bool fifteen_ = false;
  std::optional<int> patternCount_;
  std::optional<std::size_t> truncateAt_;
  std::vector<uint8_t> appended_;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tw::test
