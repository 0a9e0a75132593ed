#pragma once
// When a host's poll draws the screen and when it waits with the program.
//
// Polls in quick succession with nothing to do mean the program is spinning on
// the keyboard or the clock: after kIdlePollsBeforeWait of them the host waits
// for input instead of returning at once. While the program keeps changing the
// screen, frames go out at most once an interval (a change in between goes out
// with the next). Once it has stopped changing the screen and spins, its frame
// is finished: it goes out at once, not when the interval is up, and only then
// does the host wait with it.
#include <cstdint>

namespace tw {

class FramePacer {
 public:
  static constexpr int kIdlePollsBeforeWait = 16;
  // Polls further apart than this come from a program that pauses anyway
  // (Delay): they are not spinning.
  static constexpr double kSpinGap = 0.0005;

  explicit FramePacer(double interval) : interval_(interval) {}
  void SetInterval(double seconds) { interval_ = seconds; }

  // The start of a poll, with the video memory's generation. A screen that
  // changed since the last poll: the program is drawing, not waiting.
  void Begin(uint64_t generation) {
    if (generation != generationAtEnd_) idlePolls_ = 0;
  }
  // Polls in a row that spun with nothing to do.
  int IdlePolls() const { return idlePolls_; }
  // The program waits: the host waits with it.
  bool Waiting() const { return idlePolls_ >= kIdlePollsBeforeWait; }
  // Whether a frame that is due goes out before the host waits.
  bool DrawBeforeWait(bool due) const { return due && Waiting(); }
  // Whether a frame that is due goes out now that the poll is done.
  bool DrawNow(bool due, double now) const { return due && now - lastFrame_ >= interval_; }
  void Drawn(double now) {
    lastFrame_ = now;
    drawn_ = true;
  }
  // A frame that only showed what changes by itself (a blink phase): the
  // program did nothing, so a wait it was in goes on.
  void Redrawn(double now) { lastFrame_ = now; }
  // Whether this poll follows the last one's end closely.
  bool Spinning(double now) const { return now - lastPollEnd_ < kSpinGap; }
  // The end of a poll. busy: input was delivered or keys taken; a poll that
  // drew or did not spin is not idle either.
  void End(uint64_t generation, bool busy, bool spinning, double now) {
    idlePolls_ = (busy || drawn_ || !spinning) ? 0 : idlePolls_ + 1;
    drawn_ = false;
    generationAtEnd_ = generation;
    lastPollEnd_ = now;
  }

 private:
  double interval_;
  int idlePolls_ = 0;
  bool drawn_ = false;  // in this poll
  uint64_t generationAtEnd_ = 0;
  double lastFrame_ = -1;
  double lastPollEnd_ = -1;
};

}  // namespace tw
