#include "settings/VersionScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/HeadlessHost.h"
#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"
#include "tui/Input.h"

namespace tw {
namespace {

constexpr double kTick = 1.0 / kTickHz;

// Runs the version screen over a screen of dots, with or without a card.
class VersionRun {
 public:
  explicit VersionRun(bool withCard, bool mouse = true) {
    if (withCard) {
      card_ = &h_.pc().InstallCard(
          std::make_unique<UltrasoundCard>([this] { return h_.clock().Now(); }, 0x240, 1024));
    }
    h_.Start([this, withCard, mouse](Pc& pc) {
      pc.video.Clear(0x07);
      for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 80; ++c) pc.video.Set(r, c, Cell{'.', 0x07});
      Tui tui(pc);
      tui.mousePresent = mouse && MouseDriverPresent(pc);
      if (tui.mousePresent) MouseReset(tui, MouseResetKind::kSoftware);
      GusDriver gus(pc);
      uint16_t port = withCard ? gus.DetectCardPort() : 0;
      if (withCard) {
        gus.GusVoiceStart(0, VoiceMode::kLoop, 0, 0, 1000);  // something sounding when the screen opens
        voiceRunningBefore_ = card_->Voice(0).Running();
      }
      VersionScreenCard card{port != 0, [&gus] { return VersionScreenCard::Facts{gus.DetectCardPort(), gus.CardMemoryK()}; },
                             [&gus] { gus.GusVoiceStop(0); }};
      ShowVersionScreen(tui, card);
      keyLeft_ = pc.keyboard.HasKey();
      return 0;
    });
  }
  HeadlessHost& h() { return h_; }
  UltrasoundCard* card() { return card_; }
  bool KeyLeft() const { return keyLeft_; }
  bool VoiceRunningBefore() const { return voiceRunningBefore_; }
  bool ScreenIsDots() const {
    for (int r = 1; r <= 50; ++r)
      if (h_.Text(r) != std::string(80, '.')) return false;
    return true;
  }

 private:
  HeadlessHost h_;
  UltrasoundCard* card_ = nullptr;
  bool keyLeft_ = true;
  bool voiceRunningBefore_ = false;
};

// Column of the first non-blank cell of a row, 0 when there is none.
int FirstInk(const std::string& text) {
  size_t p = text.find_first_not_of(' ');
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

TEST(VersionScreenTest, BandsSweepBetweenColumnsOneAndEightAtOneFramePerTick) {
  VersionRun run(false);
  // Halfway between ticks: each step of one tick shows exactly the next frame.
  run.h().RunFor(kTick / 2);
  std::vector<int> band1, band2;
  for (int frame = 0; frame < 18; ++frame) {
    // A line starts with a blank, so its first ink is one column past the band's.
    band1.push_back(FirstInk(run.h().Text(8)) - 1);
    band2.push_back(FirstInk(run.h().Text(12)) - 1);
    run.h().RunFor(kTick);
  }
  EXPECT_EQ(band1, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2}));
  EXPECT_EQ(band2, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3}));
  run.h().Type("x");
  EXPECT_EQ(run.h().Finish(2), 0);
}

TEST(VersionScreenTest, LayoutWithoutACard) {
  VersionRun run(false);
  run.h().RunFor(kTick / 2);
  const std::string bar = "[" + std::string(78, '\xCD') + "]";
  EXPECT_EQ(run.h().Text(6), bar);
  EXPECT_EQ(run.h().Text(45), bar);
  EXPECT_EQ(run.h().Text(7), std::string(80, ' '));
  EXPECT_EQ(run.h().Text(35).substr(9, 60), std::string(60, '-'));
  // The card's line says why playing will only beep.
  EXPECT_EQ(run.h().Text(41), std::string(9, ' ') + "No sound device: playing only beeps" + std::string(36, ' '));
  EXPECT_EQ(run.h().Text(43).substr(36, 6), "< OK >");
  // Line 6 of the picture holds the version at its characters 7 to 17 (band 2 at column 2).
  EXPECT_EQ(run.h().Text(13).substr(7, 11), "version 1.0");
  EXPECT_NE(run.h().Text(29).find("by"), std::string::npos);
  for (int row = 6; row <= 45; ++row) EXPECT_EQ(run.h().Attr(row, 40), 31) << row;
  EXPECT_EQ(run.h().CursorRow(), 43);
  EXPECT_EQ(run.h().CursorCol(), 39);
  EXPECT_TRUE(run.h().CursorVisible());
  // Every picture line begins and ends with a blank and fits the screen at column 8.
  for (int row = 8; row <= 31; ++row) {
    std::string t = run.h().Text(row);
    size_t last = t.find_last_not_of(' ');
    ASSERT_NE(last, std::string::npos);
    EXPECT_LE(last + 1, 79u) << row;
  }
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.h().Finish(2), 0);
  EXPECT_TRUE(run.ScreenIsDots());
  EXPECT_FALSE(run.KeyLeft());  // the key was consumed
}

TEST(VersionScreenTest, CardLineAndVoiceStopWithACard) {
  VersionRun run(true);
  run.h().RunFor(kTick / 2);
  EXPECT_EQ(run.h().Text(41).substr(9, 61), "Ultrasound detected on port 240h, with 1024k of DRAM on board");
  EXPECT_TRUE(run.VoiceRunningBefore());
  run.h().Type(" ");
  EXPECT_EQ(run.h().Finish(2), 0);
  EXPECT_FALSE(run.card()->Voice(0).Running());
  EXPECT_TRUE(run.ScreenIsDots());
}

TEST(VersionScreenTest, OkClosesOnlyWhenReleasedOverIt) {
  VersionRun run(false);
  run.h().RunFor(kTick / 2);
  run.h().MouseMove(43, 38);
  run.h().MousePress(43, 38);
  run.h().RunFor(3 * kTick);
  EXPECT_EQ(run.h().Attr(43, 38), 7);
  run.h().MouseMove(44, 38);
  run.h().RunFor(3 * kTick);
  EXPECT_EQ(run.h().Attr(43, 38), 31);
  run.h().MouseRelease(44, 38);
  run.h().RunFor(3 * kTick);
  EXPECT_FALSE(run.h().Finished());
  run.h().Click(43, 41);
  EXPECT_EQ(run.h().Finish(2), 0);
  EXPECT_TRUE(run.ScreenIsDots());
}

TEST(VersionScreenTest, KeyboardAloneWithoutAMouse) {
  VersionRun run(false, false);
  run.h().RunFor(5 * kTick);
  EXPECT_FALSE(run.h().Finished());
  run.h().Key(KeyCode::F1);
  EXPECT_EQ(run.h().Finish(2), 0);
  EXPECT_TRUE(run.ScreenIsDots());
}

}  // namespace
}  // namespace tw
