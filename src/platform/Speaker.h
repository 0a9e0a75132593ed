#pragma once
// The PC speaker: timer channel 2 on ports 42h/43h, gated by port 61h.
// The speaker sounds a square wave of 1193182 / divisor Hz while bits 0 and 1
// of port 61h are both set. Listeners hear every change with its time, for
// as long as their subscription is kept.
#include <cstdint>
#include <functional>

#include "platform/IoBus.h"
#include "platform/ListenerList.h"

namespace tw {

struct SpeakerState {
  bool on = false;
  double frequency = 0;  // Hz; meaningful while on
};

class Speaker final : public IoDevice {
 public:
  using Listeners = ListenerList<double, SpeakerState>;
  using Listener = Listeners::Listener;  // (time, state)

  explicit Speaker(std::function<double()> now) : now_(std::move(now)) {}

  bool ClaimsPort(uint16_t port) const override { return port == 0x42 || port == 0x43 || port == 0x61; }
  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

  SpeakerState State() const;
  Subscription AddListener(Listener listener) { return listeners_.Add(std::move(listener)); }

 private:
  void Changed();

  std::function<double()> now_;
  Listeners listeners_;
  uint8_t port61_ = 0;
  uint16_t divisor_ = 0;
  bool lowNext_ = true;
  uint8_t latchLow_ = 0;
  SpeakerState last_{};
};

}  // namespace tw
