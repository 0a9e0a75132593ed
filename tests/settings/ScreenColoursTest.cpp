/*
 * Drives the screen colour dialog through a headless host and checks what it draws, what it
 * returns and what it leaves in the colour scheme. The fixture opens the dialog on its own scheme,
 * scripted keys and mouse events then act on it, and the results are read once the dialog has
 * closed. A table of cases covers editing, refusals, accepting and discarding, while separate
 * tests cover layout, focus and mouse handling. A colour is one attribute, background times 16
 * plus foreground, and the palette maps it to screen column 51 plus background and row 16 plus
 * foreground.
 */
#include "settings/ScreenColours.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/DefaultConfiguration.h"
#include "support/DialogHarness.h"

namespace tw {
namespace {

using Script = std::function<void(HeadlessHost&)>;

class ColoursDialog : public ::testing::Test {
 protected:
  // The dialog's return value reaches changed_ only when the dialog ends, so a test must see
  // Closed() succeed before it trusts changed_.
  void Open() {
    h_.Open([this](Tui& tui) { changed_ = ScreenColoursDialog(tui, colors_); });
  }

  test::DialogHarness h_;
  ColorScheme colors_;
  bool changed_ = false;
};

// One scripted run of the dialog that edits a single colour.
struct ColourCase {
  const char* what;
  int row;        // 1..7: the colour that starts at `start`
  int16_t start;
  Script input;   // must close the dialog
  // Tells accepting from discarding, not whether a value differs: a refused key followed by Enter
  // still expects true.
  bool changed;
  int16_t result;  // the colour after the dialog
  // Number of inputs the dialog must turn down during the script.
  int refused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ColourCase. Failures then show the case's description instead of its raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.what; }

class ColourKeys : public ColoursDialog, public ::testing::WithParamInterface<ColourCase> {};

void Tab(HeadlessHost& h, int n) {
  for (int i = 0; i < n; ++i) h.Key(KeyCode::Tab);
}

// Rows count from 1 and scheme indexes from 0, hence the row - 1. The focus starts on row 1, so
// the same number of Tabs reaches the row under test before the script runs.
TEST_P(ColourKeys, ChangeTheColour) {
  const ColourCase& c = GetParam();
  colors_[c.row - 1] = c.start;
  ColorScheme before = colors_;
  Open();
  Tab(h_.host, c.row - 1);
  c.input(h_.host);
  ASSERT_TRUE(h_.Closed()) << c.what;
  EXPECT_EQ(changed_, c.changed) << c.what;
  EXPECT_EQ(colors_[c.row - 1], c.result) << c.what;
  // An edit must not spill into the other six colours, whether the dialog was accepted or
  // discarded.
  for (int i = 0; i < 7; ++i) {
    if (i == c.row - 1) continue;
    EXPECT_EQ(colors_[i], before[i]) << c.what << " colour " << i + 1;
  }
  EXPECT_EQ(h_.Refusals(), c.refused) << c.what;
  EXPECT_TRUE(h_.ScreenRestored()) << c.what;
  EXPECT_FALSE(h_.host.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourKeys,
    ::testing::Values(
        ColourCase{"1Fh Up gives 1Eh", 1, 0x1F,
                   [](HeadlessHost& h) {
                     // Up and Down step the foreground, Left and Right the background. Enter on a
                     // colour row accepts the dialog.
                     h.Key(KeyCode::Up);
                     h.Type("\r");
                   },
                   true, 0x1E, 0},
        ColourCase{"1Fh Right gives 2Fh", 1, 0x1F,
                   [](HeadlessHost& h) {
                     h.Key(KeyCode::Right);
                     h.Type("\r");
                   },
                   true, 0x2F, 0},
        ColourCase{"70h Right refused", 4, 0x70,
                   [](HeadlessHost& h) {
                     // Background 7 is the last palette column, so Right has nowhere to go.
                     h.Key(KeyCode::Right);
                     h.Type("\r");
                   },
                   true, 0x70, 1},
        ColourCase{"0Fh Down refused", 2, 0x0F,
                   [](HeadlessHost& h) {
                     h.Key(KeyCode::Down);
                     h.Type("\r");
                   },
                   true, 0x0F, 1},
        ColourCase{"00h Up and Left refused", 7, 0x00,
                   [](HeadlessHost& h) {
                     // Both steps from 00h would leave the palette and are refused. Down then
                     // gives 01h, which shows that a refusal leaves the row usable.
                     h.Key(KeyCode::Up);
                     h.Key(KeyCode::Left);
                     h.Key(KeyCode::Down);
                     h.Type("\r");
                   },
                   true, 0x01, 2},
        ColourCase{"a blink colour only goes left", 3, 0x9F,
                   [](HeadlessHost& h) {
                     // 9Fh has background 9, beyond the palette's 0 to 7. Right is refused, but
                     // Left still steps down by 10h to 8Fh.
                     h.Key(KeyCode::Right);
                     h.Key(KeyCode::Left);
                     h.Type("\r");
                   },
                   true, 0x8F, 1},
        ColourCase{"Esc discards", 1, 0x1F,
                   [](HeadlessHost& h) {
                     h.Key(KeyCode::Up);
                     h.Type("\x1b");
                   },
                   false, 0x1F, 0},
        ColourCase{"Enter on Cancel discards", 6, 0x07,
                   [](HeadlessHost& h) {
                     // The focus order is the seven rows, OK, Cancel, then row 1 again. From row
                     // 6, three Tabs pass row 7 and OK and stop on Cancel, so the edit to 08h is
                     // dropped.
                     h.Key(KeyCode::Down);
                     Tab(h, 3);
                     h.Type("\r");
                   },
                   false, 0x07, 0},
        ColourCase{"OK without a change reports true", 5, 0x7F,
                   [](HeadlessHost& h) {
                     Tab(h, 3);
                     h.Type("\r");
                   },
                   true, 0x7F, 0},
        ColourCase{"Shift+Tab from the first row reaches Cancel", 1, 0x1F,
                   [](HeadlessHost& h) {
                     h.Key(KeyCode::Up);
                     h.Key(KeyCode::Tab, true);
                     h.Type("\r");
                   },
                   false, 0x1F, 0},
        ColourCase{"the buttons and rows refuse other keys", 2, 0x1E,
                   [](HeadlessHost& h) {
                     // Three refusals: x on a row, Up on OK (six Tabs on from row 2), and the
                     // space on Cancel. The final Down turns 1Eh into 1Fh.
                     h.Type("x");
                     Tab(h, 6);
                     h.Key(KeyCode::Up);
                     h.Type("\t ");
                     Tab(h, 2);  // round to the first row, then the second
                     h.Key(KeyCode::Down);
                     h.Type("\r");
                   },
                   true, 0x1F, 3},
        ColourCase{"a palette click sets the colour", 2, 0x1E,
                   [](HeadlessHost& h) {
                     // Row 20 is foreground 4 and column 53 is background 2, giving 24h.
                     h.Click(20, 53);
                     h.Type("\r");
                   },
                   true, 0x24, 0},
        ColourCase{"dragging over the palette follows the pointer", 2, 0x1E,
                   [](HeadlessHost& h) {
                     // The colour passes through 00h and 49h to 7Fh at the bottom right square.
                     h.MousePress(16, 51);
                     h.MouseMove(25, 55);
                     h.MouseMove(31, 58);
                     h.MouseMove(31, 70);  // off the palette: the last square stays
                     h.MouseRelease(31, 70);
                     h.Type("\r");
                   },
                   true, 0x7F, 0},
        ColourCase{"a click on Cancel discards", 3, 0x1F,
                   [](HeadlessHost& h) {
                     h.Click(20, 53);
                     h.Click(34, 45);
                   },
                   false, 0x1F, 0},
        ColourCase{"a click on OK accepts", 3, 0x1F,
                   [](HeadlessHost& h) {
                     h.Click(20, 53);
                     h.Click(34, 28);
                   },
                   true, 0x24, 0}));

TEST_F(ColoursDialog, DrawsTheLayoutAndThePalette) {
  // Differs from the other rows' values, so the second row proves that the dialog shows the scheme
  // it was given.
  colors_.infoNormal = 0x24;
  Open();
  EXPECT_EQ(h_.Text(14, 27, 15), " Screen Colors ");
  EXPECT_EQ(h_.host.Char(14, 19), 0xDA);
  EXPECT_EQ(h_.host.Char(14, 49), 0xC2);
  EXPECT_EQ(h_.host.Char(14, 60), 0xBF);
  EXPECT_EQ(h_.host.Char(35, 60), 0xD9);
  // The divider spans columns 19 to 60. Its C1h junction falls in column 49, under the C2h in the
  // top border, closing the line between the list and the palette.
  EXPECT_EQ(h_.Text(33, 19, 42), "\xC3" + std::string(29, '\xC4') + "\xC1" + std::string(10, '\xC4') + "\xB4");
  const char* labels[] = {"Background-fill color...", "Information box-normal..", "Information box-high....",
                          "Menu-normal color.......", "Menu-hot letter color...", "Menu-hilited color......",
                          "Menu-grayed out color..."};
  const char* values[] = {"1F", "24", "1F", "70", "7F", "07", "78"};
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(h_.Text(15 + k, 21, 24), labels[k - 1]);
    EXPECT_EQ(h_.Text(15 + k, 46, 2), values[k - 1]);
    // The focused row is highlighted from its label through the second digit of its value in
    // column 47; column 48 is already plain.
    int attr = k == 1 ? 0x07 : 0x70;
    EXPECT_EQ(h_.host.Attr(15 + k, 21), attr) << k;
    EXPECT_EQ(h_.host.Attr(15 + k, 47), attr) << k;
    EXPECT_EQ(h_.host.Attr(15 + k, 48), 0x70) << k;
  }
  for (int b = 0; b < 8; ++b)
    for (int f = 0; f < 16; ++f) {
      EXPECT_EQ(h_.host.Char(16 + f, 51 + b), 0xFE);
      EXPECT_EQ(h_.host.Attr(16 + f, 51 + b), b * 16 + f);
    }
  EXPECT_EQ(h_.Text(34, 28, 6), "< OK >");
  // While a colour row has the focus, OK is drawn as the default button.
  EXPECT_EQ(h_.host.Attr(34, 28), 0x7F);
  EXPECT_EQ(h_.Text(34, 42, 10), "< Cancel >");
  EXPECT_EQ(h_.host.Attr(34, 42), 0x70);
  // The cursor sits on the palette square of the focused colour.
  EXPECT_EQ(h_.host.CursorRow(), 16 + 15);
  EXPECT_EQ(h_.host.CursorCol(), 51 + 1);
  h_.host.Key(KeyCode::Tab);
  h_.host.Key(KeyCode::Up);
  // Gives the dialog time to handle the keys and redraw before the screen is read.
  h_.host.RunFor(0.2);
  EXPECT_EQ(h_.host.Attr(16, 21), 0x70);
  EXPECT_EQ(h_.host.Attr(17, 21), 0x07);
  // Up took 24h to 23h, so the cursor moves to row 16 + 3 and column 51 + 2.
  EXPECT_EQ(h_.Text(17, 46, 2), "23");
  EXPECT_EQ(h_.host.CursorRow(), 19);
  EXPECT_EQ(h_.host.CursorCol(), 53);
  h_.host.Type("\t\t\t\t\t\t\t");  // to Cancel: it becomes the default
  h_.host.RunFor(0.2);
  EXPECT_EQ(h_.host.Attr(34, 28), 0x70);
  EXPECT_EQ(h_.host.Attr(34, 42), 0x7F);
  EXPECT_EQ(h_.host.CursorRow(), 34);
  EXPECT_EQ(h_.host.CursorCol(), 44);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(h_.host.Attr(15 + k, 21), 0x70) << k;
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_FALSE(changed_);
  // The edit to 23h lived only in the dialog; Esc leaves the caller's scheme as it was.
  EXPECT_EQ(colors_.infoNormal, 0x24);
}

TEST_F(ColoursDialog, AClickOnALabelFocusesItsRow) {
  Open();
  // Row 19 is the fourth colour, as the list starts on row 16. Its 70h puts the cursor at the top
  // of the palette's last column.
  h_.host.Click(19, 30);  // "Menu-normal color" (70h)
  h_.host.RunFor(0.2);
  EXPECT_EQ(h_.host.Attr(19, 21), 0x07);
  EXPECT_EQ(h_.host.Attr(16, 21), 0x70);
  EXPECT_EQ(h_.host.CursorRow(), 16);
  EXPECT_EQ(h_.host.CursorCol(), 58);
  h_.host.Key(KeyCode::Down);
  h_.host.Type("\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_TRUE(changed_);
  EXPECT_EQ(colors_.menuNormal, 0x71);
}

TEST_F(ColoursDialog, ThePaletteIgnoresTheMouseWhileAButtonHasTheFocus) {
  Open();
  h_.host.Type("\t\t\t\t\t\t\t");  // OK
  // Would set 24h if a row had the focus. Both the last row, which was focused just before OK, and
  // the first must keep their values.
  h_.host.Click(20, 53);
  h_.host.Type("\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_TRUE(changed_);
  EXPECT_EQ(colors_.menuGreyed, 0x78);
  EXPECT_EQ(colors_.backgroundFill, 0x1F);
}

TEST_F(ColoursDialog, PressOnOkReleasedElsewhereDoesNotAccept) {
  Open();
  // Leaves an unsaved edit, so the final check on the fill colour would catch an accidental
  // accept.
  h_.host.Key(KeyCode::Up);
  h_.host.MousePress(34, 30);
  h_.host.RunFor(0.2);
  // A held button is drawn in 07h, which shows that the press was registered before the pointer
  // leaves.
  EXPECT_EQ(h_.host.Attr(34, 28), 0x07);
  h_.host.MouseMove(40, 10);
  h_.host.MouseRelease(40, 10);
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  h_.host.MouseMove(34, 30);  // resting over it does nothing either
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  // Pressed again and released away from it with no motion reported between.
  h_.host.MousePress(34, 30);
  h_.host.RunFor(0.2);
  // The release carries its own position, and that must decide the outcome even though the last
  // known position was over OK.
  h_.host.MouseRelease(40, 10);
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_FALSE(changed_);
  EXPECT_EQ(colors_.backgroundFill, 0x1F);
}

TEST(ResetConfiguration, RestoresTheDefaultDisplaySettings) {
  Configuration c;
  // Fills every colour with a value from 0 to 6 so that leftovers would show up in the formatted
  // text.
  for (int i = 0; i < 7; ++i) c.colors[i] = static_cast<int16_t>(i);
  c.hexMode = -1;
  c.panes[1] = {3, 3};
  c.panes[2] = {4, 4};
  c.panes[3] = {5, 5};
  ResetConfiguration(c);
  EXPECT_EQ(FormatConfiguration(c), test::kDefaultConfig);
}

}  // namespace
}  // namespace tw
