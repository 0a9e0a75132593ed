#pragma once
// A host without a terminal: the program runs on its own thread in virtual
// time while a test script feeds keys and mouse events and reads the screen.
// Virtual time moves only while the program polls, so whole songs and
// animations run as fast as the CPU allows, with exactly the timing asked for.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/HostEvents.h"
#include "platform/HostLink.h"
#include "platform/Pc.h"

namespace tw {

struct HeardTone {
  double start;     // seconds of virtual time
  double duration;  // seconds
  double frequency; // Hz
};

class HeadlessHost final : public HostLink {
 public:
  HeadlessHost();
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  Pc& pc() { return pc_; }
  VirtualClock& clock() { return clock_; }

  // Starts the program on its own thread; it runs only inside RunFor / Finish.
  void Start(std::function<int(Pc&)> program);
  // Lets the program run for that much virtual time, then pauses it.
  void RunFor(double seconds);
  // Runs until the program returns (at most maxSeconds of virtual time):
  // its exit status, or -1 when it is still running.
  int Finish(double maxSeconds = 60);
  // Ends the program at its next poll and waits for its thread.
  void Stop();
  bool Finished() const;
  // What the program threw when it ended with an exception ("" otherwise).
  std::string Failure() const;

  // Input, delivered in order at the program's polls, each after the given
  // pause of virtual time since the one before.
  void Key(const KeyEvent& key, double pause = 0.005);
  void Key(KeyCode code, bool shift = false, bool ctrl = false, bool alt = false);
  void Type(const std::string& text);  // ASCII (and \t \r \x1b as their keys)
  void AltKey(char letter);
  void SetAlt(bool held);
  void MouseMove(int row, int col);
  void MousePress(int row, int col, MouseButton button = MouseButton::Left);
  void MouseRelease(int row, int col, MouseButton button = MouseButton::Left);
  void Click(int row, int col);
  // Runs an action on the program's thread at its next poll.
  void Inject(std::function<void(Pc&)> action, double pause = 0.005);
  bool InputPending() const;

  // The screen (1-based), safe to read while the program is paused.
  std::string Text(int row) const;  // 80 code page 437 bytes
  uint8_t Char(int row, int col) const;
  uint8_t Attr(int row, int col) const;
  int CursorRow() const;  // 1-based
  int CursorCol() const;
  bool CursorVisible() const;

  int BellCount() const;
  std::vector<HeardTone> Beeps() const;
  std::vector<std::string> ShellsRun() const;

  // HostLink
  void Poll(Pc& pc) override;
  void Present(Pc& pc) override;
  void Bell() override;
  int RunShell(Pc& pc, const std::string& program, const std::string& banner) override;

 private:
  struct Pending {
    double pause;
    std::function<void(Pc&)> deliver;
  };
  void Enqueue(double pause, std::function<void(Pc&)> deliver);
  void WaitPaused(std::unique_lock<std::mutex>& lock);

  VirtualClock clock_;
  Pc pc_{clock_};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  double runUntil_ = 0;
  bool paused_ = true;
  bool finished_ = false;
  bool stopRequested_ = false;
  int status_ = -1;
  std::string failure_;
  std::deque<Pending> input_;
  double lastDelivery_ = 0;

  int bells_ = 0;
  std::vector<HeardTone> tones_;
  double toneStart_ = -1;
  double toneFrequency_ = 0;
  std::vector<std::string> shells_;
  Subscription speakerSubscription_;  // fills tones_; goes before they do
};

}  // namespace tw
