/*
 * Feeds keys to ApplyNumericKey and checks the value, cursor and five-character text that result.
 * The function edits the field in place, so the keys of one case build on each other, and its
 * return value tells whether the key was used. The two number bases edit differently: hexadecimal
 * overwrites within four fixed digits, decimal inserts and closes gaps within five places. The
 * cursor counts from 1 in both.
 */
#include "editors/NumericField.h"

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
// Backspace is a single character, unlike the keys above, which arrive as extended codes.
const std::string kBackKey(1, keys::kBackspace);

struct NumberCase {
  const char* what;
  bool hex;
  uint16_t start;
  int cursor;
  std::vector<std::string> keys;
  uint16_t value;
  int endCursor;
  std::string shown;
  // Counts the keys that did not return kUsed. Backspace at the start changes nothing and is still
  // used, so it adds none.
  int refused;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.what; }

class NumericFieldKeys : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumericFieldKeys, GiveValueCursorAndText) {
  const NumberCase& c = GetParam();
  NumericField f{c.start, c.cursor};
  int refused = 0;
  for (const std::string& k : c.keys) {
    FieldKey r = ApplyNumericKey(f, k, c.hex);
    if (r != FieldKey::kUsed) ++refused;
  }
  EXPECT_EQ(f.value, c.value) << c.what;
  EXPECT_EQ(f.cursor, c.endCursor) << c.what;
  EXPECT_EQ(NumericFieldText(f.value, c.hex), c.shown) << c.what;
  EXPECT_EQ(refused, c.refused) << c.what;
}

// Digits overwrite at the cursor, which stops at the fourth: 1, 2, 3, 4 give 1234h, and 5 then
// replaces the 4. Removing a digit keeps the width, so 1234h without its 2 becomes 1340h.
// Lower-case letters are refused, which is why A, b, F, C, E leaves AFCEh and one refusal.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, NumericFieldKeys,
    ::testing::Values(
        NumberCase{
            "the fifth digit overwrites the fourth", true, 0, 1, {"1", "2", "3", "4", "5"}, 0x1235, 4, "1235h", 0},
        NumberCase{"A-F count as digits", true, 0, 1, {"A", "b", "F", "C", "E"}, 0xAFCE, 4, "AFCEh", 1},
        NumberCase{"0130h", true, 0x0040, 1, {"0", "1", "3", "0"}, 0x0130, 4, "0130h", 0},
        NumberCase{"Del moves the rest left and a zero enters", true, 0x1234, 2, {kDelKey}, 0x1340, 2, "1340h", 0},
        NumberCase{"Backspace removes before the cursor", true, 0x1234, 3, {kBackKey}, 0x1340, 2, "1340h", 0},
        NumberCase{"Backspace at the start does nothing", true, 0x1234, 1, {kBackKey}, 0x1234, 1, "1234h", 0},
        NumberCase{"cursor keys stay within four digits",
                   true,
                   0x1234,
                   1,
                   {kLeftKey, kEndKey, kRightKey, kHomeKey, kRightKey},
                   0x1234,
                   2,
                   "1234h",
                   0},
        NumberCase{"letters past F, lower case, blank refused",
                   true,
                   0x1234,
                   1,
                   {"G", "a", "f", " ", "-"},
                   0x1234,
                   1,
                   "1234h",
                   5}));

// Digits are inserted before the one at the cursor: 4 and 2 typed into 0 give 40, then 420,
// because the old 0 stays behind them. At the fifth place there is no room to push anything on, so
// 9 replaces the 5 of 12345. Of the five 9s, the fourth already makes 99990, which is stored as
// 65535.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumericFieldKeys,
    ::testing::Values(
        NumberCase{"1 before 64", false, 64, 1, {"1"}, 164, 2, "164  ", 0},
        NumberCase{"Del at the start of 164", false, 164, 1, {kDelKey}, 64, 1, "64   ", 0},
        NumberCase{"Backspace inside 164", false, 164, 3, {kBackKey}, 14, 2, "14   ", 0},
        NumberCase{"Backspace at the start does nothing", false, 164, 1, {kBackKey}, 164, 1, "164  ", 0},
        NumberCase{"digits are inserted", false, 0, 1, {"4", "2"}, 420, 3, "420  ", 0},
        NumberCase{"a digit after blanks joins the number", false, 64, 5, {"1"}, 641, 5, "641  ", 0},
        NumberCase{"the cursor stays at five", false, 12345, 5, {kRightKey, "9"}, 12349, 5, "12349", 0},
        NumberCase{"above 65535 stores 65535", false, 0, 1, {"9", "9", "9", "9", "9"}, 65535, 5, "65535", 0},
        NumberCase{"deleting everything gives 0", false, 7, 1, {kDelKey}, 0, 1, "0    ", 0},
        NumberCase{"cursor keys reach the fifth place", false, 1, 1, {kEndKey, kRightKey, kLeftKey}, 1, 4, "1    ", 0},
        NumberCase{"A-F and a-f refused", false, 64, 1, {"A", "F", "a", "f"}, 64, 1, "64   ", 4}));

// Both forms fill five cells, so a shorter number wipes out the remains of a longer one when it is
// drawn over it.
TEST(NumericField, ShowsFiveCharacters) {
  EXPECT_EQ(NumericFieldText(0x0130, true), "0130h");
  EXPECT_EQ(NumericFieldText(0xFFFF, true), "FFFFh");
  EXPECT_EQ(NumericFieldText(0, false), "0    ");
  EXPECT_EQ(NumericFieldText(65535, false), "65535");
}

// Blanks are skipped wherever they stand, so 1 and 2 join to 12, and blanks alone give 0. Results
// above 65535 stop there instead of wrapping round to 0 as 65536 would in 16 bits.
TEST(NumericField, ReadsDecimalTextWithBlanksIgnored) {
  EXPECT_EQ(DecimalTextValue("     "), 0);
  EXPECT_EQ(DecimalTextValue(" 1 2 "), 12);
  EXPECT_EQ(DecimalTextValue("65535"), 65535);
  EXPECT_EQ(DecimalTextValue("65536"), 65535);
  EXPECT_EQ(DecimalTextValue("99999"), 65535);
}

}  // namespace
}  // namespace tw
