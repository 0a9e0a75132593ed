#pragma once
// Where a module's parts lie in its file. The MOD family shares one shape:
// the title, 15 or 31 sample records, the song length, the restart byte and
// 128 sequence entries, a four-byte tag after them in the 31-sample layout,
// then the patterns (64 rows of one four-byte cell per channel) and the
// sample data. What differs is the number of sample records and of channels,
// told by the tag at 1080 or, in the 15-sample layout, by the lack of one.
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

constexpr int kPatternRows = 64;
constexpr uint32_t kCellBytes = 4;
constexpr int kMaxChannels = 32;

struct ModuleLayout {
  int channels = 4;      // 1..32
  int sampleSlots = 31;  // 15 or 31

  uint32_t HeaderSize() const { return sampleSlots == 15 ? 600 : 1084; }
  uint32_t SongLengthOffset() const { return 20 + 30 * static_cast<uint32_t>(sampleSlots); }
  uint32_t OrderOffset() const { return SongLengthOffset() + 2; }
  uint32_t RowSize() const { return kCellBytes * static_cast<uint32_t>(channels); }
  uint32_t PatternSize() const { return kPatternRows * RowSize(); }
  // In 64 bits: pattern 127 of a 32-channel module lies past 1 MB.
  uint64_t PatternOffset(int pattern) const {
    return HeaderSize() + uint64_t{PatternSize()} * static_cast<uint64_t>(pattern);
  }
  bool operator==(const ModuleLayout&) const = default;
};

// The layout every program of the family reads: 31 samples, 4 channels.
constexpr ModuleLayout kStandardLayout{};

// What the first bytes of a file say it is.
struct ModuleKind {
  ModuleLayout layout;
  // Empty for a module of the family; otherwise what the file is instead
  // ("an XM module", "a ZIP archive"), and it is not to be read as a module.
  std::string foreignFormat;
  bool IsModule() const { return foreignFormat.empty(); }
};

// How many bytes DetectModuleKind looks at (fewer when the file is shorter).
constexpr size_t kDetectionBytes = 1084;

// Tells the layout from the file's first bytes (up to kDetectionBytes) and
// its length: a tag at 1080 that the family knows gives its channel count;
// the magic bytes of another format name that format; a file without a tag
// whose first 600 bytes read as a plausible 15-sample header is one; any
// other file is read in the standard layout.
ModuleKind DetectModuleKind(const std::vector<uint8_t>& head, uint64_t fileLength);

// "Channels: 8", "15 samples", or "" for the standard layout.
std::string LayoutLabel(const ModuleLayout& layout);

}  // namespace tw
