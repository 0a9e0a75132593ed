#pragma once
// The module as the program holds it in memory, and the user's place in it.
// Pattern and sample data stay in the working copy and are read when needed.
#include <array>
#include <cstdint>
#include <string>

#include "model/ModuleLayout.h"

namespace tw {

struct SampleInfo {
  std::string name;        // up to 22 characters, cut at the first NUL
  uint16_t length = 0;     // in words
  uint16_t volumeWord = 0; // bits 0-7 volume, bits 8-15 finetune
  uint16_t loopStart = 0;  // in words
  uint16_t loopLength = 0; // in words
};

constexpr int kSampleSlots = 31;
constexpr int kOrderPositions = 128;
constexpr int kPatternRowsPerPattern = kPatternRows;
constexpr int kRowTextLength = 46;

using OrderTable = std::array<int16_t, kOrderPositions>;
using PatternRows = std::array<std::string, kPatternRowsPerPattern>;

struct Song {
  std::string moduleFileName;
  std::string songTitle;
  int32_t fileSize = 0;
  int16_t sampleCount = 0;
  int16_t songLength = 1;
  int16_t patternCount = 1;
  ModuleLayout layout;  // as the file's bytes tell
  std::array<SampleInfo, kSampleSlots + 1> samples{};  // index 0 unused
  OrderTable orderTable{};
  PatternRows patternRows{};
};

enum PaneId : int16_t { kPatternsPane = 1, kInstrumentsPane = 2, kSequencePane = 3 };

struct ViewState {
  int16_t activePane = kPatternsPane;
  int16_t currentSample = 1;
  int16_t currentOrder = 0;
  int16_t currentPattern = 0;
  int16_t cursorRow = 0;
  int16_t topRow = 0;
  int16_t firstChannel = 0;  // the Patterns pane shows channels firstChannel..+3
  // The default player has said that True Playback plays every channel of
  // this module (it plays four); reset with the view when a module is opened.
  bool toldTrueChannels = false;
  // With Edit Patterns on: the cell cursor's channel (of the module, 0-based)
  // and column within the cell (see CellColumn), and the corner a block was
  // marked from (the cursor is the other corner).
  int16_t cursorChannel = 0;
  int16_t cursorColumn = 0;
  bool marking = false;
  int16_t markRow = 0;
  int16_t markChannel = 0;
  // The octave the lower row of note keys plays (1..3) and the rows the
  // cursor moves after an entry (0..16): kept from song to song.
  int16_t octave = 2;
  int16_t step = 1;
};

// The empty, untitled song.
void NewSong(Song& song);
void ResetViewState(ViewState& view);

}  // namespace tw
