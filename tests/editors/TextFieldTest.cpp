/*
 * Exercises the one-line text field without a dialog around it. StartTextField makes the state
 * (text, cursor, selection), ApplyTextKey and PlaceTextCursor change it, and DrawTextField puts it
 * on the screen. The cursor counts from 1 and may stand one past the last character, so a text of
 * five characters has places 1 to 6. The length limit is not passed on from the start call: each
 * key call is given it again.
 */
#include "editors/TextField.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tui/Input.h"

namespace tw {
namespace {

const std::string kLeftKey = keys::Extended(keys::kLeft);
const std::string kRightKey = keys::Extended(keys::kRight);
const std::string kHomeKey = keys::Extended(keys::kHome);
const std::string kEndKey = keys::Extended(keys::kEnd);
const std::string kDelKey = keys::Extended(keys::kDel);
const std::string kBackKey(1, keys::kBackspace);

// The state expected after all keys have been applied. "Snare" opens with cursor 6 and selected;
// refused counts the keys answered with kRefused.
struct TextCase {
  const char* what;
  std::string start;  // opened as a dialog opens it: cursor at the end, all selected
  std::vector<std::string> keys;
  std::string text;
  int cursor;
  bool selected;
  int refused;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class TextFieldKeys : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFieldKeys, GiveTextCursorAndSelection) {
  const TextCase& c = GetParam();
  TextField f = StartTextField(c.start, 22);
  int refused = 0;
  for (const std::string& k : c.keys) {
    FieldKey r = ApplyTextKey(f, k, 22);
    // kOther means the key is not the field's business. Keys that change nothing, such as Left at
    // the start, must still be claimed by the field.
    EXPECT_NE(r, FieldKey::kOther) << c.what;
    if (r == FieldKey::kRefused) ++refused;
  }
  EXPECT_EQ(f.text, c.text) << c.what;
  EXPECT_EQ(f.cursor, c.cursor) << c.what;
  EXPECT_EQ(f.selected, c.selected) << c.what;
  EXPECT_EQ(refused, c.refused) << c.what;
}

// One short of the limit of 22, and exactly at it.
const std::string k21(21, 'n');
const std::string k22(22, 'n');

// A letter or Del acts on the whole selection, but Backspace takes only the last character:
// "Snare" becomes "Snar" with cursor 5. Left moves the cursor from 6 to 5, so "x" goes in before
// the "e". Right and End at the end leave the selection on, which is why the cases that need it
// off press Left first. The length is tested before the selection is replaced: "q" on 22 selected
// characters is refused and the selection stays. Del on an empty text also leaves it selected.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFieldKeys,
    ::testing::Values(
        TextCase{"one letter replaces the selected text", "Snare", {"K"}, "K", 2, false, 0},
        TextCase{"then typing inserts", "Snare", {"K", "i", "c", "k"}, "Kick", 5, false, 0},
        TextCase{"Del with the selection empties the text", "Snare", {kDelKey}, "", 1, false, 0},
        TextCase{"Backspace with the selection removes one character", "Snare", {kBackKey}, "Snar", 5, false, 0},
        TextCase{"Right and End at the end keep the selection", "Snare", {kRightKey, kEndKey, "x"}, "x", 2, false, 0},
        TextCase{"Left ends the selection", "Snare", {kLeftKey, "x"}, "Snarxe", 6, false, 0},
        TextCase{"Home then insert", "Snare", {kHomeKey, "*"}, "*Snare", 2, false, 0},
        TextCase{"Del removes the character at the cursor", "Snare", {kHomeKey, kDelKey}, "nare", 1, false, 0},
        TextCase{"Del at the end is refused", "Snare", {kLeftKey, kEndKey, kDelKey}, "Snare", 6, false, 1},
        TextCase{"Backspace at the start is refused", "ab", {kHomeKey, kBackKey}, "ab", 1, false, 1},
        TextCase{"Left at the start does nothing", "ab", {kHomeKey, kLeftKey, kLeftKey}, "ab", 1, false, 0},
        TextCase{"Right stops after the last character", "ab", {kHomeKey, kRightKey, kRightKey, kRightKey}, "ab", 3,
                 false, 0},
        TextCase{"the 22nd character goes in", k21, {kEndKey, kLeftKey, kEndKey, "z"}, k21 + "z", 23, false, 0},
        TextCase{"a 23rd is refused", k21, {kLeftKey, kEndKey, "z", "y"}, k21 + "z", 23, false, 1},
        TextCase{"a full text refuses a key even while selected", k22, {"q"}, k22, 23, true, 1},
        TextCase{"Del on an empty text is refused", "", {kDelKey}, "", 1, true, 1},
        TextCase{"blank and tilde are printable", "", {" ", "~"}, " ~", 3, false, 0}));

TEST(TextField, LeavesNonEditingKeysToTheDialog) {
  TextField f = StartTextField("Snare", 22);
  // Besides the dialog's own keys, the list has bytes outside the range from blank to tilde: 0x7F
  // just above it, 0xE9 and 0x01. None of them may be typed into the text.
  for (const std::string& k : {std::string(1, keys::kEnter), std::string(1, keys::kEscape),
                               std::string(1, keys::kTab), keys::Extended(keys::kShiftTab),
                               keys::Extended(keys::kF10), std::string(1, '\x7F'), std::string(1, '\xE9'),
                               std::string(1, '\x01')}) {
    EXPECT_EQ(ApplyTextKey(f, k, 22), FieldKey::kOther);
  }
  EXPECT_EQ(f.text, "Snare");
  // A key passed on to the dialog must not end the selection, or tabbing through the dialog would
  // lose it.
  EXPECT_TRUE(f.selected);
}

TEST(TextField, StartsSelectedWithTheCursorAfterTheTextCutToItsLength) {
  TextField f = StartTextField(std::string(30, 'x'), 20);
  EXPECT_EQ(f.text, std::string(20, 'x'));
  // The cursor follows the cut text, 20 + 1, and not the 30 characters given.
  EXPECT_EQ(f.cursor, 21);
  EXPECT_TRUE(f.selected);
}

TEST(TextField, AClickPlacesTheCursorNoFurtherThanTheEnd) {
  TextField f = StartTextField("Snare", 22);
  // The result tells whether anything changed: here the cursor goes from 6 to 3 and the selection
  // ends.
  EXPECT_TRUE(PlaceTextCursor(f, 3));
  EXPECT_EQ(f.cursor, 3);
  EXPECT_FALSE(f.selected);
  EXPECT_FALSE(PlaceTextCursor(f, 3));  // same place: nothing to do
  EXPECT_TRUE(PlaceTextCursor(f, 20));
  // Place 20 is past the text, so the cursor stops at 6, just after the last character.
  EXPECT_EQ(f.cursor, 6);
  // A click where the cursor already is still ends the selection.
  TextField g = StartTextField("ab", 22);
  // Place 9 is cut to 3, where the cursor already is; the result is still true because the
  // selection went.
  EXPECT_TRUE(PlaceTextCursor(g, 9));
  EXPECT_EQ(g.cursor, 3);
  EXPECT_FALSE(g.selected);
}

TEST(TextField, DrawsTheSelectionInReverseAndPadsWithBlanks) {
  VirtualClock clock;
  Pc pc(clock);
  TextField f = StartTextField("Snare", 22);
  DrawTextField(pc, f, {19, 35, 22});
  for (int c = 0; c < 22; ++c) {
    // The field is given by row 19, column 35 and width 22 counted from 1, while video.At counts
    // from 0, hence 18 and 34.
    const auto cell = pc.video.At(18, 34 + c);
    EXPECT_EQ(cell.ch, c < 5 ? static_cast<uint8_t>("Snare"[c]) : ' ');
    EXPECT_EQ(cell.attr, c < 5 ? 0x07 : 0x70) << c;
  }
  // Placing the cursor ends the selection, so the second drawing has to bring the five characters
  // back to the normal colour.
  PlaceTextCursor(f, 1);
  DrawTextField(pc, f, {19, 35, 22});
  for (int c = 0; c < 22; ++c) EXPECT_EQ(pc.video.At(18, 34 + c).attr, 0x70) << c;
  // The field covers columns 34 to 55 here; 57 and 60 both lie outside it.
  EXPECT_EQ(pc.video.At(18, 57).attr, pc.video.At(18, 60).attr);  // nothing past the field
}

}  // namespace
}  // namespace tw
