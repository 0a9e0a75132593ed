#include <gtest/gtest.h>

#include "platform/VideoMemory.h"

namespace tw {
namespace {

TEST(VideoMemoryScrollLog, RecordsScrollsAsClippedInOrder) {
  VideoMemory v;
  v.ScrollUp(3, 2, 39, 47, 1, 0x1F);
  v.ScrollDown(-4, -1, 90, 100, 2, 0x07);  // clipped to the screen
  v.ScrollUp(5, 5, 9, 9, 0, 0x07);         // lines 0 blanks: nothing to replay
  v.ScrollDown(5, 5, 9, 9, 7, 0x07);       // more lines than the rectangle: the same
  v.ScrollUp(9, 5, 5, 9, 1, 0x07);         // empty rectangle
  std::vector<ScrollOp> want = {{3, 2, 39, 47, 1, true}, {0, 0, 49, 79, 2, false}};
  EXPECT_EQ(v.TakeScrolls(), want);
  EXPECT_TRUE(v.TakeScrolls().empty());
}

TEST(VideoMemoryScrollLog, OverflowDropsTheLogUntilTaken) {
  VideoMemory v;
  for (size_t i = 0; i < VideoMemory::kMaxScrolls; ++i) v.ScrollUp(0, 0, 10, 10, 1, 0x07);
  EXPECT_EQ(v.TakeScrolls().size(), VideoMemory::kMaxScrolls);  // a full log is kept
  for (size_t i = 0; i <= VideoMemory::kMaxScrolls; ++i) v.ScrollUp(0, 0, 10, 10, 1, 0x07);
  v.ScrollDown(0, 0, 10, 10, 1, 0x07);  // after the drop: not logged, it would be half a story
  EXPECT_TRUE(v.TakeScrolls().empty());
  v.ScrollDown(0, 0, 10, 10, 1, 0x07);
  EXPECT_EQ(v.TakeScrolls().size(), 1u);
}

TEST(VideoMemoryScrollLog, ClearingTheScreenForgetsEarlierScrolls) {
  VideoMemory v;
  v.ScrollUp(0, 0, 10, 10, 1, 0x07);
  v.Clear(0x1F);
  v.ScrollUp(2, 2, 8, 8, 1, 0x07);
  std::vector<ScrollOp> want = {{2, 2, 8, 8, 1, true}};
  EXPECT_EQ(v.TakeScrolls(), want);
}

}  // namespace
}  // namespace tw
