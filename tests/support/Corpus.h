#pragma once
// The real modules of the corpus (TARNWICK_MODS_DIR), for the tests that open,
// play or compare them. Where a module a test needs is missing, the test is
// skipped, or fails in a build that requires the corpus (TARNWICK_REQUIRE_MODS,
// as CI's does), so that a missing corpus never passes for a green run.
#include <gtest/gtest.h>

namespace tw::test {

inline constexpr bool kCorpusRequired = TARNWICK_REQUIRE_MODS;

}  // namespace tw::test

// Ends the test (or its SetUp) unless `present`: a skip with `message`, or a
// failure where the corpus is required. `message` may be a chain of <<.
#define TARNWICK_NEED_CORPUS(present, message)                                                           \
  do {                                                                                                   \
    if (!(present)) {                                                                                    \
      if (::tw::test::kCorpusRequired) FAIL() << message << " (TARNWICK_REQUIRE_MODS is on)";            \
      GTEST_SKIP() << message;                                                                           \
    }                                                                                                    \
  } while (false)
