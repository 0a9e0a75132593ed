// The Change Sample Usage dialog from the keyboard: what it returns for the
// keys typed, in decimal and hexadecimal, and what it refuses.
#include "editors/ChangeSampleUsageDialog.h"

#include <gtest/gtest.h>

#include "support/DialogHarness.h"

namespace tw {
namespace {

// The dialog's return value is written into this object by the callback given to Open, so a
// DialogRun has to stay in place while its dialog is open. The result is empty until the dialog
// returns and stays empty after Esc, so the tests check Closed before they look at it.
struct DialogRun {
  test::DialogHarness h;
  std::optional<SampleUsageChange> result;
  // The fixed 7 is the current pattern handed to the dialog, which the field test below reads back
  // as (07).
  void Start(int current, bool hex, int slots = 31) {
    h.Open([this, current, hex, slots](Tui& tui) { result = ChangeSampleUsageDialog(tui, current, hex, slots, 7); });
  }
};

TEST(ChangeSampleUsageDialog, ReturnsWhatWasTypedAndRefusesWhatIsNoSample) {
  struct Case {
    const char* what;
    bool hex;
    std::vector<KeyCode> arrows;  // sent after the typed text's Tab to the choice
    std::string fromKeys, intoKeys;
    std::optional<SampleUsageChange> expected;
    // Counts refusals while typing as well as at OK: the third digit of "123" scores one, though
    // the dialog still returns 12.
    int refusals;
    int slots = 31;
  };
  using K = KeyCode;
  const std::vector<Case> cases = {
      {"the preset sample into 12, whole song", false, {}, "", "12", SampleUsageChange{5, 12, true}, 0},
      {"typing replaces the preset; Down picks the pattern", false, {K::Down}, "31", "0",
       SampleUsageChange{31, 0, false}, 0},
      {"hexadecimal digits", true, {}, "1f", "0a", SampleUsageChange{31, 10, true}, 0},
      {"a third digit is refused", false, {}, "123", "4", SampleUsageChange{12, 4, true}, 1},
      {"Into 32 is refused at OK, then Esc", false, {}, "", "32", std::nullopt, 1},
      {"Sample 0 is refused at OK, then Esc", false, {}, "0", "3", std::nullopt, 1},
      {"hexadecimal 20 is 32: refused", true, {}, "20", "1", std::nullopt, 1},
      {"Into left empty is refused", false, {}, "", "", std::nullopt, 1},
      {"Into the sample itself changes nothing: refused", false, {}, "", "5", std::nullopt, 1},
      {"Into 16 of a 15-sample module is refused", false, {}, "", "16", std::nullopt, 1, 15},
      {"Into 15 of a 15-sample module", false, {}, "", "15", SampleUsageChange{5, 15, true}, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRun r;
    r.Start(5, c.hex, c.slots);
    // Empty text leaves a field as it opened, so "" keeps the preset 5 in the first field, while
    // "31" replaces the 5 instead of adding to it. The second Tab moves on to the choice, where
    // the arrows act.
    r.h.host.Type(c.fromKeys + "\t" + c.intoKeys + "\t");
    for (K k : c.arrows) r.h.host.Key(k);
    r.h.host.Type("\r");
    // Enter needs time to take effect before Esc may follow: an entry refused at OK leaves the
    // dialog open, and Esc then ends it without a result.
    r.h.host.RunFor(0.2);
    if (!c.expected) r.h.host.Type("\x1b");
    ASSERT_TRUE(r.h.Closed());
    EXPECT_EQ(r.h.Refusals(), c.refusals);
    EXPECT_TRUE(r.h.ScreenRestored());
    ASSERT_EQ(r.result.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(r.result->from, c.expected->from);
      EXPECT_EQ(r.result->into, c.expected->into);
      EXPECT_EQ(r.result->wholeSong, c.expected->wholeSong);
    }
  }
}

TEST(ChangeSampleUsageDialog, ShowsItsFieldsInTheDisplaysNumberBase) {
  for (bool hex : {false, true}) {
    DialogRun r;
    r.Start(26, hex);
    EXPECT_EQ(r.h.Text(18, 29, 21), " Change Sample Usage ");
    // 26 is 1Ah; the decimal form carries no suffix, so its third column is blank.
    EXPECT_EQ(r.h.Text(21, 34, 3), hex ? "1Ah" : "26 ");
    EXPECT_EQ(r.h.Text(21, 48, 3), "   ") << "Into starts empty";
    EXPECT_EQ(r.h.Text(24, 28, 14), "(\x07) Whole song");
    EXPECT_EQ(r.h.Text(25, 28, 25), "( ) Current pattern (07) ") << "names the pattern it means";
    r.h.host.Type("\x1b");
    ASSERT_TRUE(r.h.Closed());
    EXPECT_FALSE(r.result.has_value());
  }
}

TEST(ChangeSampleUsageDialog, TheMouseChoosesThePatternAndPressesOK) {
  DialogRun r;
  r.Start(5, false);
  r.h.host.Type("20\t1");
  r.h.host.Click(25, 32);  // "( ) Current pattern"
  // Lets the click show on the screen before the mark is read.
  r.h.host.RunFor(0.3);
  EXPECT_EQ(r.h.Text(25, 28, 3), "(\x07)");
  r.h.host.Click(28, 31);  // "< OK >"
  ASSERT_TRUE(r.h.Closed());
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.result->from, 20);
  EXPECT_EQ(r.result->into, 1);
  EXPECT_FALSE(r.result->wholeSong);
}

}  // namespace
}  // namespace tw
