#include "model/ModuleLayout.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tw {

namespace {

std::string_view BytesAt(const std::vector<uint8_t>& head, size_t at, size_t n) {
  if (at + n > head.size()) return {};
  return {reinterpret_cast<const char*>(head.data() + at), n};
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The channel count a 31-sample tag stands for, or 0 for a tag the family
// does not use.
int ChannelsOfTag(std::string_view tag) {
  static constexpr std::array<std::string_view, 9> kFourChannelTags = {
      "M.K.", "M!K!", "M&K!", "FLT4", "4CHN", "N.T.", "NSMS", "LARD", "FEST"};
  static constexpr std::array<std::string_view, 4> kEightChannelTags = {"FLT8", "OCTA", "CD81", "OKTA"};
  if (tag.size() != 4) return 0;
  if (std::find(kFourChannelTags.begin(), kFourChannelTags.end(), tag) != kFourChannelTags.end()) return 4;
  if (std::find(kEightChannelTags.begin(), kEightChannelTags.end(), tag) != kEightChannelTags.end()) return 8;
  if (Digit(tag[0]) && tag.substr(1) == "CHN" && tag[0] != '0') return tag[0] - '0';
  if (Digit(tag[0]) && Digit(tag[1]) && tag.substr(2) == "CH") {
    int n = (tag[0] - '0') * 10 + (tag[1] - '0');
    return n >= 10 && n <= kMaxChannels ? n : 0;
  }
  if (tag.substr(0, 3) == "TDZ" && Digit(tag[3]) && tag[3] != '0') return tag[3] - '0';
  if (tag == "CD61") return 6;
  if (tag == "FA04" || tag == "FA06" || tag == "FA08") return tag[3] - '0';
  return 0;
}

struct Magic {
  size_t offset;
  std::string_view bytes;
  const char* what;
};

// Formats that other trackers and players write, by the bytes they start
// with; some are sound files or archives named .mod by mistake.
constexpr std::array<Magic, 24> kForeignMagic = {{
    {0, "Extended Module: ", "an XM module"},
    {44, "SCRM", "an S3M module"},
    {0, "IMPM", "an IT module"},
    {0, "MTM\x10", "an MTM module"},
    {0, "MMD0", "a MED module"},
    {0, "MMD1", "a MED module"},
    {0, "MMD2", "a MED module"},
    {0, "MMD3", "a MED module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {0, "FAR\xFE", "a Farandole module"},
    {0, "DBM0", "a DigiBooster module"},
    {0, "PSM ", "a PSM module"},
    {0, "MAS_UTrack_V00", "an ULT module"},
    {0, "DDMF", "an X-Tracker module"},
    {0, "AMShdr", "an AMS module"},
    {0, "MO3", "an MO3 module"},
    {0, "RIFF", "a RIFF file"},
    {0, "FORM", "an IFF file"},
    {0, "OggS", "an Ogg file"},
    {0, "fLaC", "a FLAC file"},
    {0, "ID3", "an MP3 file"},
    {0, "PK\x03\x04", "a ZIP archive"},
    {0, "Rar!", "a RAR archive"},
    {0, "\x1F\x8B", "a gzip archive"},
}};

const char* ForeignFormat(const std::vector<uint8_t>& head) {
  for (const Magic& m : kForeignMagic)
    if (BytesAt(head, m.offset, m.bytes.size()) == m.bytes) return m.what;
  return nullptr;
}

uint16_t Word(const std::vector<uint8_t>& head, size_t at) {
  return static_cast<uint16_t>(head[at] << 8 | head[at + 1]);
}

// A 15-sample header as the early trackers wrote it: names of text, volumes
// up to 64, loops inside their samples, a song of 1..128 positions over
// patterns 0..63, and the patterns all in the file.
bool Plausible15SampleHeader(const std::vector<uint8_t>& head, uint64_t fileLength) {
  constexpr ModuleLayout layout{4, 15};
  if (head.size() < layout.HeaderSize() || fileLength < layout.HeaderSize()) return false;
  auto text = [](uint8_t c) { return c == 0 || (c >= 32 && c != 127); };
  if (!std::all_of(head.begin(), head.begin() + 20, text)) return false;
  uint64_t sampleBytes = 0;
  for (int s = 0; s < 15; ++s) {
    const size_t r = 20 + 30 * static_cast<size_t>(s);
    if (!std::all_of(head.begin() + static_cast<std::ptrdiff_t>(r), head.begin() + static_cast<std::ptrdiff_t>(r + 22), text))
      return false;
    const uint16_t length = Word(head, r + 22);
    if (length > 0x8000 || head[r + 24] > 15 || head[r + 25] > 64) return false;
    const uint32_t loopStart = Word(head, r + 26), loopLength = Word(head, r + 28);
    // Early trackers counted the loop start in bytes: allow it up to twice the words.
    if (length > 0 && loopLength > 1 && loopStart + loopLength > 2u * length) return false;
    sampleBytes += 2u * length;
  }
  const int songLength = head[layout.SongLengthOffset()];
  if (songLength < 1 || songLength > 128) return false;
  // Every entry names one of the 64 patterns those trackers had; the
  // patterns the song plays must all be in the file.
  int highest = 0;
  for (size_t i = 0; i < 128; ++i) {
    const int p = head[layout.OrderOffset() + i];
    if (p > 63) return false;
    if (i < static_cast<size_t>(songLength)) highest = std::max(highest, p);
  }
  return fileLength >= layout.PatternOffset(highest + 1) && sampleBytes > 0;
}

}  // namespace

ModuleKind DetectModuleKind(const std::vector<uint8_t>& head, uint64_t fileLength) {
  ModuleKind kind;
  if (int channels = ChannelsOfTag(BytesAt(head, 1080, 4)); channels > 0) {
    kind.layout.channels = channels;
    return kind;
  }
  if (const char* format = ForeignFormat(head)) {
    kind.foreignFormat = format;
    return kind;
  }
  if (Plausible15SampleHeader(head, fileLength)) {
    kind.layout.sampleSlots = 15;
    return kind;
  }
  // 669 has only a two-byte mark, so it counts only where nothing else fits.
  std::string_view mark = BytesAt(head, 0, 2);
  if ((mark == "if" || mark == "JN") && head.size() > 0x71 && head[0x6E] <= 64 && head[0x6F] <= 128 && head[0x70] < 128)
    kind.foreignFormat = "a 669 module";
  return kind;
}

std::string LayoutLabel(const ModuleLayout& layout) {
  if (layout.sampleSlots == 15) return "15 samples";
  if (layout.channels != 4) return "Channels: " + std::to_string(layout.channels);
  return "";
}

}  // namespace tw
