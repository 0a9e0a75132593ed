/*
 * Turns the song into a text listing, writes it to a file the user picks, and offers that file to
 * a printer spooler. PrintSong settles the name, the path and the question about overwriting
 * before SongListing builds any text, and it looks for a spooler only once the file is written.
 * SongListing gathers its text in code page 437 and converts it in one go at the end.
 */
#include "app/SongListing.h"

#include <cstdio>
#include <set>

#include "app/OverwriteQuestion.h"
#include "app/PrinterSpooler.h"
#include "app/Program.h"
#include "editors/InstrumentPane.h"
#include "model/TextHelpers.h"
#include "platform/CodePage437.h"
#include "model/NoteTable.h"
#include "tui/DialogBoxes.h"
#include "tui/FileDialog.h"
#include "tui/MessageBox.h"

namespace tw {

namespace {

constexpr size_t kSampleNameLength = 22;

// The line feed is kept out of the conversion because code page 437 has a glyph at that code too.
// The cast keeps characters above 127 from turning negative.
std::string Utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) out += c == '\n' ? std::string("\n") : Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

std::string Number(int value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// " 01. NAME" with the name padded with blanks to its 22 characters (the
// screen's dots are no part of a text file).
std::string SampleLine(const Song& song, int slot) {
  std::string name = song.samples[static_cast<size_t>(slot)].name.substr(0, kSampleNameLength);
  name.resize(kSampleNameLength, ' ');
  return Number(slot, " %02d. ") + name + " ";
}

}  // namespace

// Only the last extension goes: "a.b.mod" gives "a.b.TXT". A dot in first place is no extension,
// so ".mod" gives ".mod.TXT", and an empty name gives "NONAME.TXT".
std::string ListingFileName(const std::string& moduleFileName) {
  std::string base = FileNamePart(moduleFileName);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return (base.empty() ? "NONAME" : base) + ".TXT";
}

std::string SongListing(const Song& song, const WorkingCopy& copy, bool hexMode) {
  // The file name is the file system's text already; the rest is code page 437.
  const std::string head = Utf8("Song title: " + song.songTitle + "\n") + "File name:  " + song.moduleFileName + "\n\n";
  std::string text = "Instruments\n";
  for (int slot = 1; slot <= song.layout.sampleSlots; ++slot) {
    const SampleInfo& s = song.samples[static_cast<size_t>(slot)];
    text += SampleLine(song, slot) + " Length: " + InstrumentValueText(s.length, hexMode) +
            "  LoopS: " + InstrumentValueText(s.loopStart, hexMode) + "  LoopL: " +
            InstrumentValueText(s.loopLength, hexMode) + "  Volume: " + InstrumentValueText(s.volumeWord, hexMode) +
            "\n";
  }
  const int positions = std::min<int>(song.songLength, kOrderPositions);
  text += "\nSequence (" + std::to_string(positions) + " positions)\n";
  for (int p = 0; p < positions; ++p) {
    text += Number(p, "%3d:") + Number(song.orderTable[static_cast<size_t>(p)], " %-3d");
    // Ten entries to a line. With 12 positions the breaks follow 9 and 11; with exactly 10 both
    // conditions meet at 9 and give one break.
    text += p % 10 == 9 || p == positions - 1 ? "\n" : " ";
  }
  // Each pattern once, where the song first plays it.
  std::set<int16_t> listed;
  for (int p = 0; p < positions; ++p) {
    const int16_t pattern = song.orderTable[static_cast<size_t>(p)];
    // The insert fails for a pattern already listed: the sequence 0, 1, 0, 2 lists patterns 0, 1
    // and 2 at positions 0, 1 and 3.
    if (!listed.insert(pattern).second) continue;
    text += "\nPattern " + std::to_string(pattern) + " (position " + std::to_string(p) + ")\n";
    const std::vector<uint8_t> block = ReadPattern(copy, song.layout, pattern);
    const int channels = song.layout.channels;
    for (int r = 0; r < kPatternRowsPerPattern; ++r) {
      // Every channel on one line, four at a time after the row number.
      std::string line;
      for (int first = 0; first < channels; first += 4) {
        std::string part(kRowTextLength, ' ');
        FormatPatternRow(block, part, r, channels, first);
        // Each group of four is formatted with its own row number in front; later groups drop
        // those two characters so the number stands once.
        line += first == 0 ? part : part.substr(2);
      }
      // Two characters for the row number and 11 per channel: 46 for 4 channels, 68 for 6, where
      // the unused part of the second group is cut.
      line.resize(2 + 11 * static_cast<size_t>(channels));
      text += line + "\n";
    }
  }
  return head + Utf8(text);
}

void PrintSong(App& app) {
  std::string name;
  if (!FileDialog(app.tui, name, FileDialogSetup{"Print", "*.TXT", ListingFileName(app.song.moduleFileName)}))
    return;
  std::string path;
  if (!Guarded(app, [&] { path = ModulePath(app, name); })) return;
  if (!MayWriteFile(app, path)) return;
  // The status box lives inside this lambda, so it is gone before the printer question appears.
  const bool written = Guarded(app, [&] {
    StatusBoxScope box(app.tui, "Printing song...");
    const std::string listing = SongListing(app.song, app.Copy(), app.config.HexOn());
    WriteWholeFile(app.pc.dos, path, std::vector<uint8_t>(listing.begin(), listing.end()));
  });
  if (!written) return;
  const std::optional<std::string> spooler = FindPrinterSpooler();
  if (spooler && AskYesNo(app.tui, "Send to printer?  (Y/N)")) Guarded(app, [&] { SendToPrinter(*spooler, path); });
}

}  // namespace tw
