#include "platform/ListenerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tw {
namespace {

TEST(ListenerList, ASubscriptionHearsUntilItIsResetMovedFromOrDestroyed) {
  ListenerList<int> list;
  std::vector<int> heard;
  Subscription kept = list.Add([&](int v) { heard.push_back(v); });
  {
    Subscription scoped = list.Add([&](int v) { heard.push_back(100 + v); });
    list.Call(1);
  }
  list.Call(2);
  Subscription moved = std::move(kept);
  EXPECT_FALSE(kept);
  list.Call(3);
  kept.Reset();  // a moved-from handle removes nothing
  list.Call(4);
  moved.Reset();
  list.Call(5);
  EXPECT_EQ(heard, (std::vector<int>{1, 101, 2, 3, 4}));
  EXPECT_EQ(list.Size(), 0u);
}

TEST(ListenerList, EitherSideMayGoFirst) {
  auto captured = std::make_shared<int>(0);
  std::optional<Subscription> outliving;
  {
    ListenerList<int> list;
    outliving = list.Add([captured](int v) { *captured = v; });
    list.Call(7);
  }
  // The list is gone: its listeners (and what they hold) went with it.
  EXPECT_EQ(*captured, 7);
  EXPECT_EQ(captured.use_count(), 1);
  outliving->Reset();
  outliving.reset();
}

TEST(ListenerList, AListenerMayRemoveItselfAndAddOthersWhileCalled) {
  ListenerList<int> list;
  std::vector<int> heard;
  Subscription self, added;
  self = list.Add([&](int v) {
    heard.push_back(v);
    self.Reset();  // its own captures stay alive until the call is over
    added = list.Add([&](int w) { heard.push_back(10 + w); });
  });
  Subscription other = list.Add([&](int v) { heard.push_back(20 + v); });
  list.Call(1);  // the one added now is first heard next time
  list.Call(2);
  EXPECT_EQ(heard, (std::vector<int>{1, 21, 22, 12}));
}

// Once Reset returns on one thread, the listener is not running on another.
TEST(ListenerList, ResetOnAnotherThreadWaitsForARunningListener) {
  ListenerList<> list;
  std::atomic<bool> entered{false}, release{false}, finished{false}, resetting{false};
  std::atomic<bool> finishedWhenResetReturned{false};
  Subscription sub = list.Add([&] {
    entered = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread caller([&] { list.Call(); });
  while (!entered) std::this_thread::yield();
  std::thread remover([&] {
    resetting = true;
    sub.Reset();
    finishedWhenResetReturned = finished.load();
  });
  while (!resetting) std::this_thread::yield();
  release = true;
  caller.join();
  remover.join();
  EXPECT_TRUE(finishedWhenResetReturned);
  list.Call();  // removed: the loop above would spin forever if it ran again
}

}  // namespace
}  // namespace tw
