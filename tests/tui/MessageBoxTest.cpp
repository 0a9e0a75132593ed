// The status-box question and message: which keys answer a question under
// each meaning of Esc, which are refused, and what ends a message.
#include "tui/MessageBox.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/DialogHarness.h"

namespace tw {
namespace {

TEST(MessageBox, AQuestionTakesYOrNAndEscAsItAllows) {
  struct Case {
    const char* what;
    EscapeKey escape;
    std::string keys;
    Answer expected;
    // How many keys are turned away before one answers. For "x\r n" these are the x, the Enter and
    // the space, so 3; the n then answers.
    int refusals;
  };
  const std::vector<Case> cases = {
      {"y in either case", EscapeKey::kRefused, "y", Answer::Yes, 0},
      {"N", EscapeKey::kGoesBack, "N", Answer::No, 0},
      {"Esc means No", EscapeKey::kMeansNo, "\x1b", Answer::No, 0},
      {"Esc goes back", EscapeKey::kGoesBack, "\x1b", Answer::Back, 0},
      {"Esc refused, then Y", EscapeKey::kRefused, "\x1bY", Answer::Yes, 1},
      {"other keys refused, then n", EscapeKey::kMeansNo, "x\r n", Answer::No, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DialogHarness h;
    // Empty until the question returns, so a dialog that closed without giving an answer can be
    // told from one that answered No.
    std::optional<Answer> answer;
    h.Open([&](Tui& tui) { answer = AskInMessageBox(tui, "Load? (Y/N)", c.escape); });
    EXPECT_EQ(h.Text(25, 34, 11), "Load? (Y/N)");
    EXPECT_FALSE(h.host.CursorVisible());
    h.host.Type(c.keys);
    ASSERT_TRUE(h.Closed());
    // Reading an empty optional is undefined, so the case stops here unless the question has
    // stored its answer.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
    EXPECT_EQ(h.Refusals(), c.refusals);
    EXPECT_TRUE(h.ScreenRestored());
  }
}

TEST(MessageBox, AMessageEndsOnAKeyAndOnAClickOnlyWhereItSaysSo) {
  for (MessageEnds ends : {MessageEnds::kOnKey, MessageEnds::kOnKeyOrClick}) {
    SCOPED_TRACE(ends == MessageEnds::kOnKey ? "on a key" : "on a key or a click");
    test::DialogHarness h;
    h.Open([&](Tui& tui) { ShowMessage(tui, "No more uses.", ends); });
    EXPECT_EQ(h.Text(25, 33, 13), "No more uses.");
    // The click lands in row 10, well away from the text in row 25: where clicks count, one need
    // not hit the message to end it.
    h.host.Click(10, 10);
    h.host.RunFor(0.2);
    EXPECT_EQ(h.host.Finished(), ends == MessageEnds::kOnKeyOrClick);
    // A key goes in only if the click left the message standing, so both cases reach the same
    // closing checks.
    if (!h.host.Finished()) h.host.Type(" ");
    ASSERT_TRUE(h.Closed());
    EXPECT_TRUE(h.ScreenRestored());
  }
}

}  // namespace
}  // namespace tw
