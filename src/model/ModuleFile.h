#pragma once
// The MOD file layout and the working copy that holds the open module: the
// header read into the Song, patterns and sample data read from the copy, the
// title and sample records written into it, and the copies in both directions.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Song.h"
#include "model/WorkingCopy.h"
#include "platform/Dos.h"

namespace tw {

constexpr uint32_t kHeaderSize = 1084;
constexpr uint32_t kPatternSize = 1024;
constexpr uint32_t kCopyChunk = 16000;

constexpr uint32_t PatternOffset(int pattern) {
  return kHeaderSize + kPatternSize * static_cast<uint32_t>(pattern);
}
constexpr uint32_t SampleRecordOffset(int slot) { return 20 + 30 * static_cast<uint32_t>(slot - 1); }

// Copies source onto target in chunks of 16000 bytes. The target is written
// beside itself and renamed into place, so it is never left half written; a
// failing read or write leaves the target as it was and raises the error.
void CopyFile(Dos& dos, const std::string& source, const std::string& target);

// Writes a whole file beside target and renames it into place: the target is
// either left as it was or holds all of the bytes.
void WriteWholeFile(Dos& dos, const std::string& target, const std::vector<uint8_t>& bytes);

void ReadModuleHeader(const WorkingCopy& copy, Song& song);
std::vector<uint8_t> ReadPattern(const WorkingCopy& copy, int pattern);
// Fills all 64 rows from pattern patternNumber of the working copy.
void LoadPatternRows(const WorkingCopy& copy, int16_t patternNumber, PatternRows& rows);
void WriteTitle(WorkingCopy& copy, const std::string& title);
void WriteSampleRecord(WorkingCopy& copy, int slot, const SampleInfo& sample);
std::vector<uint8_t> EncodeSampleRecord(const SampleInfo& sample);
// A whole module file for a song held only in memory (the new song): its
// header and as many empty patterns as it counts, no sample data.
std::vector<uint8_t> EncodeSongFile(const Song& song);

}  // namespace tw
