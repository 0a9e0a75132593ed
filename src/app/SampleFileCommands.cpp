#include "app/SampleFileCommands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/OverwriteQuestion.h"
#include "app/Program.h"
#include "model/SampleData.h"
#include "app/SongEdits.h"
#include "app/SongHistory.h"
#include "editors/InstrumentPane.h"
#include "editors/PaneLayout.h"
#include "platform/CodePage437.h"
#include "sound/SampleSoundFile.h"
#include "sound/SampleUpload.h"
#include "model/TextHelpers.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/FileDialog.h"
#include "tui/MessageBox.h"

namespace tw {

namespace {

constexpr size_t kNameLength = 22;
constexpr uint16_t kFullVolume = 64;

const PaneOrigin& InstrumentsOrigin(const App& app) { return app.config.panes[kInstrumentsPane]; }

void ShowInstruments(App& app) {
  DrawInstrumentList(app.tui, InstrumentsOrigin(app), app.song);
  ShowInstrumentDetail(app.tui, InstrumentsOrigin(app), app.song, app.config.HexOn(), app.view.currentSample, -1);
  // Drawn again over whatever the boxes of the command left: the active pane's double frame.
  MarkActivePane(app.tui, app.song, app.view, app.config);
}

// The card again, for the player in use, after a command changed one slot:
// only that slot's sample is reported when it does not fit, the others
// were told of when the module was opened.
void Reupload(App& app, int slot) {
  WorkingCopy& copy = app.Copy();
  Guarded(app, [&] { UploadModuleSamples(app, copy, slot); });
}

// The rate the player in use plays C-2 at: what a loaded sample is resampled
// to and what Write Sample's files say.
int C2RateInUse(const App& app) { return app.player->C2Rate(); }

// "NAME is not a sound file.", the name cut to fit the status box.
std::string NotSoundMessage(const std::string& path) {
  const std::string rest = " is not a sound file.";
  return FitGlyphs(NameGlyphs(FileNamePart(path)), 70 - rest.size(), GlyphsKept::kStart) + rest;
}

// Reads the file the user chose into the slot: false when nothing changed.
bool LoadInto(App& app, int slot, const std::string& name) {
  SampleSound sound;
  std::string path;
  bool notSound = false;
  const bool read = Guarded(
      app,
      [&] {
        path = ModulePath(app, name);
        RequireFile(app, path);
        StatusBoxScope box(app.tui, "Reading sample...");
        try {
          sound = ReadSampleSound(app.pc.dos, path, C2RateInUse(app));
        } catch (const NotASoundFile&) {
          notSound = true;
        }
      },
      name);
  if (!read) return false;
  if (notSound) {
    ShowMessage(app.tui, NotSoundMessage(path));
    return false;
  }
  SampleInfo sample;
  sample.name = SampleNameForFile(path);
  sample.length = static_cast<uint16_t>(sound.data.size() / 2);
  sample.volumeWord = kFullVolume;
  sample.loopStart = static_cast<uint16_t>(sound.hasLoop ? sound.loopStart / 2 : 0);
  sample.loopLength = static_cast<uint16_t>(sound.hasLoop ? sound.loopLength / 2 : 1);
  WorkingCopy& copy = app.Copy();
  if (!Guarded(app, [&] { ReplaceSample(copy, app.song, slot, sample, sound.data); })) return false;
  MarkSongEdited(app);
  ShowInstruments(app);
  if (sound.cut) ShowMessage(app.tui, "Sample " + TwoDigits(slot) + " cut to 65535 words.");
  return true;
}

// The slot's sample cut to the longest the default player's card upload takes.
void CutForCard(App& app, int slot) {
  SampleInfo sample = app.song.samples[static_cast<size_t>(slot)];
  WorkingCopy& copy = app.Copy();
  Guarded(app, [&] {
    std::vector<uint8_t> data = ReadSampleData(copy, app.song, slot);
    data.resize(2u * kLargestCardSampleWords);
    sample.length = kLargestCardSampleWords;
    if (sample.loopLength > 1 && sample.loopStart < kLargestCardSampleWords) {
      sample.loopLength = std::min<uint16_t>(sample.loopLength,
                                             static_cast<uint16_t>(kLargestCardSampleWords - sample.loopStart));
    } else {
      sample.loopStart = 0;
      sample.loopLength = 1;
    }
    ReplaceSample(copy, app.song, slot, sample, data);
    MarkSongEdited(app);
  });
  ShowInstruments(app);
}

// One code point from UTF-8 at i (moved past it); a broken sequence gives U+FFFD.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  // The lead byte tells how many bytes follow; a stray continuation byte (0x80 to 0xBF) gives -1.
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // Masks off the length bits. For E2 82 AC, more is 2 and the mask 0x0F, leaving 2; the next two
  // bytes make it 0x82 and then 0x20AC.
  char32_t cp = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The offending byte is not consumed, so the next call starts on it and a good character after
    // a broken one survives.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

std::string SampleNameForFile(const std::string& path) {
  std::string base = FileNamePart(path);
  const size_t dot = base.find_last_of('.');
  // Only the last extension goes: "kick.v2.wav" gives "kick.v2". A dot in first place is kept, so
  // ".WAV" does not become an empty name.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  // Each code point adds one byte to name, so the limit counts characters and not UTF-8 bytes.
  for (size_t i = 0; i < base.size() && name.size() < kNameLength;) {
    const char32_t cp = NextCodePoint(base, i);
    const uint8_t b = cp >= 0x20 && cp < 0x7F ? static_cast<uint8_t>(cp) : UnicodeToCp437(cp);
    name.push_back(b >= 0x20 ? static_cast<char>(b) : '?');
  }
  return name;
}

std::string FileNameForSample(const std::string& sampleName, int slot) {
  std::string name;
  for (char c : sampleName) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = b > 0x20 && b < 0x7F && std::string("/\\:*?\"<>|").find(c) == std::string::npos;
    name.push_back(plain ? c : '_');
  }
  // Trims the substitutes at both ends: "  Bass:1 " becomes "__Bass_1_" and then "Bass_1". A name
  // of only blanks or dots ends up empty and takes the slot number instead.
  const size_t first = name.find_first_not_of("_."), last = name.find_last_not_of("_.");
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  return name.empty() ? "SAMPLE" + TwoDigits(slot) : name;
}

void EraseCurrentSample(App& app) {
  const int slot = app.view.currentSample;
  const SampleInfo& now = app.song.samples[static_cast<size_t>(slot)];
  // Nothing to erase: no question, and no edit.
  if (now.length == 0 && now.name.empty()) {
    ShowMessage(app.tui, "Sample " + TwoDigits(slot) + " is empty.");
    return;
  }
  if (!AskYesNo(app.tui, "Erase sample " + TwoDigits(slot) + "?  (Y/N)")) return;
  WorkingCopy& copy = app.Copy();
  if (!Guarded(app, [&] { ReplaceSample(copy, app.song, slot, EmptySample(), {}); })) return;
  MarkSongEdited(app);
  Reupload(app, slot);
  ShowInstruments(app);
}

void LoadSampleIntoMemory(App& app) {
  std::string name;
  if (!FileDialog(app.tui, name, FileDialogSetup{"Load Sample", kSoundFilePatterns, ""})) return;
  const int slot = app.view.currentSample;
  bool loaded = false;
  EditSong(app, [&] { loaded = LoadInto(app, slot, name); });
  if (!loaded) return;
  // Longer than the default player's card takes: cutting it is a step of its
  // own, so that Undo gives the whole sample back.
  bool told = false;
  const std::optional<uint16_t> largest = app.player->LargestSampleWords();
  if (largest && app.song.samples[static_cast<size_t>(slot)].length > *largest) {
    told = true;
    if (AskYesNo(app.tui, "Sample too long for the card.  Cut to " + std::to_string(kLargestCardSampleWords) +
                              " words? (Y/N)"))
      EditSong(app, [&] { CutForCard(app, slot); });
  }
  // Kept whole, it is not loaded into the card: the question said so already.
  Guarded(app, [&] { UploadModuleSamples(app, app.Copy(), told ? -1 : slot); });
  MarkActivePane(app.tui, app.song, app.view, app.config);
}

void WriteSampleIntoFile(App& app) {
  const int slot = app.view.currentSample;
  const SampleInfo& sample = app.song.samples[static_cast<size_t>(slot)];
  // A single word is the format's mark of an empty slot, not a sound.
  if (sample.length <= 1) {
    ShowMessage(app.tui, "Sample " + TwoDigits(slot) + " is empty.");
    return;
  }
  std::string name;
  const std::string suggested = FileNameForSample(sample.name, slot) + ".WAV";
  if (!FileDialog(app.tui, name, FileDialogSetup{"Write Sample", "*.WAV", suggested})) return;
  std::string path;
  std::optional<SoundFileKind> kind;
  if (!Guarded(app, [&] {
        path = ModulePath(app, name);
        kind = SoundFileKindFor(path);
        // An extension of a kind of file it cannot write: nothing is written under that name.
        if (!kind) throw RuntimeError(ErrorNumber::kBadFileName, path + ": no sound file of this kind is written");
      }, name))
    return;
  if (!MayWriteFile(app, path)) return;
  Guarded(app, [&] {
    StatusBoxScope box(app.tui, "Writing sample...");
    const std::vector<uint8_t> data = ReadSampleData(app.Copy(), app.song, slot);
    size_t loopStart = 0, loopLength = 0;
    if (sample.loopLength > 1 && 2u * sample.loopStart < data.size()) {
      loopStart = 2u * sample.loopStart;
      loopLength = std::min<size_t>(2u * sample.loopLength, data.size() - loopStart);
    }
    WriteWholeFile(app.pc.dos, path, EncodeSampleSound(data, loopStart, loopLength, *kind, C2RateInUse(app)));
  }, name);
}

}  // namespace tw
