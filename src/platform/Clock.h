#pragma once
// Time for the emulated PC. The BIOS tick runs at 1193182 / 65536 Hz. Under the
// terminal the clock is real; under the headless host it is virtual and moves
// only when the program waits, so tests and offline renders run at full speed.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tw {

constexpr double kPitHz = 1193182.0;
constexpr double kTickHz = kPitHz / 65536.0;

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock was made.
  virtual double Now() const = 0;
  // Lets the given time pass (sleeps, or advances virtual time).
  virtual void Sleep(double seconds) = 0;
  virtual bool IsVirtual() const = 0;
  // BIOS tick count since the clock was made (0040:006C).
  uint32_t Ticks() const { return static_cast<uint32_t>(Now() * kTickHz); }
};

class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  void Sleep(double seconds) override;
  bool IsVirtual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Only the thread that runs the program moves it on; others may read it. An
// offline render advances it on every poll, so a move is a plain store (no
// locked add) and a look a plain load.
class VirtualClock final : public Clock {
 public:
  double Now() const override { return static_cast<double>(nanos_.load(std::memory_order_acquire)) * 1e-9; }
  void Sleep(double seconds) override { Advance(seconds); }
  void Advance(double seconds) {
    if (seconds > 0)
      nanos_.store(nanos_.load(std::memory_order_relaxed) + static_cast<int64_t>(seconds * 1e9 + 0.5),
                   std::memory_order_release);
  }
  bool IsVirtual() const override { return true; }

 private:
  std::atomic<int64_t> nanos_{0};
};

}  // namespace tw
