/*
 * Moves MOD modules between files, the working copy and the Song structure. Reading detects the
 * layout first, because the number of sample slots and the places of the order table and patterns
 * depend on it; the pattern functions then take that layout from their caller. Encoding builds the
 * same big-endian records in memory, and whole files are written through a replacement that takes
 * effect at Commit.
 */
#include "model/ModuleFile.h"

#include <algorithm>

#include "platform/DosFile.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"
#include "model/NoteTable.h"
#include "model/TextHelpers.h"

namespace tw {

void WriteWholeFile(Dos& dos, const std::string& target, const std::vector<uint8_t>& bytes) {
  ReplacementFile out = dos.BeginReplace(target);
  dos.Write(out.Handle(), 0, bytes.data(), bytes.size());
  // Commit comes last, so an error thrown by the write leaves the target unreplaced.
  out.Commit();
}

void CopyFile(Dos& dos, const std::string& source, const std::string& target) {
  DosFile in = DosFile::Open(dos, source, OpenMode::Read);
  ReplacementFile out = dos.BeginReplace(target);
  // The length is taken once, so the copy covers the source as it was at this moment, even if it
  // grows meanwhile.
  uint64_t length = dos.Length(in.Handle());
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t pos = 0; pos < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, length - pos));
    size_t got = dos.Read(in.Handle(), pos, chunk.data(), n);
    // A read of nothing before that length means the source has shrunk. Throwing here avoids an
    // endless loop and skips the Commit, so no shortened copy replaces the target.
    if (got == 0) throw RuntimeError(ErrorNumber::kInputPastEndOfFile, source + ": shorter than it was");
    dos.Write(out.Handle(), pos, chunk.data(), got);
    // Advances by what was really read, so a short read is simply continued in the next round.
    pos += got;
  }
  in.Close();
  out.Commit();
}

namespace {

uint16_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

ModuleKind ReadModuleKind(Dos& dos, const std::string& path) {
  DosFile in = DosFile::Open(dos, path, OpenMode::Read);
  const uint64_t length = dos.Length(in.Handle());
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(length, kDetectionBytes)));
  // Cuts the buffer to the bytes really read, so detection doesn't take unread zeros for file
  // content.
  head.resize(dos.Read(in.Handle(), 0, head.data(), head.size()));
  in.Close();
  return DetectModuleKind(head, length);
}

std::string ForeignFormatMessage(const std::string& fileName, const std::string& what) {
  return fileName + " is " + what + ", not a MOD.";
}

// Fills the song from the header at the front of the working copy. The fixed offsets below are
// used without a length check and rely on a cut-off module reading as zeros past its end.
void ReadModuleHeader(const WorkingCopy& copy, Song& song) {
  const uint64_t length = copy.Length();
  std::vector<uint8_t> h = copy.Read(0, kDetectionBytes);
  song.layout = DetectModuleKind(h, length).layout;
  const ModuleLayout& layout = song.layout;
  song.songTitle = TextBeforeNul(std::string(h.begin(), h.begin() + 20));
  song.fileSize = static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX));
  song.sampleCount = 0;
  // Clears the slots this layout doesn't have, so samples of a song loaded earlier into the same
  // structure don't linger. Slots count from 1.
  std::fill(song.samples.begin() + 1 + layout.sampleSlots, song.samples.end(), SampleInfo{});
  for (int s = 1; s <= layout.sampleSlots; ++s) {
    const size_t o = SampleRecordOffset(s);
    SampleInfo& info = song.samples[static_cast<size_t>(s)];
    info.name = TextBeforeNul(std::string(h.data() + o, h.data() + o + 22));
    info.length = BigEndian(h, o + 22);
    // Lengths are in 16-bit words, and 0 or 1 marks an empty slot. The comparison is signed, so
    // lengths from 0x8000 up aren't counted either.
    if (static_cast<int16_t>(info.length) > 1) ++song.sampleCount;
    // Keeps two bytes in one word, finetune high and volume low: 0x03 and 0x40 give 0x0340.
    info.volumeWord = static_cast<uint16_t>(h[o + 25] | h[o + 24] << 8);
    info.loopStart = BigEndian(h, o + 26);
    info.loopLength = BigEndian(h, o + 28);
  }
  // The sequence holds 128 positions and patterns are numbered 0..127: a
  // damaged header's larger numbers are clamped to what the tables hold.
  song.songLength = std::min<int16_t>(h[layout.SongLengthOffset()], kOrderPositions);
  // Positions past the song length stay 0, whatever the file has there.
  song.orderTable.fill(0);
  // Starting at -1 gives an empty song 0 patterns. Orders 0, 2, 1 give a highest of 2 and so 3
  // patterns.
  int highest = -1;
  for (int i = 0; i < song.songLength; ++i) {
    int pattern = std::min<int>(h[layout.OrderOffset() + static_cast<size_t>(i)], kOrderPositions - 1);
    song.orderTable[static_cast<size_t>(i)] = static_cast<int16_t>(pattern);
    highest = std::max(highest, pattern);
  }
  song.patternCount = static_cast<int16_t>(highest + 1);
}

std::vector<uint8_t> ReadPattern(const WorkingCopy& copy, const ModuleLayout& layout, int pattern) {
  return copy.Read(layout.PatternOffset(std::clamp(pattern, 0, kOrderPositions - 1)), layout.PatternSize());
}

void WriteTitle(WorkingCopy& copy, const std::string& title) {
  // All 20 bytes are written, padded with zeros, so nothing of a longer old title remains. A title
  // of 20 characters has no closing zero.
  std::vector<uint8_t> bytes(20, 0);
  std::copy_n(title.begin(), std::min<size_t>(20, title.size()), bytes.begin());
  copy.Write(0, bytes);
}

// Builds the 30-byte record ReadModuleHeader takes apart: 22 bytes of name, cut or padded with
// zeros, then four words with the high byte first, so 0x1234 is stored as 0x12, 0x34.
std::vector<uint8_t> EncodeSampleRecord(const SampleInfo& s) {
  std::vector<uint8_t> r(30, 0);
  std::copy_n(s.name.begin(), std::min<size_t>(22, s.name.size()), r.begin());
  auto put = [&](size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v >> 8);
    r[at + 1] = static_cast<uint8_t>(v);
  };
  put(22, s.length);
  put(24, s.volumeWord);
  put(26, s.loopStart);
  put(28, s.loopLength);
  return r;
}

std::vector<uint8_t> EncodeSongFile(const Song& song) {
  // The file ends where the pattern after the last would begin. Zero bytes make the patterns
  // empty, and no sample data follows them.
  std::vector<uint8_t> file(static_cast<size_t>(kStandardLayout.PatternOffset(std::max<int>(0, song.patternCount))), 0);
  std::copy_n(song.songTitle.begin(), std::min<size_t>(20, song.songTitle.size()), file.begin());
  for (int s = 1; s <= kSampleSlots; ++s) {
    std::vector<uint8_t> r = EncodeSampleRecord(song.samples[static_cast<size_t>(s)]);
    std::copy(r.begin(), r.end(), file.begin() + SampleRecordOffset(s));
  }
  file[950] = static_cast<uint8_t>(std::clamp<int>(song.songLength, 0, kOrderPositions));
  file[951] = 127;  // the restart byte most trackers write
  for (size_t i = 0; i < song.orderTable.size(); ++i) file[952 + i] = static_cast<uint8_t>(song.orderTable[i]);
  const char* signature = "M.K.";
  // The 128 order bytes from 952 end at 1079, so the signature comes directly after them.
  std::copy_n(signature, 4, file.begin() + 1080);
  return file;
}

void WriteSampleRecord(WorkingCopy& copy, const ModuleLayout& layout, int slot, const SampleInfo& sample) {
  // The slot decides the offset written to, so one outside the layout would overwrite other parts
  // of the module.
  if (slot < 1 || slot > layout.sampleSlots) throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "sample slot out of range");
  copy.Write(SampleRecordOffset(slot), EncodeSampleRecord(sample));
}

void LoadPatternRows(const WorkingCopy& copy, const ModuleLayout& layout, int16_t patternNumber, PatternRows& rows,
                     int firstChannel) {
  // Bytes past the end of a cut-off module read as zero, so such a pattern
  // still gives 64 rows of 46 characters.
  std::vector<uint8_t> block = ReadPattern(copy, layout, patternNumber);
  for (int r = 0; r < kPatternRowsPerPattern; ++r) {
    std::string& text = rows[static_cast<size_t>(r)];
    // Each row starts as blanks of the full length, which also removes the text of a pattern shown
    // before.
    text.assign(kRowTextLength, ' ');
    FormatPatternRow(block, text, r, layout.channels, firstChannel);
  }
}

}  // namespace tw
