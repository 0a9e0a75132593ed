#pragma once
// Drive and directory services over the file system.
#include <string>
#include <vector>

#include "model/TextHelpers.h"
#include "platform/Pc.h"

namespace tw {

// There are no drive letters on this system: selecting one does nothing.
void SelectDrive(Pc& pc, const std::string& drive);
// The absolute current directory.
std::string CurrentDirectory(Pc& pc);
// No drive letters exist here.
bool DriveExists(Pc& pc, const std::string& drive);
// Find-first succeeds for the name (wildcards allowed); directories are not
// files here (ask pc.dos.IsDirectory for those).
bool FileExists(Pc& pc, const std::string& name);

// A list entry as the lists show it: the full name, and its 12-character field.
struct ListEntry {
  std::string name;
  std::string field;  // 12 characters: the name padded, or cut with a mark
};
// Subdirectories of the current directory, ".." first, at most capacity.
std::vector<ListEntry> ListDirectories(Pc& pc, size_t capacity);
// Files matching the pattern (case-insensitive), sorted, at most capacity.
// A pattern of several wildcards separated by ";" ("*.WAV;*.FLAC") lists the
// files any of them matches, each once.
std::vector<ListEntry> ListFiles(Pc& pc, const std::string& pattern, size_t capacity);
// The 12-character field for a name: its glyphs padded with blanks, or cut
// to 11 with a "\xAF" (») mark.
std::string ListField(const std::string& name);
// The code page 437 glyphs a file or directory name shows as, one per
// character: UTF-8 decoded, "?" for control characters and for characters
// the code page lacks, a byte that is no part of a character as its own glyph.
std::string NameGlyphs(const std::string& name);
// Where each of those characters starts in the name's bytes, one entry per
// glyph: a cell of the shown name maps back to the bytes it stands for.
std::vector<size_t> NameCharacterStarts(const std::string& name);
// Glyphs cut to width, with a "\xAF" mark where the cut is: the start is kept
// and the mark stands at the end, or the end is kept with the mark in front.
enum class GlyphsKept { kStart, kEnd };
std::string FitGlyphs(const std::string& glyphs, size_t width, GlyphsKept kept);

}  // namespace tw
