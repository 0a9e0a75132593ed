// The Samples menu's commands, Print and the play modes with the real program
// on a pseudo-terminal, on real modules: what the screen shows, what the
// working copy holds afterwards and, where Save writes it, the saved module
// byte for byte.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "e2e/ProgramOnPty.h"
#include "support/Corpus.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnPty;
using test::TempDir;

// Drives the program through its menus and dialogs and compares the screen, the working copy and
// saved files with values computed from the module's own bytes. A test calls Start, which copies a
// module into a temporary directory, launches the program there and returns the bytes as they
// were. Menu keys and dialogs then change the song, and the working copy is read back and compared
// with an expected byte vector. Screen positions are fixed, so they hold for the default
// configuration that the fixture writes first.
constexpr int kPaneTop = 10, kPaneBottom = 46;  // the Patterns pane's rows with the default layout
constexpr int kPatternNumberRow = 9;

// What a test needs to know of a module, read straight from its bytes.
struct ModuleBytes {
  std::vector<uint8_t> bytes;
  int songLength = 0, patternCount = 0;

  explicit ModuleBytes(std::vector<uint8_t> b) : bytes(std::move(b)) {
    songLength = bytes[950];
    for (size_t p = 0; p < static_cast<size_t>(songLength); ++p) patternCount = std::max(patternCount, bytes[952 + p] + 1);
  }
  int Order(int position) const { return bytes[952 + static_cast<size_t>(position)]; }
  size_t Record(int slot) const { return 20 + 30 * static_cast<size_t>(slot - 1); }
  int Word(size_t at) const { return bytes[at] << 8 | bytes[at + 1]; }
  int Length(int slot) const { return Word(Record(slot) + 22); }
  size_t DataStart(int slot) const {
    size_t at = 1084 + 1024 * static_cast<size_t>(patternCount);
    for (int s = 1; s < slot; ++s) at += 2 * static_cast<size_t>(Length(s));
    return at;
  }
  std::vector<uint8_t> Data(int slot) const {
    auto from = bytes.begin() + static_cast<std::ptrdiff_t>(DataStart(slot));
    return {from, from + 2 * Length(slot)};
  }
  static int CellSample(const uint8_t* c) { return (c[0] & 0xF0) | (c[2] >> 4); }
  const uint8_t* Cell(int pattern, int row, int channel) const {
    return &bytes[1084 + 1024 * static_cast<size_t>(pattern) + 16 * static_cast<size_t>(row) + 4 * static_cast<size_t>(channel)];
  }
  // Every use of a sample in song order: (position, row, channel).
  std::vector<std::array<int, 3>> Uses(int sample) const {
    std::vector<std::array<int, 3>> uses;
    for (int p = 0; p < songLength; ++p)
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c)
          if (CellSample(Cell(Order(p), r, c)) == sample) uses.push_back({p, r, c});
    return uses;
  }
};

// The module with the slot given a loaded sample: its name, volume 64,
// finetune 0, the loop (none: 0 and 1) and its data in place of the old.
std::vector<uint8_t> WithSample(const ModuleBytes& m, int slot, const std::string& name,
                                const std::vector<uint8_t>& data, int loopStart = 0, int loopLength = 1) {
  std::vector<uint8_t> out = m.bytes;
  const auto start = out.begin() + static_cast<std::ptrdiff_t>(m.DataStart(slot));
  out.erase(start, start + 2 * m.Length(slot));
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(m.DataStart(slot)), data.begin(), data.end());
  std::vector<uint8_t> record(30, 0);
  std::copy(name.begin(), name.end(), record.begin());
  const auto word = [&](size_t at, size_t v) {
    record[at] = static_cast<uint8_t>(v >> 8);
    record[at + 1] = static_cast<uint8_t>(v);
  };
  word(22, data.size() / 2);
  record[25] = 64;
  word(26, static_cast<size_t>(loopStart));
  word(28, static_cast<size_t>(loopLength));
  std::copy(record.begin(), record.end(), out.begin() + static_cast<std::ptrdiff_t>(m.Record(slot)));
  return out;
}

// An 8-bit mono WAV of the signed data at the rate, with a loop (in bytes) when loopLength is not 0.
void WriteWav(const std::string& path, int rate, const std::vector<uint8_t>& data, size_t loopStart = 0,
              size_t loopLength = 0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  if (loopLength > 0) {
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = static_cast<uint32_t>(loopStart);
    instrument.loops[0].end = static_cast<uint32_t>(loopStart + loopLength);
    sf_command(f, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  std::vector<short> frames(data.size());
  for (size_t i = 0; i < data.size(); ++i) frames[i] = static_cast<short>(static_cast<int8_t>(data[i]) * 256);
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
  sf_close(f);
}

// Signed 8-bit data of n bytes that is not silence, the same every time.
std::vector<uint8_t> SomeSound(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((i * 7 + (i >> 5)) & 0xFF);
  return data;
}

// The rate and the signed 8-bit frames of a mono 8-bit sound file.
std::pair<int, std::vector<uint8_t>> ReadWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {0, {}};
  std::vector<short> frames(static_cast<size_t>(info.frames));
  sf_readf_short(f, frames.data(), info.frames);
  sf_close(f);
  std::vector<uint8_t> data;
  for (short v : frames) data.push_back(static_cast<uint8_t>(static_cast<int8_t>(v / 256)));
  return {info.samplerate, data};
}

const char* const kCutQuestion = "Sample too long for the card.  Cut to 16383 words? (Y/N)";

class SampleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_NEED_CORPUS(fs::exists(fs::path(TARNWICK_MODS_DIR) / "high-score.mod"),
                         "no high-score.mod in " << TARNWICK_MODS_DIR);
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
  }
  // Copies a module of the collection in (writable) and starts the program on it.
  ModuleBytes Start(const std::string& module, test::ProgramOptions o = {}) {
    fs::copy_file(fs::path(TARNWICK_MODS_DIR) / module, dir_ / module);
    fs::permissions(dir_ / module, fs::perms::owner_read | fs::perms::owner_write);
    if (o.unprivileged) test::GiveToUnprivileged(dir_.Path());
    o.args = {module};
    program_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
    EXPECT_TRUE(program_->WaitMainScreen()) << T().Screen();
    return ModuleBytes(dir_.Read(module));
  }
  PtyTerminal& T() { return program_->Term(); }
  ProgramOnPty& P() { return *program_; }
  std::vector<uint8_t> Copy() { return dir_.Read("TARNWICK.$$$"); }

  bool WaitText(const std::string& text, double seconds = 10) { return T().WaitForText(text, seconds); }
  void WaitGone(const std::string& text) {
    T().WaitFor([&] { return !T().ScreenContains(text); }, 10);
    T().WaitQuiet(0.3);
  }
  // A file dialog with this title: type the name and accept.
  void ChooseFile(const std::string& title, const std::string& name) {
    ASSERT_TRUE(WaitText(" " + title + " ")) << T().Screen();
    T().WaitQuiet(0.2);
    P().Type(name);
    T().SendKey(PtyKey::Enter);
    WaitGone(" " + title + " ");
  }
  // Moves the Instruments pane's selection to the slot (from slot 1, or the one given).
  void SelectSample(int slot, int from = 1) {
    P().Menu('e', 'i');
    for (int s = from; s < slot; ++s) {
      T().SendKey(PtyKey::Down);
      T().WaitQuiet(0.05);
    }
  }
  int BarRow() const {
    for (int r = kPaneTop; r <= kPaneBottom; ++r)
      if (!(program_->Term().Cell(r, 5).bgRgb == PtyRgb{0, 0, 0})) return r;
    return -1;
  }
  // The runs of cells the pane shows marked (white on blue): (row, first column) of each.
  std::vector<std::pair<int, int>> MarkedCells() const {
    std::vector<std::pair<int, int>> runs;
    for (int r = kPaneTop; r <= kPaneBottom; ++r) {
      int length = 0;
      for (int c = 2; c <= 48; ++c) {
        if (c <= 47 && program_->Term().Cell(r, c).bgPc == 1) {
          if (length++ == 0) runs.emplace_back(r, c);
        } else if (length > 0) {
          EXPECT_EQ(length, 10) << "a cell is ten characters";
          length = 0;
        }
      }
    }
    return runs;
  }
  // The number in the Patterns pane's frame: the ASCII after "[Patterns]" on its top line.
  std::string PatternNumber() const {
    std::string ascii;
    for (char c : program_->Term().Text(kPatternNumberRow))
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    const size_t at = ascii.find(']');
    if (at == std::string::npos) return "";
    const size_t first = ascii.find_first_not_of(' ', at + 1);
    if (first == std::string::npos) return "";
    return ascii.substr(first, ascii.find_first_not_of("0123456789", first) - first);
  }

  // Starts a Play menu item without waiting for quiet (the playing pane is never quiet).
  void Play(char item) {
    T().SendAlt('p');
    T().WaitQuiet(0.3);
    T().Send(std::string(1, item));
  }
  // The first pattern number the pane shows that is not `shown`.
  std::string FirstOtherPattern(const std::string& shown) {
    // On a timeout this returns the last number read, which may be `shown` or empty, so the
    // caller's comparison fails and prints it.
    std::string seen;
    T().WaitFor([&] {
      seen = PatternNumber();
      return !seen.empty() && seen != shown;
    }, 10);
    return seen;
  }

  TempDir dir_;
  // Declared after dir_ and so destroyed before it: the program is gone before its directory is.
  std::unique_ptr<ProgramOnPty> program_;
};

TEST_F(SampleCommands, EraseAsksThenTakesTheSampleOutAndSaveWritesThat) {
  const ModuleBytes m = Start("high-score.mod");
  P().Menu('s', 'e');
  ASSERT_TRUE(WaitText("Erase sample 01?  (Y/N)")) << T().Screen();
  T().Send("n");
  WaitGone("Erase sample");
  EXPECT_EQ(Copy(), m.bytes);

  P().Menu('s', 'e');
  ASSERT_TRUE(WaitText("Erase sample 01?  (Y/N)"));
  T().Send("y");
  WaitGone("Erase sample");
  T().WaitQuiet(0.5);
  // The record is empty with a loop of one word, and the later samples' data moved down.
  std::vector<uint8_t> expected = m.bytes;
  // Zeroing the record and setting its last byte to 1 makes the loop length word 0x0001.
  std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(m.Record(1)), 30, 0);
  expected[m.Record(1) + 29] = 1;
  // Both ends come from m, whose lengths are untouched; the record in `expected` already says
  // length 0 and would give an empty range.
  expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(m.DataStart(1)),
                 expected.begin() + static_cast<std::ptrdiff_t>(m.DataStart(2)));
  EXPECT_EQ(Copy(), expected);
  // Slot 1 is listed on row 11, slot 2 on row 12 and so on; the three middle dots stand for an
  // empty name.
  EXPECT_NE(T().Text(11).find("01. \xC2\xB7\xC2\xB7\xC2\xB7"), std::string::npos) << T().Text(11);
  EXPECT_NE(T().Text(50).find("Total Samples: 3"), std::string::npos) << T().Text(50);

  P().Menu('f', 's');
  T().WaitQuiet(1.0);
  EXPECT_EQ(dir_.Read("high-score.mod"), expected);
}

TEST_F(SampleCommands, AWrittenSampleLoadsBackIntoAnotherSlotWithTheSameBytesAndLoop) {
  const ModuleBytes m = Start("tecnoballz.mod");  // sample 1 loops from word 49 for 3444 words
  P().Menu('s', 'w');
  ASSERT_TRUE(WaitText("music_from_reg.WAV")) << T().Screen();  // the suggested name
  ChooseFile("Write Sample", "one.wav");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("one.wav"); }, 10));
  SF_INFO info{};
  SNDFILE* f = sf_open((dir_ / "one.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 8366);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  // The length is in words and the file has one 8-bit frame per byte, hence the factor 2.
  EXPECT_EQ(info.frames, 2 * m.Length(1));

  // Writing there again asks first; N leaves the file alone.
  ASSERT_EQ(::chmod((dir_ / "one.wav").c_str(), 0644), 0);
  const std::vector<uint8_t> written = dir_.Read("one.wav");
  // Known contents of another kind show whether N really left the file alone, and later that Y
  // replaced it.
  dir_.Write("one.wav", std::string("keep me"));
  P().Menu('s', 'w');
  ChooseFile("Write Sample", "one.wav");
  ASSERT_TRUE(WaitText("File exists.  Overwrite? (Y/N)")) << T().Screen();
  T().Send("n");
  WaitGone("Overwrite?");
  EXPECT_EQ(dir_.Read("one.wav"), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  P().Menu('s', 'w');
  ChooseFile("Write Sample", "one.wav");
  ASSERT_TRUE(WaitText("File exists.  Overwrite? (Y/N)"));
  T().Send("y");
  WaitGone("Overwrite?");
  T().WaitQuiet(0.5);
  EXPECT_EQ(dir_.Read("one.wav"), written);

  // Slot 3 gets it: same bytes, the loop, volume 64, finetune 0, the file's name.
  SelectSample(3);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "one.wav");
  T().WaitQuiet(1.0);
  const ModuleBytes after(Copy());
  EXPECT_EQ(after.Data(3), m.Data(1));
  const std::vector<uint8_t> record(after.bytes.begin() + static_cast<std::ptrdiff_t>(after.Record(3)),
                                    after.bytes.begin() + static_cast<std::ptrdiff_t>(after.Record(3) + 30));
  std::vector<uint8_t> want(30, 0);
  std::copy_n("one", 3, want.begin());
  // Offset 22 holds the length in words, 24 the finetune, 25 the volume, and 26 to 29 the loop's
  // start and length. Length and loop must match slot 1, since they travelled through the sound
  // file.
  std::copy_n(m.bytes.begin() + static_cast<std::ptrdiff_t>(m.Record(1) + 22), 2, want.begin() + 22);
  want[24] = 0;
  want[25] = 64;
  std::copy_n(m.bytes.begin() + static_cast<std::ptrdiff_t>(m.Record(1) + 26), 4, want.begin() + 26);
  EXPECT_EQ(record, want);
  // Data(4) is located with the new length of slot 3, so this also fails when the length and the
  // data stored for that slot disagree.
  EXPECT_EQ(after.Data(4), m.Data(4));  // later samples moved, whole
  EXPECT_NE(T().Text(13).find("03. one"), std::string::npos) << T().Text(13);
  EXPECT_NE(T().ScreenContains("LoopS: 49"), false) << T().Screen();
}

TEST_F(SampleCommands, BadSoundFilesLeaveTheSongAsItWas) {
  const ModuleBytes m = Start("high-score.mod");
  dir_.Write("letter.wav", std::string("Dear Sir, this is not a sound at all.\n"));
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "letter.wav");
  ASSERT_TRUE(WaitText("letter.wav is not a sound file.")) << T().Screen();
  T().Send(" ");
  WaitGone("is not a sound file.");
  EXPECT_EQ(Copy(), m.bytes);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "missing.wav");
  ASSERT_TRUE(P().WaitBox(53)) << T().Screen();
  EXPECT_NE(T().Text(12).find("missing.wav"), std::string::npos) << T().Screen();  // the box names the file
  P().CloseBox();
  EXPECT_EQ(Copy(), m.bytes);
  EXPECT_TRUE(P().MainScreen());
}

TEST_F(SampleCommands, ATenMinuteFileIsCutWithItsMessage) {
  const ModuleBytes m = Start("high-score.mod");
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* f = sf_open((dir_ / "long.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> frames(8000 * 600);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>((i % 64) * 512 - 16384);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(f);
  }
  SelectSample(2);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "long.wav");
  ASSERT_TRUE(WaitText("Sample 02 cut to 65535 words.")) << T().Screen();
  T().Send(" ");
  WaitGone("cut to 65535");
  ASSERT_TRUE(WaitText(kCutQuestion)) << T().Screen();  // kept whole for True Playback
  T().Send("n");
  WaitGone("too long for the card");
  const ModuleBytes after(Copy());
  EXPECT_EQ(after.Length(2), 65535);
  EXPECT_EQ(after.bytes.size(), m.bytes.size() - 2 * static_cast<size_t>(m.Length(2)) + 131070);
  EXPECT_EQ(after.Data(3), m.Data(3));
  EXPECT_NE(T().Text(12).find("02. long"), std::string::npos) << T().Text(12);
}

// Longer than the default player's card takes: asked after the load. Y cuts
// it (its loop with it) as a step of its own, so Undo gives the whole sample
// back and Undo again the module; N keeps it whole without a word more.
TEST_F(SampleCommands, ASampleTooLongForTheCardIsCutOnYesAsAStepOfItsOwn) {
  const ModuleBytes m = Start("high-score.mod");
  const std::vector<uint8_t> data = SomeSound(40000);  // 20000 words at the card's own rate
  WriteWav(dir_ / "long.wav", 8366, data, 10000, 26000);
  const std::vector<uint8_t> whole = WithSample(m, 2, "long", data, 5000, 13000);
  const std::vector<uint8_t> cut =
      WithSample(m, 2, "long", std::vector<uint8_t>(data.begin(), data.begin() + 32766), 5000, 11383);
  SelectSample(2);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "long.wav");
  ASSERT_TRUE(WaitText(kCutQuestion)) << T().Screen();
  T().Send("y");
  WaitGone("too long for the card");
  EXPECT_EQ(Copy(), cut);
  EXPECT_FALSE(T().ScreenContains("loo large"));
  T().SendCtrl('u');
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), whole);
  T().SendCtrl('u');
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), m.bytes);
  T().SendCtrl('y');
  T().WaitQuiet(0.3);
  T().SendCtrl('y');
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), cut);
  P().Menu('f', 's');
  EXPECT_TRUE(T().WaitFor([&] { return dir_.Read("high-score.mod") == cut; }, 10)) << T().Screen();

  SelectSample(3, 2);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "long.wav");
  ASSERT_TRUE(WaitText(kCutQuestion)) << T().Screen();
  T().Send("n");
  WaitGone("too long for the card");
  T().WaitQuiet(0.5);
  EXPECT_FALSE(T().ScreenContains("loo large")) << T().Screen();
  EXPECT_EQ(Copy(), WithSample(ModuleBytes(cut), 3, "long", data, 5000, 13000));
}

// With True Playback a sample is loaded at the PAL Amiga's C-2 rate, 8287 Hz
// (a file of that rate taken as it is, however long), and Write Sample says
// that rate; the default player resamples such a file to its card's 8366 Hz.
TEST_F(SampleCommands, TruePlaybackLoadsAndWritesSamplesAtThePalRate) {
  const ModuleBytes m = Start("high-score.mod");
  const std::vector<uint8_t> data = SomeSound(40000);
  WriteWav(dir_ / "pal.wav", 8287, data);
  P().Menu('c', 't');
  T().WaitQuiet(0.5);
  SelectSample(2);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "pal.wav");
  T().WaitQuiet(1.0);
  EXPECT_FALSE(T().ScreenContains("too long")) << T().Screen();
  EXPECT_EQ(Copy(), WithSample(m, 2, "pal", data));
  P().Menu('s', 'w');
  ChooseFile("Write Sample", "two.wav");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("two.wav"); }, 10));
  T().WaitQuiet(0.5);
  EXPECT_EQ(ReadWav(dir_ / "two.wav"), std::make_pair(8287, data));

  P().Menu('c', 't');  // the default player again
  T().WaitQuiet(0.5);
  SelectSample(3, 2);
  P().Menu('s', 'l');
  ChooseFile("Load Sample", "two.wav");
  ASSERT_TRUE(WaitText(kCutQuestion)) << T().Screen();
  T().Send("n");
  WaitGone("too long for the card");
  EXPECT_NEAR(ModuleBytes(Copy()).Length(3), 20000 * 8366 / 8287.0, 4);
}

// Write Sample under a name of a kind it cannot write, or of an empty slot,
// writes nothing and says why; the Load Sample dialog lists every kind of
// sound file it reads and nothing else.
TEST_F(SampleCommands, WriteSampleRefusesWhatItCannotWriteAndLoadListsEverySoundFile) {
  const ModuleBytes m = Start("high-score.mod");
  P().Menu('s', 'w');
  ChooseFile("Write Sample", "one.mp3");
  ASSERT_TRUE(P().WaitBox(64)) << T().Screen();
  EXPECT_NE(T().Text(12).find("one.mp3"), std::string::npos) << T().Screen();
  P().CloseBox();
  EXPECT_FALSE(dir_.Exists("one.mp3"));
  SelectSample(5);
  P().Menu('s', 'w');
  ASSERT_TRUE(WaitText("Sample 05 is empty.")) << T().Screen();
  EXPECT_FALSE(T().ScreenContains(" Write Sample "));
  T().Send(" ");
  WaitGone("is empty.");

  for (const char* name : {"a.wav", "b.AIFF", "c.flac", "d.ogg", "e.aif", "f.txt", "g.mod"}) dir_.Write(name, "x");
  P().Menu('s', 'l');
  ASSERT_TRUE(WaitText(" Load Sample ")) << T().Screen();
  T().WaitQuiet(0.3);
  std::string list;
  for (int r = 23; r <= 31; ++r) list += T().Text(r) + "\n";
  for (const char* name : {"a.wav", "b.AIFF", "c.flac", "d.ogg", "e.aif"}) EXPECT_NE(list.find(name), std::string::npos) << list;
  for (const char* name : {"f.txt", "g.mod", "high-score"}) EXPECT_EQ(list.find(name), std::string::npos) << list;
  T().SendKey(PtyKey::Escape);
  WaitGone(" Load Sample ");
  EXPECT_EQ(Copy(), m.bytes);
}

TEST_F(SampleCommands, WriteAndPrintIntoAReadOnlyPlaceReportAndWriteNothing) {
  // Root ignores mode bits, so the locked directory proves nothing unless the program can run as
  // another user.
  if (!test::PermissionsEnforceable()) GTEST_SKIP() << "root without setpriv";
  fs::create_directory(dir_ / "locked");
  test::ProgramOptions o;
  o.unprivileged = true;
  Start("high-score.mod", o);
  // 0555 lets the program enter and list the directory but not create files in it.
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
  // Taken after the start, so the files the program makes for itself are already in it and the
  // comparison at the end sees just what the two commands did.
  const auto before = test::Snapshot(dir_.Path());
  P().Menu('s', 'w');
  ChooseFile("Write Sample", "locked/one.wav");
  ASSERT_TRUE(P().WaitBox(70)) << T().Screen();
  P().CloseBox();
  P().Menu('f', 'p');
  ChooseFile("Print", "locked/song.txt");
  ASSERT_TRUE(P().WaitBox(70)) << T().Screen();
  P().CloseBox();
  EXPECT_EQ(test::Snapshot(dir_.Path()), before);
}

TEST_F(SampleCommands, SearchShowsEachUseInSongOrderThenSaysThereAreNoMore) {
  const ModuleBytes m = Start("tecnoballz.mod");
  // The used sample with the fewest uses, and one that is not used.
  int sample = 0, unused = 0;
  size_t fewest = SIZE_MAX;
  for (int s = 1; s <= 31; ++s) {
    const size_t n = m.Uses(s).size();
    if (n > 0 && n < fewest) fewest = n, sample = s;
    if (n == 0 && unused == 0) unused = s;
  }
  ASSERT_GT(sample, 0);
  ASSERT_LE(fewest, 12u) << "pick another module";
  const auto uses = m.Uses(sample);

  SelectSample(sample);
  P().Menu('s', 's');
  for (size_t i = 0; i <= uses.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& use = uses[i % uses.size()];
    T().WaitQuiet(0.5);
    // The pattern of that position with the bar on the row, the Patterns pane active (double frame).
    EXPECT_EQ(PatternNumber(), std::to_string(m.Order(use[0])));
    ASSERT_GE(BarRow(), kPaneTop) << T().Screen();
    const std::u32string line = T().Text32(BarRow());
    EXPECT_EQ(std::string(line.begin() + 1, line.begin() + 3), (use[1] < 10 ? "0" : "") + std::to_string(use[1]));
    EXPECT_EQ(T().Cell(kPaneTop - 1, 1).glyph, U"\u2554");
    // The found note's cell, and only that one, marked on the bar.
    EXPECT_EQ(MarkedCells(), (std::vector<std::pair<int, int>>{{BarRow(), 5 + 11 * use[2]}})) << "channel " << use[2];
    if (i + 1 == uses.size()) {
      P().Menu('s', 'n');
      ASSERT_TRUE(WaitText("No more uses.")) << T().Screen();
      T().Send(" ");
      WaitGone("No more uses.");
    }
    P().Menu('s', 'n');
  }
  // The bar moved: the mark is gone.
  T().SendKey(PtyKey::Down);
  T().WaitQuiet(0.3);
  EXPECT_TRUE(MarkedCells().empty());
  P().Menu('e', 'i');
  for (int s = sample; s != unused; s += unused > sample ? 1 : -1) {
    T().SendKey(unused > sample ? PtyKey::Down : PtyKey::Up);
    T().WaitQuiet(0.05);
  }
  P().Menu('s', 's');
  char text[32];
  std::snprintf(text, sizeof text, "Sample %02d is not used.", unused);
  EXPECT_TRUE(WaitText(text)) << T().Screen();
  T().Send(" ");
  WaitGone("is not used.");
  EXPECT_EQ(Copy(), m.bytes);
}

TEST_F(SampleCommands, ChangeRewritesTheNotesOfTheSongOrOfThePatternAndCountsThem) {
  const ModuleBytes m = Start("high-score.mod");
  int from = 0;
  for (int s = 1; s <= 31 && !from; ++s)
    if (!m.Uses(s).empty()) from = s;
  // Takes the bytes by value, so the caller's vector stays as it was, but reads `from` by
  // reference at the time of the call. `count` is added to, not reset, so pass it in as 0.
  auto expectChanged = [&](std::vector<uint8_t> bytes, int patterns0, int patterns1, int into, int& count) {
    for (int p = patterns0; p <= patterns1; ++p)
      for (int cell = 0; cell < 256; ++cell) {
        uint8_t* c = &bytes[1084 + 1024 * static_cast<size_t>(p) + 4 * static_cast<size_t>(cell)];
        if (ModuleBytes::CellSample(c) != from) continue;
        // Replaces just the sample's two half bytes and keeps the note and effect bits beside
        // them. Changing sample 1 to 20 (0x14) turns 01 and 1C into 11 and 4C.
        c[0] = static_cast<uint8_t>((c[0] & 0x0F) | (into & 0xF0));
        c[2] = static_cast<uint8_t>((c[2] & 0x0F) | (into & 0x0F) << 4);
        ++count;
      }
    return bytes;
  };

  // Whole song: sample `from` into 20, typed over the preset fields, by the keyboard.
  SelectSample(from);
  P().Menu('s', 'c');
  ASSERT_TRUE(WaitText(" Change Sample Usage ")) << T().Screen();
  T().SendKey(PtyKey::Tab);
  T().Send("20");
  T().SendKey(PtyKey::Enter);
  int count = 0;
  // Goes through the stored patterns and not the order list, so notes in a pattern that the song
  // repeats are counted once.
  const std::vector<uint8_t> whole = expectChanged(m.bytes, 0, m.patternCount - 1, 20, count);
  ASSERT_GT(count, 0);
  ASSERT_TRUE(WaitText(std::to_string(count) + " notes changed.")) << T().Screen();
  T().Send(" ");
  WaitGone("notes changed.");
  EXPECT_EQ(Copy(), whole);

  // Back again in pattern 0 only, with the mouse choosing "Current pattern" and OK.
  P().Menu('s', 'c');
  ASSERT_TRUE(WaitText(" Change Sample Usage "));
  T().WaitQuiet(0.2);
  T().Send("20");
  T().SendKey(PtyKey::Tab);
  T().Send(std::to_string(from));
  T().WaitQuiet(0.3);
  T().MouseClick(25, 32);
  T().WaitQuiet(0.2);
  EXPECT_NE(T().Text(25).find("(\u2022) Current pattern"), std::string::npos) << T().Text(25);
  T().MouseClick(28, 31);
  // The lambda looks for whatever `from` holds, so the old slot is put aside and `from` becomes 20
  // for the way back.
  const int saveFrom = from;
  from = 20;
  int back = 0;
  // Starts from the result of the first change, so notes that used sample 20 from the beginning
  // are moved in pattern 0 as well.
  const std::vector<uint8_t> partly = expectChanged(whole, 0, 0, saveFrom, back);
  ASSERT_TRUE(WaitText(std::to_string(back) + " notes changed.")) << T().Screen();
  T().Send(" ");
  WaitGone("notes changed.");
  EXPECT_EQ(Copy(), partly);
  P().Menu('f', 's');
  T().WaitQuiet(1.0);
  EXPECT_EQ(dir_.Read("high-score.mod"), partly);
}

TEST_F(SampleCommands, PrintWritesTheListingAndHandsItToTheSpooler) {
  fs::create_directory(dir_ / "bin");
  dir_.Write("bin/lpr", std::string("#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/../printed.txt\"\n"));
  fs::permissions(dir_ / "bin/lpr", fs::perms::owner_all);
  test::ProgramOptions o;
  o.environment.emplace_back("PATH", dir_ / "bin" + ":/usr/bin:/bin");
  const ModuleBytes m = Start("high-score.mod", o);
  P().Menu('f', 'p');
  ChooseFile("Print", "song.txt");
  ASSERT_TRUE(WaitText("Send to printer?  (Y/N)")) << T().Screen();
  T().Send("y");
  WaitGone("Send to printer?");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("printed.txt"); }, 10));
  const std::vector<uint8_t> bytes = dir_.Read("song.txt");
  EXPECT_EQ(dir_.Read("printed.txt"), bytes);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("Song title: ", 0), 0u);
  // The 31 sample lines, each pattern of the sequence once with its 64 rows, box characters as Unicode.
  EXPECT_NE(text.find(" 31. "), std::string::npos);
  std::set<int> patterns;
  for (int p = 0; p < m.songLength; ++p) patterns.insert(m.Order(p));
  size_t sections = 0, rows = 0;
  for (size_t at = 0; (at = text.find("\nPattern ", at)) != std::string::npos; ++at) ++sections;
  for (size_t at = 0; (at = text.find("\u2502", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(sections, patterns.size());
  EXPECT_EQ(rows, patterns.size() * 64 * 4);
  EXPECT_EQ(text.find('\xB3'), std::string::npos) << "a code page byte left in";
  // Names padded with blanks, as a text file shows them.
  EXPECT_NE(text.find("\n 02. " + std::string(22, ' ') + "  Length: 1025 "), std::string::npos) << text.substr(0, 600);
  EXPECT_NE(text.find("\n 01. music from reg" + std::string(8, ' ') + "  Length: "), std::string::npos);
  EXPECT_EQ(text.find("\u00B7"), std::string::npos);
  EXPECT_EQ(Copy(), m.bytes);

  // The name proposed is the module's with .TXT.
  P().Menu('f', 'p');
  ASSERT_TRUE(WaitText(" Print ")) << T().Screen();
  EXPECT_TRUE(WaitText("high-score.TXT")) << T().Screen();
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(WaitText("Send to printer?  (Y/N)")) << T().Screen();
  T().Send("n");
  WaitGone("Send to printer?");
  EXPECT_EQ(dir_.Read("high-score.TXT"), bytes);
}

TEST_F(SampleCommands, PlayModesFollowInThePatternsPane) {
  const ModuleBytes m = Start("tecnoballz.mod");
  // If the song began with pattern 3, playing the current pattern would look the same as playing
  // from the start.
  ASSERT_NE(m.Order(0), 3);
  // Current Pattern: pattern 3 from the Patterns pane, not position 0's.
  for (int i = 0; i < 3; ++i) {
    T().Send("+");
    T().WaitQuiet(0.1);
  }
  ASSERT_EQ(PatternNumber(), "3") << T().Screen();
  Play('p');
  // The bar passing row 13 shows that playback has moved on before the pattern number is checked.
  T().WaitFor([&] { return BarRow() > kPaneTop + 3; }, 10);
  EXPECT_EQ(PatternNumber(), "3");
  T().SendKey(PtyKey::Escape);
  T().WaitQuiet(0.5);
  EXPECT_TRUE(P().MainScreen());
  EXPECT_EQ(PatternNumber(), "3");

  // Partial Song: from sequence position 2, whose pattern shows first.
  P().Menu('e', 's');
  T().SendKey(PtyKey::Right);
  T().WaitQuiet(0.1);
  T().SendKey(PtyKey::Right);
  T().WaitQuiet(0.2);
  // The arrow on row 5 stands under the middle digit of "002" on row 4. Both finds return byte
  // offsets, so this relies on the text before them taking equally many bytes in the two rows.
  ASSERT_EQ(T().Text(5).find("\u2195"), T().Text(4).find("002") + 1) << T().Screen();
  Play('s');
  // The pane still shows 3 when playing starts, so the first different number is the pattern at
  // which playback began.
  EXPECT_EQ(FirstOtherPattern("3"), std::to_string(m.Order(2)));
  T().SendKey(PtyKey::Escape);
  T().WaitQuiet(0.5);
  EXPECT_EQ(PatternNumber(), "3");

  // Current Instrument plays the song from its start.
  Play('i');
  // Position 0 was checked above not to be pattern 3, so its number can be told from the one shown
  // before.
  EXPECT_EQ(FirstOtherPattern("3"), std::to_string(m.Order(0)));
  T().SendKey(PtyKey::Escape);
  T().WaitQuiet(0.5);
  EXPECT_TRUE(P().MainScreen());
  EXPECT_EQ(Copy(), m.bytes);
}

}  // namespace
}  // namespace tw
