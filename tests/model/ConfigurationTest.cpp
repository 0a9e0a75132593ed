/*
 * Checks that settings survive the trip between a Configuration and its short text file, and that
 * damaged text falls back to defaults. Text cases go straight through ParseConfiguration and
 * FormatConfiguration, while the disk cases use WriteConfiguration and ReadConfiguration with a
 * Dos on a TempDir. Fields flattens the struct into 14 numbers, so one comparison covers colours,
 * hex mode and panes. The optional truePlayback and editPatterns lie outside that list and are
 * compared by the last two tests.
 */
#include "model/Configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/RuntimeError.h"
#include "support/DefaultConfiguration.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::TempDir;

// Copies byte for byte, so comparisons see the \r\n line ends exactly as they lie on disk.
std::string ReadText(const TempDir& dir, const std::string& name) {
  auto bytes = dir.Read(name);
  return {bytes.begin(), bytes.end()};
}

// The 14 fields in file order.
std::vector<int> Fields(const Configuration& c) {
  std::vector<int> v;
  for (int i = 0; i < 7; ++i) v.push_back(c.colors[i]);
  v.push_back(c.hexMode);
  // Panes count from 1, so panes[3] fills the last two places, 12 and 13; panes[0] is left out.
  for (int p = 1; p <= 3; ++p) {
    v.push_back(c.panes[p].originRow);
    v.push_back(c.panes[p].originColumn);
  }
  return v;
}

// Must agree with test::kDefaultConfig, which is parsed below and compared with this list.
const std::vector<int> kDefaults = {31, 30, 31, 112, 127, 7, 120, 0, 10, 2, 10, 52, 4, 17};

TEST(ConfigurationTest, SaveAfterResetWritesExactlyTheThreeLines) {
  TempDir dir;
  Dos dos(dir.Path());
  Configuration config;
  // These three differ from the defaults (0x4F is 79, not 31), so the reset has to overwrite them
  // for the file to match.
  config.colors[0] = 0x4F;
  config.hexMode = -1;
  config.panes[3] = {45, 33};
  ResetConfiguration(config);
  WriteConfiguration(dos, dir / "TARNWICK.CFG", config);
  EXPECT_EQ(ReadText(dir, "TARNWICK.CFG"), test::kDefaultConfig);
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ConfigurationTest, WrittenSettingsReadBackTheSame) {
  TempDir dir;
  Dos dos(dir.Path());
  Configuration config;
  // Gives 0, 40 up to 240: all different and within 0..255, so two swapped colours would show and
  // none falls back to a default.
  for (int i = 0; i < 7; ++i) config.colors[i] = static_cast<int16_t>(i * 40);
  config.hexMode = -1;
  config.panes[1] = {3, 34};
  config.panes[2] = {11, 2};
  config.panes[3] = {45, 33};
  WriteConfiguration(dos, dir / "TARNWICK.CFG", config);
  EXPECT_EQ(ReadText(dir, "TARNWICK.CFG"), "0,40,80\r\n120,160,200,240,-1\r\n3,34,11,2,45,33\r\n");
  Configuration back;
  ReadConfiguration(dos, dir / "TARNWICK.CFG", back);
  EXPECT_EQ(Fields(back), Fields(config));
}

TEST(ConfigurationTest, HexModeOneCountsAsOnAndTogglesToMinusTwo) {
  Configuration c = ParseConfiguration("31,30,31\r\n112,127,7,120,1\r\n10,2,10,52,4,17\r\n");
  EXPECT_EQ(c.hexMode, 1);
  EXPECT_TRUE(c.HexOn());
  // The cast is needed because ~ works on int. 0 and -1 swap as off and on, but 1 becomes -2,
  // which is also non-zero and so still on.
  c.hexMode = static_cast<int16_t>(~c.hexMode);  // Hex Mode Toggle
  EXPECT_EQ(c.hexMode, -2);
  EXPECT_TRUE(c.HexOn());
  // The value is written as it stands, not turned into -1.
  EXPECT_NE(FormatConfiguration(c).find(",120,-2\r\n"), std::string::npos);
  // The complement of -2 is 1 again: a hand-written 1 and -2 alternate, both on.
  c.hexMode = static_cast<int16_t>(~c.hexMode);
  EXPECT_EQ(c.hexMode, 1);
  EXPECT_TRUE(c.HexOn());
}

TEST(ConfigurationTest, ParsesValuesAndFallsBackValueByValue) {
  struct Case {
    const char* what;
    // A std::string because the last row begins with a NUL byte, which would end a plain C string;
    // hence its explicit length of 6.
    std::string text;
    std::vector<int> fields;
  };
  // Values are matched by position, whatever mix of commas, blanks and line breaks parts them. A
  // bad colour falls back alone, but a pane falls back as a pair: 12,2 becomes 10,2 because row 12
  // is out of range, and a lone 3 for the third pane gives 4,17. The byte order mark is a separate
  // literal because \xBF would otherwise take in the digit 1 after it.
  const Case cases[] = {
      {"the default file", test::kDefaultConfig, kDefaults},
      {"blanks and extra line breaks",
       "31 30  31\n\n112, 127 ,7,120,-1\r\n10,\r\n2\r\n10 52 4 17",
       {31, 30, 31, 112, 127, 7, 120, -1, 10, 2, 10, 52, 4, 17}},
      {"unix line ends and a byte order mark", "\xEF\xBB\xBF" "1,2,3\n4,5,6,7,-1\n11,34,3,52,45,33\n",
       {1, 2, 3, 4, 5, 6, 7, -1, 11, 34, 3, 52, 45, 33}},
      {"values past the 14th are ignored", "1,2,3\r\n4,5,6,7,0\r\n3,2,3,2,3,2\r\n99,98,97\r\n",
       {1, 2, 3, 4, 5, 6, 7, 0, 3, 2, 3, 2, 3, 2}},
      {"an empty file", "", kDefaults},
      {"too short: the missing values default", "1,2,3\r\n4,5\r\n", {1, 2, 3, 4, 5, 7, 120, 0, 10, 2, 10, 52, 4, 17}},
      {"a short last line loses only the Sequence pane", "1,2,3\r\n4,5,6,7,0\r\n3,2,3,2,3\r\n",
       {1, 2, 3, 4, 5, 6, 7, 0, 3, 2, 3, 2, 4, 17}},
      {"an empty item keeps the values after it in place", "1,,3\r\n4,5,6,7,0\r\n3,2,3,2,3,2\r\n",
       {1, 30, 3, 4, 5, 6, 7, 0, 3, 2, 3, 2, 3, 2}},
      {"words and decimals", "blue,30,31\r\n112,1.5,7,120,yes\r\n10,2,10,52,4,17\r\n", kDefaults},
      {"colours outside 0..255", "256,-1,31\r\n112,127,7,300,0\r\n10,2,10,52,4,17\r\n", kDefaults},
      {"huge numbers", "99999999999999999999,30,31\r\n112,127,7,120,70000\r\n10,2,10,52,4,-99999999999\r\n",
       kDefaults},
      {"a pane origin outside its ranges keeps the whole pair at its default",
       "31,30,31\r\n112,127,7,120,0\r\n12,2,10,53,46,17\r\n", kDefaults},
      {"each pane at the far ends of its ranges", "31,30,31\r\n112,127,7,120,0\r\n11,34,3,52,45,33\r\n",
       {31, 30, 31, 112, 127, 7, 120, 0, 11, 34, 3, 52, 45, 33}},
      {"binary rubbish", std::string("\x00\x01\xFF,\x7F\x80", 6) + "\r\n\r\n,,,,,,,", kDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fields(ParseConfiguration(c.text)), c.fields);
  }
}

TEST(ConfigurationTest, ReadsOnlyTheBeginningOfAHugeFile) {
  TempDir dir;
  // Fourteen good values, then 1 MiB of nines as a fifteenth; the comparison shows that the long
  // tail does not disturb the values before it.
  dir.Write("TARNWICK.CFG", "1,2,3\r\n4,5,6,7,-1\r\n3,2,3,2,3,2\r\n" + std::string(1 << 20, '9'));
  Dos dos(dir.Path());
  Configuration c;
  ReadConfiguration(dos, dir / "TARNWICK.CFG", c);
  EXPECT_EQ(Fields(c), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, -1, 3, 2, 3, 2, 3, 2}));
}

TEST(ConfigurationTest, AFailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", "old contents");
  Dos dos(dir.Path());
  Configuration config;
  config.hexMode = -1;
  // Ten bytes hold only the first line, 31,30,31 with its line end, so the whole text cannot fit.
  dos.SetWriteBudget(10);  // the disk fills up halfway through
  try {
    WriteConfiguration(dos, dir / "TARNWICK.CFG", config);
    // FAIL leaves the test at once, so the checks after the catch run only when the write has
    // thrown.
    FAIL() << "the write did not fail";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(NumberOf(e.Number()), 61);
  }
  EXPECT_EQ(ReadText(dir, "TARNWICK.CFG"), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  std::filesystem::create_directory(dir / "ADIR.CFG");
  // The budget is lifted first, so that this failure comes from the target being a directory and
  // not from a full disk.
  dos.SetWriteBudget(std::nullopt);
  EXPECT_THROW(WriteConfiguration(dos, dir / "ADIR.CFG", config), RuntimeError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ADIR.CFG"));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// True Playback is an optional fourth line: written only when on, so the
// three lines stay as they were, and read as off when it is missing.
TEST(ConfigurationTest, TruePlaybackIsAnOptionalFourthLine) {
  const std::string three = test::kDefaultConfig;
  struct Case {
    std::string text;
    int16_t truePlayback;
  };
  // The last row puts everything on one line: the fifteenth value counts, not the fourth line. An
  // unreadable x reads as 0, and a 1 stays 1.
  const Case cases[] = {{three, 0}, {three + "-1\r\n", -1}, {three + "1", 1}, {three + "0\r\n", 0},
                        {three + "x\r\n", 0}, {"31 30 31 112 127 7 120 0 10 2 10 52 4 17 -1", -1}};
  for (const Case& c : cases) {
    Configuration config = ParseConfiguration(c.text);
    EXPECT_EQ(config.truePlayback, c.truePlayback) << c.text;
    EXPECT_EQ(config.panes[3].originColumn, 17) << c.text;  // the rest reads as before
  }
  Configuration config;
  EXPECT_EQ(FormatConfiguration(config), three);
  config.truePlayback = -1;
  EXPECT_EQ(FormatConfiguration(config), three + "-1\r\n");
}

// Edit Patterns is a fifth line, written only when on (True Playback's line
// then says 0 when that is off), and read back as it was written.
TEST(ConfigurationTest, EditPatternsIsAnOptionalFifthLine) {
  const std::string three = test::kDefaultConfig;
  struct Case {
    int16_t truePlayback, editPatterns;
    std::string text;
  };
  // With only Edit Patterns on, the 0 line holds the place; without it the -1 would be read back
  // as True Playback.
  const Case cases[] = {{0, 0, three}, {-1, 0, three + "-1\r\n"}, {0, -1, three + "0\r\n-1\r\n"},
                        {-1, -1, three + "-1\r\n-1\r\n"}};
  for (const Case& c : cases) {
    Configuration config;
    config.truePlayback = c.truePlayback;
    config.editPatterns = c.editPatterns;
    EXPECT_EQ(FormatConfiguration(config), c.text);
    const Configuration read = ParseConfiguration(c.text);
    EXPECT_EQ(read.truePlayback, c.truePlayback) << c.text;
    EXPECT_EQ(read.editPatterns, c.editPatterns) << c.text;
  }
  EXPECT_EQ(ParseConfiguration(three + "0\r\nx\r\n").editPatterns, 0);
}

}  // namespace
}  // namespace tw
