#pragma once
// The MOD file layout and the working copy that holds the open module: the
// header read into the Song, patterns and sample data read from the copy, the
// title and sample records written into it, and the copies in both directions.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ModuleLayout.h"
#include "model/Song.h"
#include "model/WorkingCopy.h"
#include "platform/Dos.h"

namespace tw {

constexpr uint32_t kCopyChunk = 16000;

constexpr uint32_t SampleRecordOffset(int slot) { return 20 + 30 * static_cast<uint32_t>(slot - 1); }

// Copies source onto target in chunks of 16000 bytes. The target is written
// beside itself and renamed into place, so it is never left half written; a
// failing read or write leaves the target as it was and raises the error.
void CopyFile(Dos& dos, const std::string& source, const std::string& target);

// Writes a whole file beside target and renames it into place: the target is
// either left as it was or holds all of the bytes.
void WriteWholeFile(Dos& dos, const std::string& target, const std::vector<uint8_t>& bytes);

// What the file at path is, from its first bytes (see DetectModuleKind).
ModuleKind ReadModuleKind(Dos& dos, const std::string& path);
// "NAME is an XM module, not a MOD." for a file of another format.
std::string ForeignFormatMessage(const std::string& fileName, const std::string& what);
// Raised where a file of another format is refused; what() is that message.
class NotAModule : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the header into song, in the layout the copy's bytes tell.
void ReadModuleHeader(const WorkingCopy& copy, Song& song);
// Pattern pattern (clamped to 0..127) of a module of that layout.
std::vector<uint8_t> ReadPattern(const WorkingCopy& copy, const ModuleLayout& layout, int pattern);
// Fills all 64 rows from pattern patternNumber of the working copy, showing
// the four channels from firstChannel on.
void LoadPatternRows(const WorkingCopy& copy, const ModuleLayout& layout, int16_t patternNumber, PatternRows& rows,
                     int firstChannel);
void WriteTitle(WorkingCopy& copy, const std::string& title);
// Slots past the layout's last record raise error 9.
void WriteSampleRecord(WorkingCopy& copy, const ModuleLayout& layout, int slot, const SampleInfo& sample);
std::vector<uint8_t> EncodeSampleRecord(const SampleInfo& sample);
// A whole module file for a song held only in memory (the new song): its
// header and as many empty patterns as it counts, no sample data, in the
// standard layout.
std::vector<uint8_t> EncodeSongFile(const Song& song);

}  // namespace tw
