#pragma once
// Listeners of a device, each held by a Subscription: when the subscription
// goes, so does the listener. Either side may go first: a subscription that
// outlives its list does nothing, and a list that goes first leaves its
// subscriptions empty.
//
// Calls and removals may come from different threads: once a subscription
// is reset or destroyed, its listener is not running and will not run again.
// A listener may remove itself (or others) and add listeners while it is
// being called; one added during a call is first heard on the next.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tw {

// A move-only handle that removes one listener when it is reset or destroyed.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { Reset(); }
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // Removes the listener now (nothing if it is gone already).
  void Reset() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  explicit operator bool() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerList() : state_(std::make_shared<State>()) {}
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  Subscription Add(Listener listener) {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    uint64_t id = ++state_->lastId;
    state_->entries.push_back(std::make_unique<Entry>(Entry{id, std::move(listener), false}));
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) state->Remove(id);
    });
  }

  void Call(Args... args) {
    State& s = *state_;
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    ++s.calling;
    // Entries are held by pointer, so one added meanwhile moves none of them.
    for (size_t i = 0, n = s.entries.size(); i < n; ++i)
      if (!s.entries[i]->removed) s.entries[i]->listener(args...);
    if (--s.calling == 0) s.Compact();
  }

  size_t Size() const {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    size_t n = 0;
    for (const auto& e : state_->entries) n += e->removed ? 0 : 1;
    return n;
  }

 private:
  struct Entry {
    uint64_t id;
    Listener listener;
    bool removed;
  };
  struct State {
    // Recursive: a listener may add or remove while it is being called.
    mutable std::recursive_mutex mutex;
    std::vector<std::unique_ptr<Entry>> entries;
    uint64_t lastId = 0;
    int calling = 0;

    void Remove(uint64_t id) {
      std::lock_guard<std::recursive_mutex> lock(mutex);
      for (auto& e : entries)
        if (e->id == id) e->removed = true;
      // A listener that is running is not destroyed under itself.
      if (calling == 0) Compact();
    }
    void Compact() {
      std::erase_if(entries, [](const std::unique_ptr<Entry>& e) { return e->removed; });
    }
  };

  std::shared_ptr<State> state_;
};

}  // namespace tw
