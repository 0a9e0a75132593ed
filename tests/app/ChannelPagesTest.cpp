// Modules of other layouts on the running program: the Patterns pane paging
// through more than four channels (keys, the frame's label, the mouse,
// playback, opening another module), and a 15-sample module's Instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "platform/UltrasoundCard.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using Session = test::RunningProgram;

constexpr int kRowArea = 10;   // first screen row of the Patterns pane's rows (default layout)
constexpr int kFrameRow = 9;   // its top frame line
constexpr int kLabelCol = 13;  // where the channel label starts on it: after "[Patterns]" and one line cell
constexpr uint8_t kDoubleLine = 0xCD, kSingleLine = 0xC4;

void Press(HeadlessHost& h, KeyCode code, int times = 1) {
  for (int i = 0; i < times; ++i) h.Key(code);
  h.RunFor(0.01 * times + 0.3);
}

void Type(HeadlessHost& h, const std::string& text) {
  h.Type(text);
  h.RunFor(0.01 * static_cast<double>(text.size()) + 0.3);
}

void ClickAt(HeadlessHost& h, int row, int col) {
  h.Click(row, col);
  h.RunFor(0.3);
}

size_t DialogBeeps(const HeadlessHost& h) {
  const auto tones = h.Beeps();
  return static_cast<size_t>(std::count_if(tones.begin(), tones.end(), [](const HeardTone& t) {
    return t.frequency > 540 && t.frequency < 560;
  }));
}

std::vector<std::string> ScreenText(const HeadlessHost& h) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 50; ++r) rows.push_back(h.Text(r));
  return rows;
}

bool ScreenShows(const HeadlessHost& h, const std::string& text) {
  for (int r = 1; r <= 50; ++r)
    if (h.Text(r).find(text) != std::string::npos) return true;
  return false;
}

// Cell (pattern p, row r, channel c) of the fixtures: note (r + 3c + p) of
// octaves 1 and 2, sample c + 1 + 10p, effect C with parameter r. Every cell
// differs from its neighbours in the row and from the same cell of another pattern.
int NoteIndex(int p, int r, int c) { return (r + 3 * c + p) % 24; }
uint8_t SampleOf(int p, int c) { return static_cast<uint8_t>(c + 1 + 10 * p); }

std::string Tag(int channels) {
  if (channels == 4) return "M.K.";
  return channels < 10 ? std::to_string(channels) + "CHN" : std::to_string(channels) + "CH";
}

std::vector<uint8_t> ChannelsModule(int channels, int patterns = 2) {
  ModuleBuilder b;
  b.SetChannels(channels).SetSignature(Tag(channels)).SetSongLength(static_cast<uint8_t>(patterns));
  for (int p = 0; p < patterns; ++p) {
    b.SetOrder(p, static_cast<uint8_t>(p));
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < channels; ++c)
        b.SetCell(p, r, c, test::kModPeriods[static_cast<size_t>(NoteIndex(p, r, c))], SampleOf(p, c), 0xC,
                  static_cast<uint8_t>(r));
  }
  b.SetSample(1, "first", 100, 0, 64, 0, 1);
  return b.Build();
}

// What the pane's line for row r must read with channels first..first+3
// shown, worked out from the fixture's rule, not from the program's tables.
std::string ExpectedLine(int channels, int first, int pattern, int r) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  char text[16];
  std::snprintf(text, sizeof text, "%02d", r);
  std::string line = text;
  for (int c = first; c < first + 4; ++c) {
    if (c >= channels) {
      line += "\xB3" + std::string(10, ' ');
      continue;
    }
    const int note = NoteIndex(pattern, r, c);
    std::snprintf(text, sizeof text, "\xB3%s%d %02d C%02X", kNames[note % 12], 1 + note / 12, SampleOf(pattern, c), r);
    line += text;
  }
  return line;
}

std::string Line(const HeadlessHost& h, int line, int top = kRowArea, int left = 2) {
  return h.Text(top + line).substr(static_cast<size_t>(left - 1), 46);
}

int BarLine(const HeadlessHost& h) {
  for (int line = 0; line < 37; ++line)
    if (h.Attr(kRowArea + line, 2) == 112) return line;
  return -1;
}

std::string Label(int first, int last) {
  return "\x11 Ch " + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "") + " \x10";
}

// The label as the frame shows it at (row, col), and the frame-line cell after it.
std::string FrameLabel(const HeadlessHost& h, const std::string& label, int row = kFrameRow, int col = kLabelCol) {
  return h.Text(row).substr(static_cast<size_t>(col - 1), label.size() + 1);
}

class ChannelPages : public testing::TestWithParam<int> {};

// With the cursor on row 40 (the window from row 4), each page shows its four
// channels (the columns past the last one empty) cell by cell; the cursor
// and the window stay; Left and Right beep at the ends and change nothing.
// Four channels have one page, no label, and Left and Right do nothing.
TEST_P(ChannelPages, EveryPageShowsItsChannelsCellByCell) {
  const int channels = GetParam();
  const int pages = (channels + 3) / 4;
  Session s;
  s.StartOn("SONG.MOD", ChannelsModule(channels));
  HeadlessHost& h = s.host;
  ASSERT_FALSE(h.Finished()) << h.Failure();
  Press(h, KeyCode::Down, 40);

  auto checkPage = [&](int page, int pattern) {
    SCOPED_TRACE("page " + std::to_string(page) + " of pattern " + std::to_string(pattern));
    const int first = 4 * page;
    for (int line = 0; line < 37; ++line)
      ASSERT_EQ(Line(h, line), ExpectedLine(channels, first, pattern, 4 + line)) << "line " << line;
    EXPECT_EQ(BarLine(h), 36) << "the cursor stays on row 40";
    if (channels > 4) {
      const std::string label = Label(first + 1, std::min(first + 4, channels));
      EXPECT_EQ(FrameLabel(h, label), label + static_cast<char>(kDoubleLine));
    } else {
      EXPECT_EQ(h.Text(kFrameRow).substr(11, 32), std::string(32, static_cast<char>(kDoubleLine))) << "no label";
    }
    EXPECT_EQ(h.Text(kFrameRow).substr(43, 2), " " + std::to_string(pattern));
  };

  checkPage(0, 0);
  const size_t beeps = DialogBeeps(h);
  for (int page = 1; page < pages; ++page) {
    Press(h, KeyCode::Right);
    checkPage(page, 0);
  }
  EXPECT_EQ(DialogBeeps(h), beeps) << "no refusal on the way";
  std::vector<std::string> before = ScreenText(h);
  Press(h, KeyCode::Right);
  EXPECT_EQ(DialogBeeps(h), beeps + (channels > 4 ? 1 : 0)) << "Right on the last page";
  EXPECT_EQ(ScreenText(h), before);

  // The next pattern keeps the page.
  Type(h, "+");
  checkPage(pages - 1, 1);
  for (int page = pages - 2; page >= 0; --page) {
    Press(h, KeyCode::Left);
    checkPage(page, 1);
  }
  before = ScreenText(h);
  Press(h, KeyCode::Left);
  EXPECT_EQ(DialogBeeps(h), beeps + (channels > 4 ? 2 : 0)) << "Left on the first page";
  EXPECT_EQ(ScreenText(h), before);
  EXPECT_FALSE(h.Finished()) << h.Failure();
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelPages, testing::Values(4, 5, 6, 8, 10),
                         [](const testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

// The label is part of the frame wherever the frame is drawn again: in the
// single line of the inactive pane, after the pane is moved (relative to its
// new place), and the arrows page from there.
TEST(ChannelPagesFrame, TheLabelGoesWithTheFrameAndItsArrowsPage) {
  Session s;
  s.StartOn("SONG.MOD", ChannelsModule(8));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Right);
  const std::string second = Label(5, 8);
  Press(h, KeyCode::Tab);  // Instruments active: the Patterns frame is single
  EXPECT_EQ(h.Char(kFrameRow, 1), 0xDA);
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kSingleLine));
  Press(h, KeyCode::Tab);
  Press(h, KeyCode::Tab);
  EXPECT_EQ(h.Char(kFrameRow, 1), 0xC9);
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kDoubleLine));

  // Dragged by its title line from column 35 to (5, 45): the pane's rows from (6, 12).
  h.MouseMove(kFrameRow, 35);
  h.MousePress(kFrameRow, 35);
  h.MouseMove(7, 40);
  h.MouseMove(5, 45);
  h.MouseRelease(5, 45);
  h.RunFor(0.5);
  ASSERT_EQ(h.Text(5).substr(10, 11), "\xC9[Patterns]") << "the pane did not move";
  EXPECT_EQ(FrameLabel(h, second, 5, 23), second + static_cast<char>(kDoubleLine));
  EXPECT_EQ(Line(h, 0, 6, 12), ExpectedLine(8, 4, 0, 0));
  EXPECT_EQ(h.Text(kFrameRow).substr(0, 10), std::string(10, '\xB0')) << "the old place is desk again";

  const size_t beeps = DialogBeeps(h);
  ClickAt(h, 5, 32);  // the right arrow on the last page
  EXPECT_EQ(DialogBeeps(h), beeps + 1);
  ClickAt(h, 5, 23);  // the left arrow
  const std::string first = Label(1, 4);
  EXPECT_EQ(FrameLabel(h, first, 5, 23), first + static_cast<char>(kDoubleLine));
  EXPECT_EQ(Line(h, 0, 6, 12), ExpectedLine(8, 0, 0, 0));
  ClickAt(h, 5, 32);
  EXPECT_EQ(FrameLabel(h, second, 5, 23), second + static_cast<char>(kDoubleLine));
  EXPECT_EQ(Line(h, 0, 6, 12), ExpectedLine(8, 4, 0, 0));
  EXPECT_EQ(DialogBeeps(h), beeps + 1);
}

// A press on an arrow of the inactive Patterns pane activates it and pages
// once, however long the button is held.
TEST(ChannelPagesFrame, APressOnAnArrowActivatesThePaneAndPagesOnce) {
  Session s;
  s.StartOn("SONG.MOD", ChannelsModule(10));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Tab);
  ASSERT_EQ(h.Char(kFrameRow, 1), 0xDA);
  const int rightArrow = kLabelCol + static_cast<int>(Label(1, 4).size()) - 1;
  const size_t beeps = DialogBeeps(h);
  h.MouseMove(kFrameRow, rightArrow);
  h.MousePress(kFrameRow, rightArrow);
  h.RunFor(1.0);
  EXPECT_EQ(h.Char(kFrameRow, 1), 0xC9) << "the pane is active";
  const std::string second = Label(5, 8);
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kDoubleLine)) << "one page, not three";
  h.MouseRelease(kFrameRow, rightArrow);
  h.RunFor(0.3);
  EXPECT_EQ(Line(h, 0), ExpectedLine(10, 4, 0, 0));
  EXPECT_EQ(h.Text(kFrameRow).substr(0, 11), "\xC9[Patterns]") << "not moved";
  EXPECT_EQ(DialogBeeps(h), beeps);
  Press(h, KeyCode::Down);
  EXPECT_EQ(BarLine(h), 1) << "the keys go to the Patterns pane";
}

// Playing shows the page the pane is on, its label in the playing frame, and
// the pane comes back to that page when playback ends.
TEST(ChannelPagesFrame, PlaybackShowsThePageAndEndsOnIt) {
  Session s;
  s.host.pc().InstallCard(std::make_unique<UltrasoundCard>([&s] { return s.host.clock().Now(); }, 0x240, 1024));
  s.StartOn("SONG.MOD", ChannelsModule(8, 1));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Right);
  Press(h, KeyCode::Down, 3);
  s.Menu("pp");  // Play > Current Pattern
  h.RunFor(1.5);
  const std::string second = Label(5, 8);
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kSingleLine)) << "the playing frame";
  const int top = std::stoi(Line(h, 0).substr(0, 2));
  EXPECT_EQ(Line(h, 0), ExpectedLine(8, 4, 0, top));
  Type(h, "\x1b");
  h.RunFor(0.5);
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kDoubleLine));
  for (int line = 0; line < 37; ++line) ASSERT_EQ(Line(h, line), ExpectedLine(8, 4, 0, line)) << "line " << line;
  Press(h, KeyCode::Left);
  EXPECT_EQ(Line(h, 5), ExpectedLine(8, 0, 0, 5));
}

// Another module opens on its first four channels, whatever page the last one was on.
TEST(ChannelPagesFrame, OpeningAnotherModuleStartsAtChannelOne) {
  Session s;
  s.dir.Write("OTHER.MOD", ChannelsModule(6));
  s.dir.Write("PLAIN.MOD", ChannelsModule(4));
  s.StartOn("SONG.MOD", ChannelsModule(8));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Right);
  ASSERT_EQ(Line(h, 0), ExpectedLine(8, 4, 0, 0));
  s.Menu("fo");
  Type(h, "OTHER.MOD\r");
  h.RunFor(1.0);
  ASSERT_NE(h.Text(49).find("OTHER.MOD"), std::string::npos) << h.Text(49);
  const std::string first = Label(1, 4);
  EXPECT_EQ(FrameLabel(h, first), first + static_cast<char>(kDoubleLine));
  EXPECT_EQ(Line(h, 0), ExpectedLine(6, 0, 0, 0));
  Press(h, KeyCode::Right);
  s.Menu("fo");
  Type(h, "PLAIN.MOD\r");
  h.RunFor(1.0);
  ASSERT_NE(h.Text(49).find("PLAIN.MOD"), std::string::npos) << h.Text(49);
  EXPECT_EQ(h.Text(kFrameRow).substr(11, 32), std::string(32, static_cast<char>(kDoubleLine))) << "no label";
  EXPECT_EQ(Line(h, 0), ExpectedLine(4, 0, 0, 0));
}

// Search for Sample Usage shows the page that holds the use's channel.
TEST(ChannelPagesFrame, ASampleUseIsShownOnThePageOfItsChannel) {
  ModuleBuilder b;
  b.SetChannels(6).SetSignature("6CHN").SetSongLength(1).SetOrder(0, 0);
  b.SetSample(1, "used", 100, 0, 64, 0, 1);
  b.SetCell(0, 3, 1, test::NotePeriod("C-2"), 1, 0, 0);   // channel 2
  b.SetCell(0, 45, 5, test::NotePeriod("D-2"), 1, 0, 0);  // channel 6
  Session s;
  s.StartOn("SONG.MOD", b.Build());
  HeadlessHost& h = s.host;
  const std::string first = Label(1, 4), second = Label(5, 6);
  Press(h, KeyCode::Right);
  s.Menu("ss");  // Samples > Search for Sample Usage (sample 1)
  EXPECT_EQ(FrameLabel(h, first), first + static_cast<char>(kDoubleLine));
  EXPECT_EQ(BarLine(h), 3);
  EXPECT_EQ(Line(h, 3).substr(13, 11), "\xB3" "C-2 01 000");
  s.Menu("sn");  // Search for Next Match
  EXPECT_EQ(FrameLabel(h, second), second + static_cast<char>(kDoubleLine));
  const int top = 45 - 18;
  EXPECT_EQ(BarLine(h), 45 - top);
  EXPECT_EQ(Line(h, 45 - top).substr(13, 11), "\xB3" "D-2 01 000");
}

// A 15-sample module: the panel says so, the Instruments pane lists its 15
// samples and 16 empty slots after them, and the commands that would edit
// slot 16 beep and change nothing (slot 15 still opens its dialog).
TEST(FifteenSamples, ShowsItsFifteenSamplesAndRefusesEditsPastThem) {
  ModuleBuilder b;
  b.SetFifteenSamples().SetSongLength(1).SetOrder(0, 0);
  for (int slot = 1; slot <= 15; ++slot) b.SetSample(slot, "old sample " + std::to_string(slot), 50, 0, 64, 0, 1);
  b.SetCell(0, 0, 0, test::NotePeriod("C-2"), 15, 0, 0);
  const std::vector<uint8_t> module = b.Build();
  Session s;
  s.StartOn("SONG.MOD", module);
  HeadlessHost& h = s.host;
  ASSERT_FALSE(h.Finished()) << h.Failure();
  EXPECT_EQ(h.Text(50).substr(69, 10), "15 samples") << h.Text(50);
  for (int slot = 1; slot <= 31; ++slot) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d. ", slot);
    std::string name = slot <= 15 ? "old sample " + std::to_string(slot) : "";
    name.resize(22, '\xFA');
    EXPECT_EQ(h.Text(10 + slot).substr(52, 26), number + name) << "slot " << slot;
  }

  Press(h, KeyCode::Tab);
  Press(h, KeyCode::Down, 15);  // slot 16
  ASSERT_EQ(h.Char(26, 52), 0x10);
  struct Refused {
    const char* letters;
    const char* what;
  };
  for (const Refused& r : {Refused{"sm", "Modify Sample Attributes"}, Refused{"se", "Erase Current Sample"},
                           Refused{"sl", "Load Sample into Memory"}}) {
    const size_t beeps = DialogBeeps(h);
    const std::vector<std::string> before = ScreenText(h);
    s.Menu(r.letters);
    EXPECT_EQ(DialogBeeps(h), beeps + 1) << r.what;
    EXPECT_EQ(ScreenText(h), before) << r.what << ": no dialog, nothing redrawn differently";
    EXPECT_EQ(s.dir.Read("TARNWICK.$$$"), module) << r.what;
  }
  Press(h, KeyCode::Up);
  s.Menu("sm");
  EXPECT_TRUE(ScreenShows(h, " Modify Sample Attributes ")) << "slot 15 has a record to edit";
  Type(h, "\x1b");
  s.Menu("fx");
  EXPECT_EQ(h.Finish(10), 0) << h.Failure();
  EXPECT_EQ(s.dir.Read("SONG.MOD"), module);
}

}  // namespace
}  // namespace tw
