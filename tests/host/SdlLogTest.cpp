// SDL's own messages: written as they come, or kept while the terminal shows
// the full screen and written once it is given back.
#include "host/SdlLog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(SdlLog, MessagesAreKeptWhileHeldAndWrittenOnceEachWithACountOnRelease) {
  std::string out;
  {
    SdlLog log([&out](std::string_view line) { out += line; });
    SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "driver %d", 1);
    EXPECT_EQ(out, "CRITICAL: driver 1\n");  // not held: at once, as SDL writes it

    out.clear();
    log.Hold();
    // The disk driver's notice comes each time the device opens.
    for (int i = 0; i < 3; ++i) SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "You are using the disk driver!");
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "no display");
    SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "You are using the disk driver!");
    EXPECT_EQ(out, "");
    log.Release();
    EXPECT_EQ(out, "CRITICAL: You are using the disk driver! (4 times)\nERROR: no display\n");

    out.clear();
    SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "after");
    EXPECT_EQ(out, "CRITICAL: after\n");

    // Ended while held (an error on the way out): what is kept is not lost.
    out.clear();
    log.Hold();
    SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "last words");
  }
  EXPECT_EQ(out, "CRITICAL: last words\n");
}

TEST(SdlLog, ManyDistinctMessagesAreCountedPastTheLimitAndSdlGetsItsOutputBack) {
  SDL_LogOutputFunction before = nullptr;
  void* beforeData = nullptr;
  SDL_LogGetOutputFunction(&before, &beforeData);
  std::string out;
  {
    SdlLog log([&out](std::string_view line) { out += line; });
    log.Hold();
    for (size_t i = 0; i < SdlLog::kMostKept + 5; ++i) SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "message %zu", i);
    log.Release();
  }
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, SdlLog::kMostKept + 1);
  EXPECT_NE(out.find("CRITICAL: message " + std::to_string(SdlLog::kMostKept - 1) + "\n"), std::string::npos);
  EXPECT_EQ(out.find("CRITICAL: message " + std::to_string(SdlLog::kMostKept) + "\n"), std::string::npos);
  EXPECT_NE(out.find("(5 more messages from SDL left out)\n"), std::string::npos);

  SDL_LogOutputFunction after = nullptr;
  void* afterData = nullptr;
  SDL_LogGetOutputFunction(&after, &afterData);
  EXPECT_EQ(after, before);
  EXPECT_EQ(afterData, beforeData);
}

}  // namespace
}  // namespace tw
