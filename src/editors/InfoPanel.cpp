/*
 * Paints the fixed backdrop of the 80 by 50 text screen and fills in the two-row song panel at its
 * foot. DrawMainScreen sets the video mode and lays down the menu line, the desk and the labels;
 * ShowSongInfo later writes the values into the gaps the labels leave. Labels and values have
 * separate literal positions that must agree, so moving a label means moving its value too.
 */
#include "editors/InfoPanel.h"

#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

const char* const kMenuBarText = "   File  Edit  Play  Samples  Configuration";

std::string MenuBarLine() {
  std::string bar = kMenuBarText;
  bar.resize(80, ' ');
  return bar;
}

namespace {

void DrawPanelLabels(Pc& pc, const ColorScheme& colors) {
  int normal = colors.infoNormal;
  PutText(pc, std::string(80, ' '), 49, 1, normal);
  PutText(pc, std::string(80, ' '), 50, 1, normal);
  PutText(pc, "File Name: ", 49, 2, normal);
  PutText(pc, "File Size: ", 49, 27, normal);
  PutText(pc, "Song Name: ", 49, 48, normal);
  PutText(pc, "Total Patterns: ", 50, 2, normal);
  PutText(pc, "Song Length: ", 50, 27, normal);
  PutText(pc, "Total Samples: ", 50, 48, normal);
}

// The result is exactly 20 characters, long titles cut and short ones filled, so a new title
// covers the whole of the old one without clearing the row.
std::string PaddedTitle(const std::string& title) {
  std::string t = title.substr(0, 20);
  t.resize(20, '\xF9');
  return t;
}

}  // namespace

void DrawMainScreen(Tui& tui, const ColorScheme& colors) {
  Pc& pc = tui.pc;
  pc.video.SetMode(3);
  pc.video.Set50Lines();
  pc.video.Clear(0x0F);
  PutText(pc, MenuBarLine(), 1, 1, colors.menuNormal);
  for (int r = 2; r <= 48; ++r) PutText(pc, std::string(80, '\xB0'), r, 1, colors.backgroundFill);
  DrawPanelLabels(pc, colors);
}

void ShowSongInfo(Tui& tui, const Song& song, const ColorScheme& colors) {
  Pc& pc = tui.pc;
  HidePointer(tui);
  // Blanks both rows before writing the labels, which removes the tail of longer old values and
  // the sample or channel note of the song shown before.
  DrawPanelLabels(pc, colors);
  int high = colors.infoHigh;
  // The name field ends a blank before the size label; a longer name is cut with a mark.
  std::string name = FitGlyphs(NameGlyphs(FileNamePart(song.moduleFileName)), 13, GlyphsKept::kStart);
  PutText(pc, name, 49, 13, high);
  PutText(pc, std::to_string(song.fileSize), 49, 38, high);
  PutText(pc, PaddedTitle(song.songTitle), 49, 59, high);
  PutText(pc, std::to_string(song.patternCount), 50, 18, high);
  PutText(pc, std::to_string(song.songLength), 50, 40, high);
  PutText(pc, std::to_string(song.sampleCount), 50, 63, high);
  // A layout other than 31 samples on 4 channels is told at the row's end.
  if (song.layout.sampleSlots == 15) {
    PutText(pc, "15", 50, 70, high);
    PutText(pc, " samples", 50, 72, colors.infoNormal);
  } else if (song.layout.channels != 4) {
    // The label takes columns 69 to 78, which leaves 79 and 80 for a count of up to two digits.
    PutText(pc, "Channels: ", 50, 69, colors.infoNormal);
    PutText(pc, std::to_string(song.layout.channels), 50, 79, high);
  }
  ShowPointer(tui);
}

void ShowSongTitleValue(Tui& tui, const Song& song, const ColorScheme& colors) {
  PutText(tui.pc, PaddedTitle(song.songTitle), 49, 59, colors.infoHigh);
}

}  // namespace tw
