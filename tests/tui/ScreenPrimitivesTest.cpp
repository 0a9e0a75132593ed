/*
 * Checks the text-mode drawing, dialog, input and error-box routines against an emulated PC,
 * comparing exact cells, port values, speaker events and clock times. Most tests call the routines
 * directly on their own bare screen and read the result back. Calls that block until the user
 * answers run as a program inside a headless host instead, which the test advances in steps while
 * it feeds keys and mouse events. Rows and columns count from 1.
 */
#include <gtest/gtest.h>

#include "host/HeadlessHost.h"
#include "platform/Pc.h"
#include "tui/ErrorReporting.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"
#include "support/BareScreen.h"

namespace tw {
namespace {

using Bare = test::BareScreen;

TEST(ScreenPrimitives, TextRunsOnToTheNextRowAndStopsAtTheEndOfTheBuffer) {
  Bare b;
  // 80 of the 85 characters fill row 1 and the other five land in columns 1 to 5 of row 2, so
  // column 6 must still be blank.
  PutText(b.pc, std::string(85, 'x'), 1, 1, 0x1F);
  EXPECT_EQ(b.At(2, 5), (Cell{'x', 0x1F}));
  EXPECT_EQ(b.At(2, 6).ch, ' ');
  PutText(b.pc, "abcdef", 50, 78, 0x4E);  // the last cells, then nothing
  EXPECT_EQ(b.Text(50, 78, 3), "abc");
  // Empty text and a zero cell count must not count as a change to video memory, so the generation
  // has to stay the same.
  uint64_t g = b.pc.video.Generation();
  PutText(b.pc, "", 3, 3, 0x70);
  PaintCells(b.pc, 0, 3, 3, 0x70);
  EXPECT_EQ(b.pc.video.Generation(), g);
}

TEST(ScreenPrimitives, MonochromeAdapterWritesB000ButSavesReadB800) {
  Bare b;
  // Bits 4 and 5 both set in the BIOS equipment word mean a monochrome adapter, which moves the
  // text writes to the other segment.
  b.pc.bios.SetWord(bios::kEquipment, 0x0030);
  PutText(b.pc, "M", 1, 1, 0x07);
  EXPECT_EQ(b.pc.video.Peek(VideoMemory::kMonoSegment, 0), 'M');
  EXPECT_NE(b.pc.video.Peek(VideoMemory::kColourSegment, 0), 'M');
  std::string saved;
  SaveScreenRect(b.pc, 1, 1, 1, 1, saved);
  // The save takes its cell from the colour segment, which the M never reached, so it holds a
  // blank.
  EXPECT_EQ(saved[0], ' ');
}

TEST(ScreenPrimitives, SaveDrawRestoreReproducesEveryCell) {
  Bare b;
  // Letter and attribute both depend on the row, so a restore shifted by a row would show.
  for (int r = 1; r <= 50; ++r) PutText(b.pc, std::string(80, static_cast<char>('A' + r % 26)), r, 1, r);
  std::string saved;
  SaveScreenRect(b.pc, 10, 20, 20, 60, saved);
  EXPECT_EQ(saved.size(), 11u * 41 * 2);
  // The frame is drawn one cell outside these bounds, so it falls exactly on the border of the
  // saved rectangle, rows 10 to 20 and columns 20 to 60.
  DrawDialogBox(b.pc, 11, 21, 19, 59, FrameStyle::kSingle, 0x70, {.shadow = true}, "x");
  RestoreScreenRect(b.pc, 10, 20, 20, 60, saved);
  for (int r = 10; r <= 20; ++r)
    for (int c = 20; c <= 60; ++c) EXPECT_EQ(b.At(r, c), (Cell{static_cast<uint8_t>('A' + r % 26), static_cast<uint8_t>(r)}));
}

TEST(ScreenPrimitives, DetectsAVgaAndLeavesTheBitMaskAtFF) {
  Bare b;
  EXPECT_EQ(DetectAdapter(b.pc), kVga);
  // Index 8 of the VGA graphics controller is the bit mask; any value but FF would make later
  // planar writes skip some pixels.
  b.pc.bus.Out8(0x3CE, 8);
  EXPECT_EQ(b.pc.bus.In8(0x3CF), 0xFF);
  b.pc.bios.SetByte(bios::kEgaInfo, 0);
  EXPECT_EQ(DetectAdapter(b.pc), kCga);
}

TEST(ScreenPrimitives, ScrollUpFillsTheBottomRowWithTheTopLeftAttribute) {
  Bare b;
  PutText(b.pc, "top", 5, 5, 0x1E);
  PutText(b.pc, "mid", 6, 5, 0x07);
  // The fill attribute must be taken before the rows move: afterwards the top left cell holds 07
  // from the second row, not 1E.
  ScrollRect(b.pc, 5, 5, 7, 7, 1, ScrollDirection::kUp);
  EXPECT_EQ(b.Text(5, 5, 3), "mid");
  EXPECT_EQ(b.At(7, 5), (Cell{' ', 0x1E}));
}

TEST(DialogBoxes, StatusBoxSitsInTheMiddleAndRestoresRows23To27) {
  Bare b;
  for (int r = 23; r <= 27; ++r) PutText(b.pc, std::string(80, '\xB0'), r, 1, 0x1F);
  ShowStatusBox(b.tui, "Saving module...");
  EXPECT_EQ(b.Text(25, 32, 16), "Saving module...");
  EXPECT_EQ(b.At(25, 32).attr, 0x1F);
  EXPECT_EQ(b.At(23, 29), (Cell{0xC9, 0x19}));
  EXPECT_EQ(b.At(23, 51), (Cell{0xBB, 0x19}));
  EXPECT_EQ(b.At(27, 51), (Cell{0xBC, 0x19}));
  // An empty message takes the box down and puts back the cells it covered.
  ShowStatusBox(b.tui, "");
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(b.At(25, c), (Cell{0xB0, 0x1F}));
}

TEST(DialogBoxes, TitleFitsUpToTwoLessThanTheWidthAndExplodingEndsAsThePlainBox) {
  Bare b;
  DrawDialogBox(b.pc, 5, 10, 5, 15, FrameStyle::kSingle, 0x70, {}, "abcd");  // w = 6: fits
  EXPECT_EQ(b.Text(4, 9, 8), "\xDA[abcd]\xBF");
  // The title is drawn with two brackets, so five letters need seven columns where the box has
  // six, and the frame stays plain.
  DrawDialogBox(b.pc, 8, 10, 8, 15, FrameStyle::kSingle, 0x70, {}, "abcde");
  EXPECT_EQ(b.Text(7, 9, 8), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  Bare plain, exploded;
  DrawDialogBox(plain.pc, 20, 30, 24, 50, FrameStyle::kDouble, 0x70, {.shadow = true}, "T");
  DrawDialogBox(exploded.pc, 20, 30, 24, 50, FrameStyle::kDouble, 0x70, {.explode = true, .shadow = true}, "T");
  // The frame spans rows 19 to 25 and columns 29 to 51; the wider window also takes in the shadow
  // and would catch cells left over from the animation.
  for (int r = 18; r <= 27; ++r)
    for (int c = 28; c <= 54; ++c) EXPECT_EQ(plain.At(r, c), exploded.At(r, c)) << r << "," << c;
}

TEST(DialogBoxes, DialogBeepSounds550HzThenTheSilentTone) {
  Bare b;
  std::vector<std::pair<double, SpeakerState>> heard;
  Subscription listening = b.pc.speaker.AddListener([&](double t, SpeakerState s) { heard.push_back({t, s}); });
  DialogBeep(b.pc);
  ASSERT_GE(heard.size(), 3u);
  EXPECT_NEAR(heard[0].second.frequency, 550, 1);
  EXPECT_NEAR(heard[1].first - heard[0].first, 0.5 / kTickHz, 0.002);
  bool sawHigh = false;
  // A tone above 29 kHz is beyond hearing, so it is silent although the speaker is still on.
  for (auto& [t, s] : heard) sawHigh |= s.on && s.frequency > 29000;
  EXPECT_TRUE(sawHigh);
  EXPECT_FALSE(b.pc.speaker.State().on);
}

TEST(Input, KeysAndMouseInTextCells) {
  {
    HeadlessHost h;
    int got = -1;
    h.Start([&](Pc& pc) {
      Tui tui(pc);
      got = WaitKeyOrMouse(tui, 0);
      return 0;
    });
    h.RunFor(5);
    EXPECT_FALSE(h.Finished());  // no timeout: it waits for as long as it takes
    h.Key(KeyCode::Up);
    EXPECT_EQ(h.Finish(1), 0);
    // Extended keys come back as 256 plus the scan code; Up is 72, which gives 328.
    EXPECT_EQ(got, 328);
  }
  Bare b;
  double t0 = b.clock.Now();
  EXPECT_EQ(WaitKeyOrMouse(b.tui, 1), 0);
  EXPECT_NEAR(b.clock.Now() - t0, 1 / kTickHz, 0.003);
  b.pc.keyboard.Press({KeyCode::Char, 'q'});
  EXPECT_EQ(ReadKey(b.pc), "q");
  b.pc.keyboard.Press({KeyCode::Delete});
  EXPECT_TRUE(keys::IsExtended(ReadKey(b.pc), keys::kDel));
  // With no key waiting, the read returns an empty string at once instead of blocking.
  EXPECT_EQ(ReadKey(b.pc), "");

  b.pc.mouse.SetInstalled(true);
  b.pc.dos.SetMouseVector(true);
  b.tui.mousePresent = true;
  EXPECT_TRUE(MouseDriverPresent(b.pc));
  b.pc.mouse.Deliver({MouseAction::Move, MouseButton::None, 50, 80});
  int row = 0, col = 0;
  MouseGetPos(b.tui, row, col, MouseUnits::kCells);
  EXPECT_EQ(row, 50);
  EXPECT_EQ(col, 80);
  MouseGetPos(b.tui, row, col, MouseUnits::kPixels);
  // A text cell is 8 pixels each way and pixels count from 0: (50 - 1) * 8 = 392 and (80 - 1) * 8
  // = 632.
  EXPECT_EQ(row, 392);
  EXPECT_EQ(col, 632);
  MouseCursor(b.tui, PointerView::kShow);
  MouseCursor(b.tui, PointerView::kShow);
  EXPECT_TRUE(b.pc.mouse.PointerShown());
  MouseCursor(b.tui, PointerView::kHide);
  EXPECT_FALSE(b.pc.mouse.PointerShown());  // one show, one hide: never nested
}

TEST(Input, WaitTicksWaitsForATickChangeEvenForZero) {
  Bare b;
  // Starting partway into a tick shows that the wait ends on a tick change, not after a full tick
  // period.
  b.clock.Advance(0.3 / kTickHz);
  uint32_t start = b.clock.Ticks();
  WaitTicks(b.pc, 0);
  EXPECT_EQ(b.clock.Ticks(), start + 1);
  WaitTicks(b.pc, 3);
  EXPECT_EQ(b.clock.Ticks(), start + 4);
}

TEST(ErrorReporting, MessagesActionsAndTheBoxGeometry) {
  EXPECT_EQ(ErrorMessage(ErrorNumber{63}), "Bad Record number");
  // A number without a text of its own falls back to a generic message that carries the number.
  EXPECT_EQ(ErrorMessage(ErrorNumber{5}), "Internal error number 5");
  EXPECT_EQ(ErrorActionFor(ErrorNumber{5}), ErrorAction::Stop);
  EXPECT_EQ(ErrorActionFor(ErrorNumber{61}), ErrorAction::Continue);
  EXPECT_EQ(ErrorActionFor(ErrorNumber{62}), ErrorAction::Stop);


  // The error box blocks until it is answered, so it runs in the host while the test plays the
  // user.
  HeadlessHost h;
  int action = -1;
  h.Start([&](Pc& pc) {
    Tui tui(pc);
    tui.mousePresent = true;
    action = static_cast<int>(ShowErrorBox(tui, ErrorNumber{6}));
    return 0;
  });
  h.RunFor(0.2);
  EXPECT_EQ(h.Text(11).substr(35, 8), "Overflow");  // at column left + 2 = 36
  EXPECT_EQ(h.Char(9, 33), 0xDA);                   // frame one left of column 34
  EXPECT_EQ(h.Char(9, 46), 0xBF);                   // and one right of column 45
  EXPECT_EQ(h.Text(14).substr(36, 6), "< OK >");
  EXPECT_EQ(h.Attr(10, 34), 78);
  EXPECT_EQ(h.BellCount(), 1);
  // Pressed over OK, released elsewhere: the box stays.
  h.MousePress(14, 38);
  h.RunFor(0.1);
  // While the button is held over OK, its cells change to attribute 7.
  EXPECT_EQ(h.Attr(14, 37), 7);
  h.MouseMove(20, 20);
  h.MouseRelease(20, 20);
  h.RunFor(0.2);
  EXPECT_FALSE(h.Finished());
  // The same with the release reported away from OK and no motion before it.
  h.MousePress(14, 38);
  h.RunFor(0.1);
  h.MouseRelease(20, 20);
  h.RunFor(0.2);
  EXPECT_FALSE(h.Finished());
  // Press and release both fall on OK, in columns 37 to 42, and only this closes the box and
  // yields the action for error 6.
  h.Click(14, 40);
  EXPECT_EQ(h.Finish(1), 0);
  EXPECT_EQ(action, static_cast<int>(ErrorAction::Stop));
}

}  // namespace
}  // namespace tw
