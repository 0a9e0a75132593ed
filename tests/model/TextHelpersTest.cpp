#include "model/TextHelpers.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Only '/' separates directories here: ':' and '\' are ordinary letters of a Linux file name.
TEST(FileNamePart, KeepsEverythingAfterTheLastSlash) {
  EXPECT_EQ(FileNamePart("/home/me/mods/tune.mod"), "tune.mod");
  EXPECT_EQ(FileNamePart("tune.mod"), "tune.mod");
  EXPECT_EQ(FileNamePart("a:b.mod"), "a:b.mod");
  EXPECT_EQ(FileNamePart("dir/back\\slash.mod"), "back\\slash.mod");
  EXPECT_EQ(FileNamePart("dir/"), "");
}

TEST(TextBeforeNul, CutsAtTheFirstNul) {
  EXPECT_EQ(TextBeforeNul(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(TextBeforeNul("abc"), "abc");
}

}  // namespace
}  // namespace tw
