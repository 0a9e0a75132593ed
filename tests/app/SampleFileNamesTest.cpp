/*
 * Pins two conversions: a path loses its directory and extension to become a sample name, and a
 * sample name becomes a usable file name.
 */
#include "app/SampleFileCommands.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(SampleFileNames, NamesBetweenFilesAndSamples) {
  EXPECT_EQ(SampleNameForFile("/home/x/Kick drum.wav"), "Kick drum");
  EXPECT_EQ(SampleNameForFile("a.long.name.flac"), "a.long.name");
  EXPECT_EQ(SampleNameForFile("abcdefghijklmnopqrstuvwxyz.wav"), "abcdefghijklmnopqrstuv");
  EXPECT_EQ(SampleNameForFile("Caf\xC3\xA9 \xE2\x82\xAC.wav"), "Caf\x82 ?");  // é is 82h; the euro sign has no glyph
  // Space, slash and space become three underscores; the trailing star leaves nothing.
  EXPECT_EQ(FileNameForSample("bass / lead*", 3), "bass___lead");
  EXPECT_EQ(FileNameForSample("  ", 7), "SAMPLE07");
  EXPECT_EQ(FileNameForSample("", 12), "SAMPLE12");
}

}  // namespace
}  // namespace tw
