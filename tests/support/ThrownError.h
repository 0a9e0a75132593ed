#pragma once
// The error number a step raises, for tests of what is refused with which box.
#include <functional>

#include "platform/RuntimeError.h"

namespace tw::test {

// The number of the RuntimeError the step raised, 0 when it raised none.
inline int NumberOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const RuntimeError& e) {
    return tw::NumberOf(e.Number());
  }
  return 0;
}

}  // namespace tw::test
